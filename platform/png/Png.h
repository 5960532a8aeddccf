// PNG output of pictures: frames of tests and tools, read back by people.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes ARGB pixels (pitch in pixels) as a PNG file; with `alpha` the alpha
// channel is kept, else the file is RGB.
bool WritePng(const std::string& path, const uint32_t* argb, int width, int height, int pitchPixels,
              bool alpha = false);

}  // namespace platform
