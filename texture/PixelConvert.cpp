/*
 * Converts texture pixel data between 32-bit ARGB, 16-bit 4:4:4:4 and DXT1/DXT3 blocks into a
 * destination surface of a given pitch and height. ConvertPixels checks the formats and sends the
 * work to one of four paths: converting pixel rows, decoding blocks into pixels, copying blocks
 * (DXT1 widened to DXT3), or encoding DXT3 through squish. The copying and decoding paths clear
 * destination rows below the source and bytes past the source width, so no old data is left
 * behind. The remaining helpers size pixel data, merge DXT1 colour into DXT3 blocks and map a
 * Direct3D format to a destination code.
 */
#include "texture/PixelConvert.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"

namespace {

constexpr uint32_t kD3dFormatA4R4G4B4 = 26;
constexpr uint32_t kD3dFormatDxt3 = 0x33545844;

struct sRgb565_t {
    uint32_t r, g, b;  // 5, 6 and 5 bits
};

// Splits a 5:6:5 word into its red, green and blue fields, without widening them to 8 bits.
sRgb565_t Split565(uint16_t c) { return {uint32_t(c >> 11) & 31, uint32_t(c >> 5) & 63, uint32_t(c) & 31}; }

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The four palette entries of a DXT colour block as 32-bit ARGB.
void Palette32(const uint8_t* block, bool forceFourColour, uint32_t out[4]) {
    const uint16_t w0 = ReadU16(block), w1 = ReadU16(block + 2);
    const sRgb565_t c0 = Split565(w0), c1 = Split565(w1);
    out[0] = Argb(255, c0.r << 3, c0.g << 2, c0.b << 3);
    out[1] = Argb(255, c1.r << 3, c1.g << 2, c1.b << 3);
    // Four-colour mode (always for DXT3, or when the first colour word is larger) mixes the two
    // colours in thirds; otherwise entry 2 is their midpoint and entry 3 is transparent black.
    // Fields are widened by shifting alone, so red 31 becomes 248, not 255.
    if (forceFourColour || w1 < w0) {
        out[2] = Argb(255, ((2 * c0.r + c1.r) / 3) << 3, ((2 * c0.g + c1.g) / 3) << 2, ((2 * c0.b + c1.b) / 3) << 3);
        out[3] = Argb(255, ((c0.r + 2 * c1.r) / 3) << 3, ((c0.g + 2 * c1.g) / 3) << 2, ((c0.b + 2 * c1.b) / 3) << 3);
    } else {
        out[2] = Argb(255, ((c0.r + c1.r) >> 1) << 3, ((c0.g + c1.g) >> 1) << 2, ((c0.b + c1.b) >> 1) << 3);
        out[3] = 0;
    }
}

// Keeps the top four bits of each 5:6:5 field and sets alpha to 15: 0xF800, pure red, becomes
// 0xFF00.
uint16_t Reduce565(uint16_t w) { return static_cast<uint16_t>(0xF000 | (w >> 12) << 8 | ((w >> 7) & 15) << 4 | ((w >> 1) & 15)); }

// The same palette as 4:4:4:4 words; the divisions fold the one-third mix and
// the narrowing to 4 bits into one step.
void Palette16(const uint8_t* block, bool forceFourColour, uint16_t out[4]) {
    const uint16_t w0 = ReadU16(block), w1 = ReadU16(block + 2);
    const sRgb565_t c0 = Split565(w0), c1 = Split565(w1);
    out[0] = Reduce565(w0);
    out[1] = Reduce565(w1);
    auto word = [](uint32_t r, uint32_t g, uint32_t b) {
        return static_cast<uint16_t>(0xF000 | (r & 15) << 8 | (g & 15) << 4 | (b & 15));
    };
    if (forceFourColour || w1 < w0) {
        // Example: red fields 31 and 0 give (0 + 62) / 6 = 10 for entry 2, the same as (62 / 3 =
        // 20) >> 1.
        out[2] = word((c1.r + 2 * c0.r) / 6, (c1.g + 2 * c0.g) / 12, (c1.b + 2 * c0.b) / 6);
        out[3] = word((c0.r + 2 * c1.r) / 6, (c0.g + 2 * c1.g) / 12, (c0.b + 2 * c1.b) / 6);
    } else {
        // The sum of the two fields is shifted once to halve it and once more (twice for green) to
        // narrow it.
        out[2] = word((c0.r + c1.r) >> 2, (c0.g + c1.g) >> 3, (c0.b + c1.b) >> 2);
        out[3] = 0;
    }
}

// Decodes one DXT1 (8 bytes) or DXT3 (16 bytes) block into up to 4 x 4
// pixels at 'dst' (rows 'pitch' bytes apart), 'cols' x 'rows' of them.
void DecodeBlock(int dstFormat, bool dxt3, const uint8_t* block, uint8_t* dst, int pitch, int cols, int rows) {
    // A DXT3 block is 8 bytes of alpha followed by the colour block, which holds two colour words
    // and then four index bytes, one per row.
    const uint8_t* colour = dxt3 ? block + 8 : block;
    if (dstFormat == kPixelArgb32) {
        uint32_t palette[4];
        Palette32(colour, dxt3, palette);
        for (int y = 0; y < rows; ++y) {
            // Row y's index byte holds pixel x in bits 2x and 2x+1.
            const uint8_t indices = colour[4 + y];
            const uint16_t alphaWord = dxt3 ? ReadU16(block + 2 * y) : 0;
            for (int x = 0; x < cols; ++x) {
                uint32_t p = palette[(indices >> (2 * x)) & 3];
                // The 4-bit DXT3 alpha becomes the top nibble of the alpha byte, so 15 becomes
                // 0xF0, not 0xFF.
                if (dxt3) p = (p & 0x00FFFFFF) | uint32_t((alphaWord >> (4 * x)) & 15) << 28;
                WriteU32(dst + size_t(y) * pitch + size_t(x) * 4, p);
            }
        }
    } else {
        uint16_t palette[4];
        Palette16(colour, dxt3, palette);
        for (int y = 0; y < rows; ++y) {
            const uint8_t indices = colour[4 + y];
            const uint16_t alphaWord = dxt3 ? ReadU16(block + 2 * y) : 0;
            for (int x = 0; x < cols; ++x) {
                uint16_t p = palette[(indices >> (2 * x)) & 3];
                // Here the 4-bit alpha fills the top nibble of the word directly.
                if (dxt3) p = static_cast<uint16_t>((p & 0x0FFF) | ((alphaWord >> (4 * x)) & 15) << 12);
                WriteU16(dst + size_t(y) * pitch + size_t(x) * 2, p);
            }
        }
    }
}

// Zeroes the rest of a row after 'written' bytes; it does nothing when the row is already full.
void ClearTail(uint8_t* row, size_t written, int pitch) {
    if (written < size_t(pitch)) std::memset(row + written, 0, size_t(pitch) - written);
}

// Pixel destinations (codes 0 and 1) from pixel sources (codes 0 and 1).
void ConvertPixelRows(int dstFormat, uint8_t* dst, int pitch, int dstHeight, int srcFormat, const uint8_t* src,
                      int srcWidth, int srcHeight) {
    const int dstBpp = dstFormat == kPixelArgb32 ? 4 : 2;
    const int srcBpp = srcFormat == kPixelArgb32 ? 4 : 2;
    // The columns copied are the source width cut to what the pitch holds: 10-pixel ARGB32 rows
    // into a 64-byte pitch copy 40 bytes and clear the other 24.
    const int columns = std::min(srcWidth, pitch / dstBpp);
    // The pitch must equal the source row size exactly, so no padding needs clearing.
    if (dstFormat == srcFormat && pitch == srcWidth * srcBpp && dstHeight <= srcHeight) {
        // Rows of the surface follow each other like the source's: one copy.
        std::memcpy(dst, src, size_t(pitch) * dstHeight);
        return;
    }
    for (int y = 0; y < dstHeight; ++y) {
        uint8_t* row = dst + size_t(y) * pitch;
        // Destination rows beyond the source are zeroed.
        if (y >= srcHeight) {
            std::memset(row, 0, size_t(pitch));
            continue;
        }
        const uint8_t* in = src + size_t(y) * srcWidth * srcBpp;
        if (dstFormat == srcFormat) {
            std::memcpy(row, in, size_t(columns) * dstBpp);
        } else if (dstFormat == kPixelArgb32) {
            for (int x = 0; x < columns; ++x) {
                const uint16_t w = ReadU16(in + 2 * x);
                // 4:4:4:4 to 8:8:8:8 shifts each nibble up, so 0xF becomes 0xF0.
                WriteU32(row + 4 * x, Argb((w >> 12) << 4, ((w >> 8) & 15) << 4, ((w >> 4) & 15) << 4, (w & 15) << 4));
            }
        } else {
            for (int x = 0; x < columns; ++x) {
                const uint8_t* p = in + 4 * x;  // B, G, R, A
                // 8:8:8:8 to 4:4:4:4 keeps each byte's top nibble.
                WriteU16(row + 2 * x, static_cast<uint16_t>((p[3] >> 4) << 12 | (p[2] >> 4) << 8 | (p[1] >> 4) << 4 |
                                                           (p[0] >> 4)));
            }
        }
        ClearTail(row, size_t(columns) * dstBpp, pitch);
    }
}

// Pixel destinations from block sources: four pixel rows per row of blocks.
void DecodeBlockRows(int dstFormat, uint8_t* dst, int pitch, int dstHeight, int srcFormat, const uint8_t* src,
                     int srcWidth, int srcHeight) {
    const int bpp = dstFormat == kPixelArgb32 ? 4 : 2;
    const bool dxt3 = srcFormat == kPixelDxt3;
    const size_t blockBytes = dxt3 ? 16 : 8;
    const int blocksAcross = (srcWidth + 3) / 4;
    // Blocks are decoded whole up to the pitch, so padding pixels of the last block may be
    // written; 'kept' is the true source width in bytes, and ClearTail zeroes anything past it.
    // Example: width 10 in ARGB32 with a 64-byte pitch decodes three blocks, 12 pixels, and then
    // clears bytes 40..63.
    const int columns = std::min(blocksAcross * 4, pitch / bpp);
    const size_t kept = size_t(std::min(srcWidth, pitch / bpp)) * bpp;
    for (int y = 0; y < dstHeight; y += 4) {
        // The last strip is shorter than 4 rows when dstHeight is not a multiple of 4.
        const int rows = std::min(4, dstHeight - y);
        if (y >= srcHeight) {
            for (int r = 0; r < rows; ++r) std::memset(dst + size_t(y + r) * pitch, 0, size_t(pitch));
            continue;
        }
        const uint8_t* blockRow = src + size_t(y / 4) * blocksAcross * blockBytes;
        // The last block across may be cut by the pitch through the limit on its columns.
        for (int bx = 0; bx * 4 < columns; ++bx) {
            DecodeBlock(dstFormat, dxt3, blockRow + bx * blockBytes, dst + size_t(y) * pitch + size_t(bx) * 4 * bpp,
                        pitch, std::min(4, columns - bx * 4), rows);
        }
        for (int r = 0; r < rows; ++r) ClearTail(dst + size_t(y + r) * pitch, kept, pitch);
    }
}

// Turns an 8-byte DXT1 block into a 16-byte DXT3 block whose 4-bit alphas are all opaque, except
// in three-colour mode (first word not larger than the second): there, pixels with index 3, which
// DXT1 shows transparent, get alpha 0.
void Dxt1ToDxt3(const uint8_t* in, uint8_t* out) {
    uint16_t alpha[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    if (!(ReadU16(in + 2) < ReadU16(in))) {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                if (((in[4 + r] >> (2 * k)) & 3) == 3) alpha[r] = static_cast<uint16_t>(alpha[r] & ~(15u << (4 * k)));
            }
        }
    }
    for (int r = 0; r < 4; ++r) WriteU16(out + 2 * r, alpha[r]);
    // The colour block goes unchanged into the colour half of the DXT3 block.
    std::memcpy(out + 8, in, 8);
}

