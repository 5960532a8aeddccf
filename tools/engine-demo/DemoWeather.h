// The demo's weather reel over the demo map: rain, falling leaves with
// their landing, the top-edge animation, fog (kind 2), scrolling clouds
// (kind 3) and a shore where sea tides start in all eight directions. Its
// images (library 49 "effect", the splash in library 3 "INTERFACE") are
// made with textool's encoder into the sample texture package.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CEngineInterface;

// The reel's .tex files: (path inside the package, bytes). Empty with a
// message on standard error when a picture cannot be encoded.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeWeatherImages();

// Sets the view size and the ambient colour (rain takes it) and loads the
// images; false when the engine lacks the weather or the light.
bool StartWeatherReel(CEngineInterface* engine, int width, int height);

// Frame 'frame' (from 0) of the reel, drawn over the demo map of the same
// frame; a frame must be open. One game tick per frame: Update, then Draw
// and the tides. Prints each change of weather.
void DrawWeatherReel(CEngineInterface* engine, uint32_t frame, int width, int height);

// Frames the reel lasts (every kind once).
constexpr int kWeatherReelFrames = 760;
