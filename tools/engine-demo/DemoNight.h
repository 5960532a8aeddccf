// The demo's night: the scene darkened by the light map (an ambient colour, a
// background light about the view's centre, additive torches and one turning
// lantern beam), waves breaking in eight directions, and clouds or fog laid
// over it through the cloud layer. Its pictures are generated here and written
// with textool's encoder into the sample package (library 49, "effect").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CEngineInterface;

enum class eDemoNight {
    Off,       // the day scene alone
    Night,     // dark ambient, lights, clouds and waves
    Dark,      // the same night with no light but the background one
    Fog,       // the day scene under fog, with waves
};

// "day", "night", "dark" or "fog"; false for anything else.
bool ParseDemoNight(const char* name, eDemoNight* mode);

// The night's .tex files: (path inside the package, bytes); empty with a
// message on standard error when a picture cannot be encoded.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeNightImages();

// Loads the night's images now so the first frames have them. False when one
// is missing.
bool PrepareDemoNight(CEngineInterface* engine);

// Draws the night over frame 'frame' of the scene (a frame must be open).
void DrawDemoNight(CEngineInterface* engine, eDemoNight mode, uint32_t frame);