// Copies rows of DXT3 blocks (or converts DXT1 rows) into a destination of
// rows of blocks; rows of blocks below the source are cleared.
void CopyBlockRows(uint8_t* dst, int pitch, int dstBlockRows, int srcFormat, const uint8_t* src, int srcWidth,
                   int srcHeight) {
    const int blocksAcross = (srcWidth + 3) / 4;
    const int srcBlockRows = (srcHeight + 3) / 4;
    // Destination rows are rows of blocks at 16 bytes a block, so the pitch limits how many blocks
    // are copied across.
    const int across = std::min(blocksAcross, pitch / 16);
    const size_t srcBlockBytes = srcFormat == kPixelDxt1 ? 8 : 16;
    for (int r = 0; r < dstBlockRows; ++r) {
        uint8_t* row = dst + size_t(r) * pitch;
        if (r >= srcBlockRows) {
            std::memset(row, 0, size_t(pitch));
            continue;
        }
        const uint8_t* in = src + size_t(r) * blocksAcross * srcBlockBytes;
        if (srcFormat == kPixelDxt3) {
            std::memcpy(row, in, size_t(across) * 16);
        } else {
            for (int b = 0; b < across; ++b) Dxt1ToDxt3(in + b * 8, row + b * 16);
        }
        ClearTail(row, size_t(across) * 16, pitch);
    }
}

