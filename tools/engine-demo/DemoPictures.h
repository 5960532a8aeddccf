// Small helpers the demo's generated pictures share.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/textool/TexWriter.h"

namespace demo {

// A well-mixed 32-bit hash of a position (and a seed): the noise of tiles,
// clouds and leaves.
uint32_t Hash(int x, int y, int seed = 0);

// 0xRRGGBBAA from channels clamped to 0..255.
uint32_t Rgba(int r, int g, int b, int a = 255);

// A picture from f(x, y) -> 0xRRGGBBAA.
sPicture_t Picture(int width, int height, const std::function<uint32_t(int, int)>& f);

}  // namespace demo
