/*
 * Builds RGBA pictures from per-pixel functions and turns lists of images into .tex file bytes
 * whose blocks are zlib-compressed. Hash and Rgba feed the pixel functions handed to Picture. The
 * resulting pictures become the frames of sImage_t entries, which EncodeImages encodes one by one
 * in list order.
 */
#include "DemoPictures.h"

#include <algorithm>
#include <cstdio>

namespace demo {

uint32_t Hash(int x, int y, int seed) {
    // Each coordinate and the seed is multiplied by its own constant and XORed together, and the
    // shift-multiply-shift that follows spreads high bits into low ones. Unsigned wrap-around
    // keeps negative coordinates and overflow well defined.
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(seed) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

uint32_t Rgba(int r, int g, int b, int a) {
    // Out-of-range channels saturate rather than wrap, so Rgba(300, -5, 128) gives 0xFF0080FF.
    auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clamp(r) << 24 | clamp(g) << 16 | clamp(b) << 8 | clamp(a);
}

sPicture_t Picture(int width, int height, const std::function<uint32_t(int, int)>& f) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = f(x, y);
            // Rows run top to bottom at four bytes a pixel, in R, G, B, A order taken from the
            // high byte down.
            uint8_t* d = &p.rgba[(size_t(y) * width + x) * 4];
            d[0] = uint8_t(c >> 24), d[1] = uint8_t(c >> 16), d[2] = uint8_t(c >> 8), d[3] = uint8_t(c);
        }
    }
    return p;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> EncodeImages(const std::vector<sImage_t>& images) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const sImage_t& image : images) {
        sTexEncodeOptions_t options;
        options.format = image.format;
        options.zlib = true;
        options.anchorX = image.anchorX;
        options.anchorY = image.anchorY;
        options.delay = image.delay;
        std::string error;
        std::vector<uint8_t> bytes = EncodeTex(image.frames, options, &error);
        if (bytes.empty()) {
            std::fprintf(stderr, "engine-demo: %s: %s\n", image.path.c_str(), error.c_str());
            // One failure drops every file already encoded, so callers get either all images or
            // none.
            return {};
        }
        files.emplace_back(image.path, std::move(bytes));
    }
    return files;
}

}  // namespace demo