// Encodes a 32-bit B, G, R, A picture to DXT3 with the block compressor,
// which takes R, G, B, A bytes; sizes are rounded up to 4 with zero pixels.
int EncodeDxt3(uint8_t* dst, int pitch, int dstBlockRows, const uint8_t* src, int srcWidth, int srcHeight,
               bool src4444) {
    // Sizes round up to whole blocks: 10 x 7 becomes 12 x 8, and the extra pixels stay zero.
    const int width = (srcWidth + 3) & ~3;
    const int height = (srcHeight + 3) & ~3;
    if (width > kMaxEncodeSide || height > kMaxEncodeSide) return 0;
    // Scratch of the call's own, sized for the largest size class.
    thread_local std::vector<uint8_t> rgba(size_t(kMaxEncodeSide) * kMaxEncodeSide * 4);
    thread_local std::vector<uint8_t> blocks(size_t(kMaxEncodeSide / 4) * (kMaxEncodeSide / 4) * 16);
    std::memset(rgba.data(), 0, size_t(width) * height * 4);
    for (int y = 0; y < srcHeight; ++y) {
        uint8_t* out = rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < srcWidth; ++x) {
            if (src4444) {
                const uint16_t w = ReadU16(src + (size_t(y) * srcWidth + x) * 2);
                // 4:4:4:4 words widen to R, G, B, A bytes whose low nibble is zero.
                out[4 * x + 0] = static_cast<uint8_t>(((w >> 8) & 15) << 4);
                out[4 * x + 1] = static_cast<uint8_t>(((w >> 4) & 15) << 4);
                out[4 * x + 2] = static_cast<uint8_t>((w & 15) << 4);
                out[4 * x + 3] = static_cast<uint8_t>((w >> 12) << 4);
            } else {
                const uint8_t* p = src + (size_t(y) * srcWidth + x) * 4;
                // Source bytes B, G, R, A are reordered to R, G, B, A.
                out[4 * x + 0] = p[2];
                out[4 * x + 1] = p[1];
                out[4 * x + 2] = p[0];
                out[4 * x + 3] = p[3];
            }
        }
    }
    // The padded size goes to both the compressor and CopyBlockRows, so every row of blocks is
    // complete.
    squish::CompressImage(rgba.data(), width, height, blocks.data(), squish::kDxt3);
    CopyBlockRows(dst, pitch, dstBlockRows, kPixelDxt3, blocks.data(), width, height);
    return 1;
}

}  // namespace

