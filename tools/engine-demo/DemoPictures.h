// Small helpers the demo's generated pictures share, and their encoding
// into the .tex files of the sample texture package.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/textool/TexWriter.h"

namespace demo {

// A well-mixed 32-bit hash of a position (and a seed): the noise of tiles,
// clouds and leaves.
uint32_t Hash(int x, int y, int seed = 0);

// 0xRRGGBBAA from channels clamped to 0..255.
uint32_t Rgba(int r, int g, int b, int a = 255);

// A picture from f(x, y) -> 0xRRGGBBAA.
sPicture_t Picture(int width, int height, const std::function<uint32_t(int, int)>& f);

// One image of the sample texture package: its path inside the package,
// its frames and how they are encoded.
struct sImage_t {
    std::string path;
    std::vector<sPicture_t> frames;
    int format;  // sTexEncodeOptions_t::format
    int anchorX, anchorY;
    uint32_t delay;
};

// The images as .tex files, every block zlib-compressed: (path inside the
// package, bytes). Empty with a message on standard error when one cannot
// be encoded.
std::vector<std::pair<std::string, std::vector<uint8_t>>> EncodeImages(const std::vector<sImage_t>& images);

}  // namespace demo
