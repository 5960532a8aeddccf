// Renders one entry with a rasteriser and hands back the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/TextRasterizer.h"

// Pixels are stored row by row, width values per row, and At does no range check.
struct Picture {
    bool ok = false;
    int width = 0;
    int height = 0;
    int baseline = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    int CountEqual(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : pixels) n += p == colour;
        return n;
    }
    // Ink is any pixel with a nonzero alpha byte, whatever its colour.
    int CountInk() const {
        int n = 0;
        for (uint32_t p : pixels) n += (p >> 24) != 0;
        return n;
    }
};

// Only the fields that the rasteriser and cache key read are set; width, height and checksum stay
// at their defaults.
inline sTextTex_t Look(int kind, int size, uint32_t colour = 0xFFFFFFFF, uint32_t flags = 0, uint32_t background = 0,
                       uint32_t outline = 0) {
    sTextTex_t e;
    e.kind = kind;
    e.size = size;
    e.colour = colour;
    e.flags = flags;
    e.background = background;
    e.outline = outline;
    return e;
}

// On failure the picture keeps ok false with zero size and no pixels. On success it copies
// width×height pixels out of the rasteriser's buffer.
inline Picture Render(CTextRasterizer& rasterizer, sTextTex_t entry, const std::string& text) {
    Picture p;
    p.ok = rasterizer.Render(entry, text.c_str(), 7);
    if (!p.ok) return p;
    p.width = entry.width;
    p.height = entry.height;
    p.baseline = entry.baselineOffset;
    p.pixels.assign(rasterizer.Pixels(), rasterizer.Pixels() + size_t(p.width) * p.height);
    return p;
}
