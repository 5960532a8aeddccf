// The example's client folder, written byte by byte with nothing but the
// standard library: the formats are the engine's own (.tex images, key
// catalogues, the 12-pixel ASCII font, the sound table and a WAV effect).
#pragma once

#include <string>

// Texture library 13 ("timap"): its images 1 and 2 are the two map tiles.
constexpr int kTileLibrary = 13;
constexpr int kTileWidth = 64;
constexpr int kTileHeight = 32;
// Sound category 2 ("player"), entry 0: the beep.
constexpr int kBeepCategory = 2;
// The only letters the example's font has ink for.
constexpr const char* kSceneText = "ENGINE HOST";

// Writes the client folder below 'root'; false (with a message) when a file
// cannot be written.
bool WriteClientFolder(const std::string& root);
