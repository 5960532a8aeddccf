// The demo's sample client folder, made with the engine's own package code,
// and a read through the resource manager.
#pragma once

#include <string>

class CEngineInterface;

// Makes (or refreshes) the sample client folder: the ini files, a texture
// package with its key catalogue, loose files in the catalogue's folder, and
// a data catalogue with a loose data file. False when a piece cannot be made.
bool MakeSampleClient(const std::string& folder);

// Loads the catalogues and reads the sample files through the resource
// manager; prints what it read. 0 when everything read back as made.
int RunDemoResources(CEngineInterface* engine);
