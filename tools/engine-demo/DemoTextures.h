// The demo's images: .tex files made with the project's own encoder, stored
// in a texture package of the sample client folder and loaded back through
// the texture manager.
#pragma once

#include <string>

class CEngineInterface;

// Writes Data\Texture2.qar (library 16, "items") with its key catalogue:
// pictures in 32-bit with zlib, 4:4:4:4, DXT3 and the older layout.
bool MakeSampleTextures(const std::string& clientFolder);

// Loads, decodes and reports the sample images through the texture manager,
// on the calling thread and on the loader thread. 0 when all of them came back.
int RunDemoTextures(CEngineInterface* engine);
