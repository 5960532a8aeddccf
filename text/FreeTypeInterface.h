// The TrueType rasteriser as the font object sees it. Slots in their fixed
// order.
#pragma once

#include <cstdint>
#include <vector>

// One rendered glyph, owned by the rasteriser's cache. Valid until the next
// call: a later insertion may evict it.
struct sGlyphBitmap_t {
    int32_t left = 0;       // bitmap left bearing
    int32_t topOffset = 0;  // rows from the top of the line box to the first bitmap row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t oneBit = 0;     // 1: one bit per pixel, MSB first; 0: one coverage byte per pixel
    int32_t pitch = 0;      // bytes per row
    std::vector<uint8_t> pixels;  // rows x pitch, top row first
};

class CFreeTypeInterface {
public:
    virtual ~CFreeTypeInterface() {}                                                   // 0
    virtual int GetCurrentFace() = 0;                                                  // 1
    virtual bool SelectFace(int number) = 0;                                           // 2
    virtual bool GetGlyphBitmap(sGlyphBitmap_t** out, uint16_t code) = 0;              // 3
    virtual bool LoadFace(const char* path) = 0;                                       // 4
    virtual bool SetPixelSize(int size, int* cellWidth, int* lineHeight, int* baselineOffset) = 0;  // 5
};
