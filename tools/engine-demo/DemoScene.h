// The demo's game scene: a scrolling tile map, animated sprites in several
// render modes, a scaled and turning emblem, three- and nine-part panels, a
// minimap cut through a round mask, primitives and a cooldown arc. Its
// pictures are generated here, written as .tex files with textool's encoder
// into the sample texture package (library 16, "items", images 100 and up)
// and drawn through the engine's graphics slots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CEngineInterface;

// The scene's .tex files: (path inside the package, bytes). Empty with a
// message on standard error when a picture cannot be encoded.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeSceneImages();

// Draws frame 'frame' of the scene (a frame must be open); the picture
// depends on the frame number alone. False when an image is missing.
bool DrawDemoScene(CEngineInterface* engine, uint32_t frame, int width, int height);