int ConvertPixels(int dstFormat, uint8_t* dst, int pitch, int dstHeight, int srcFormat, const uint8_t* src,
                  int srcWidth, int srcHeight) {
    // Returns 1 when the destination was written from the source, and 0 otherwise.
    if (!dst || pitch <= 0 || dstHeight <= 0) return 0;
    const bool pixelDst = dstFormat == kPixelArgb32 || dstFormat == kPixelArgb4444;
    const bool knownSrc = srcFormat == kPixelArgb32 || srcFormat == kPixelArgb4444 || srcFormat == kPixelDxt1 ||
                          srcFormat == kPixelDxt3;
    // Block destinations count rows of blocks, so a dstHeight of 10 gives 3.
    const int dstRows = pixelDst ? dstHeight : (dstHeight + 3) / 4;
    if (!(pixelDst || dstFormat == kPixelDxt3) || !knownSrc || !src || srcWidth < 0 || srcHeight < 0) {
        // On a bad format or source the destination is zeroed and 0 is returned; codes 4 to 6
        // clear dstHeight / 4 rows, rounded down, and all other codes clear dstHeight rows.
        const int rows = dstFormat >= 4 && dstFormat <= 6 ? dstHeight / 4 : dstHeight;
        std::memset(dst, 0, size_t(pitch) * rows);
        return 0;
    }
    if (pixelDst) {
        if (srcFormat == kPixelDxt1 || srcFormat == kPixelDxt3)
            DecodeBlockRows(dstFormat, dst, pitch, dstHeight, srcFormat, src, srcWidth, srcHeight);
        else
            ConvertPixelRows(dstFormat, dst, pitch, dstHeight, srcFormat, src, srcWidth, srcHeight);
        return 1;
    }
    // Block sources are copied into a DXT3 destination without being encoded again.
    if (srcFormat == kPixelDxt1 || srcFormat == kPixelDxt3) {
        CopyBlockRows(dst, pitch, dstRows, srcFormat, src, srcWidth, srcHeight);
        return 1;
    }
    // Pixel sources are compressed; a picture larger than kMaxEncodeSide after rounding returns 0
    // and leaves the destination untouched.
    return EncodeDxt3(dst, pitch, dstRows, src, srcWidth, srcHeight, srcFormat == kPixelArgb4444);
}

