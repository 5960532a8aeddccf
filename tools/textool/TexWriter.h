// Writing .tex files (both layouts) from pictures, and reading frames back
// the way the engine draws them. Used by textool, the tests, the demo and the
// benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTextureD3D;

// A picture: 'rgba' holds width x height pixels of 4 bytes R, G, B, A.
struct sPicture_t {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct sTexEncodeOptions_t {
    int format = 0;        // 0 ARGB 32-bit, 1 ARGB 4:4:4:4, 4 DXT1, 5 DXT3
    bool zlib = false;     // each block's data as one zlib stream
    int blockWidth = 128;  // block grid; the last column and row take the rest
    int blockHeight = 128;
    uint32_t delay = 0;
    uint32_t flags = 0;
    int anchorX = 0;
    int anchorY = 0;
};

// Largest block side: the biggest device texture size class.
constexpr int kMaxBlockSide = 512;

// The current layout (header 20, frame header 20, block header 16 bytes).
// Empty with 'error' set for pictures or options it cannot write.
std::vector<uint8_t> EncodeTex(const std::vector<sPicture_t>& frames, const sTexEncodeOptions_t& options,
                               std::string* error);

enum class eOldColour { Raw, Runs, Blocks };
struct sOldEncodeOptions_t {
    eOldColour colour = eOldColour::Raw;
    bool alpha = false;  // alpha run stream after each block's colour data
    uint16_t delay = 0;
};

// The older layout (version 3, flag 0x02 always set, 256 x 256 blocks).
// --blocks needs sides that are multiples of 4; pictures up to 4096 pixels a
// side (the older-layout validator accepts up to 2048).
std::vector<uint8_t> EncodeOldTex(const std::vector<sPicture_t>& frames, const sOldEncodeOptions_t& options,
                                  std::string* error);

// The 4:4:4:4 pixels the older layout stores for a picture (alpha and colour
// narrowed to their high nibbles).
std::vector<uint16_t> NarrowTo4444(const sPicture_t& picture);

// The most pixels a picture read from a PNG file or rendered from a frame
// may have: 67,108,864 (8192 x 8192, 256 MiB of RGBA). A file asking for
// more is refused before anything is allocated for it.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;

// Frame 'index' of a decoded texture as 8-bit RGBA of the frame's drawable
// size, blocks placed as the engine draws them: 4-bit channels widen as
// v x 17, DXT decodes the standard way, uncovered pixels are transparent
// black. False with 'error' for a missing frame or one above 'maxPixels'.
bool RenderFrame(CTextureD3D& texture, uint32_t index, sPicture_t* out, std::string* error,
                 uint64_t maxPixels = kMaxPicturePixels);

// PNG files through libpng (8-bit RGBA in and out). Reading takes regular
// files only and pictures of 1..65535 pixels a side and at most
// kMaxPicturePixels.
bool ReadPngFile(const std::string& path, sPicture_t* out, std::string* error);
bool WritePngFile(const std::string& path, const sPicture_t& picture, std::string* error);
