// Conversion of block pixel data between the engine's pixel formats, written
// straight into a locked device surface, and the DXT3 encoder.
//
// Format codes: 0 32-bit ARGB (bytes B, G, R, A), 1 16-bit ARGB 4:4:4:4,
// 4 DXT1, 5 DXT3. Widening and narrowing use shifts only (a 4-bit channel
// widens as v << 4). The source is tightly packed; for block formats one row
// of 4 x 4 blocks holds ceil(width / 4) blocks.
#pragma once

#include <cstddef>
#include <cstdint>

enum ePixelFormat : int {
    kPixelArgb32 = 0,
    kPixelArgb4444 = 1,
    kPixelDxt1 = 4,
    kPixelDxt3 = 5,
};

// The largest picture the DXT3 encoder takes after rounding to multiples of
// 4: the largest device texture size class, 512 x 512.
constexpr int kMaxEncodeSide = 512;

// Converts a width x height source of 'srcFormat' into 'dstFormat' rows of
// 'pitch' bytes (for code 5 one row of blocks), 'dstHeight' pixel rows.
// Every destination row is written or cleared; nothing beyond pitch x rows is
// touched. Returns 1, or 0 for an unsupported pair (destination cleared) or a
// failed DXT3 encode (destination untouched).
int ConvertPixels(int dstFormat, uint8_t* dst, int pitch, int dstHeight, int srcFormat, const uint8_t* src,
                  int srcWidth, int srcHeight);

// Replaces the colour half (bytes 8-15) of every DXT3 block with the matching
// DXT1 block. 0 when an array is missing or a size is not a multiple of 4.
int OverlayColourBlocks(uint8_t* dxt3, const uint8_t* dxt1, int width, int height);

// Bytes a tightly packed picture of this format and size takes; 0 for codes
// the converter does not know.
uint64_t PixelDataSize(int format, uint32_t width, uint32_t height);

// Maps a Direct3D texture format to the destination code: DXT3 -> 5,
// A4R4G4B4 -> 1, anything else 0.
int DestinationCodeForFormat(uint32_t d3dFormat);