// Copies each 8-byte DXT1 block into the colour half of the matching DXT3 block and keeps that
// block's alpha. Both arrays hold width/4 x height/4 blocks in the same order, so 8 x 4 pixels is
// two blocks.
int OverlayColourBlocks(uint8_t* dxt3, const uint8_t* dxt1, int width, int height) {
    if (!dxt3 || !dxt1 || width % 4 != 0 || height % 4 != 0 || width < 0 || height < 0) return 0;
    const size_t blocks = size_t(width / 4) * size_t(height / 4);
    for (size_t i = 0; i < blocks; ++i) std::memcpy(dxt3 + i * 16 + 8, dxt1 + i * 8, 8);
    return 1;
}

uint64_t PixelDataSize(int format, uint32_t width, uint32_t height) {
    // Block formats round each side up to 4: DXT1 at 10 x 7 is 3 x 2 blocks, 48 bytes; unknown
    // formats give 0.
    const uint64_t blocks = ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4);
    switch (format) {
        case kPixelArgb32: return uint64_t(width) * height * 4;
        case kPixelArgb4444: return uint64_t(width) * height * 2;
        case kPixelDxt1: return blocks * 8;
        case kPixelDxt3: return blocks * 16;
        default: return 0;
    }
}

int DestinationCodeForFormat(uint32_t d3dFormat) {
    if (d3dFormat == kD3dFormatDxt3) return kPixelDxt3;
    if (d3dFormat == kD3dFormatA4R4G4B4) return kPixelArgb4444;
    // Any format other than these two, including unknown ones, gets the 32-bit code.
    return kPixelArgb32;
}
