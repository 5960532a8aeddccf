/*
 * Turns RGBA pictures into the bytes of a .tex file in either layout, turns decoded frames back
 * into RGBA pictures, and reads and writes PNG files through libpng's simplified API. EncodeTex
 * cuts each frame into a grid with Cuts, converts every cell with BlockData and can zlib-compress
 * it. EncodeOldTex narrows the frame to 4:4:4:4 once and hands each 256 x 256 cell to OldBlock,
 * which stores raw pixels, colour runs or 4 x 4 squares, optionally followed by an alpha run
 * stream. Every multi-byte field goes out little-endian through Put16 and Put32. RenderFrame
 * copies each block's decoded pixels to its grid position in a zero-filled picture.
 */
#include "tools/textool/TexWriter.h"

#include <png.h>
#include <squish.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/ByteOrder.h"
#include "platform/win/File.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"

namespace {

// Deleter for unique_ptr, so the PNG file is closed on every return path of ReadPngFile.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Writes the low byte first, so every 16- and 32-bit field of both layouts is little-endian; e.g.
// 0x1234 appends 0x34, then 0x12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// Rows are packed with no padding: pixel (x, y) starts at byte (y * width + x) * 4. The caller
// keeps x and y inside the picture.
const uint8_t* Pixel(const sPicture_t& p, int x, int y) { return &p.rgba[(size_t(y) * p.width + x) * 4]; }

// Keeps the high nibble of each channel and packs them A, R, G, B from the top bit down; e.g. RGBA
// (0xFF, 0x80, 0x10, 0xFF) becomes 0xF81F.
uint16_t To4444(const uint8_t* rgba) {
    return static_cast<uint16_t>((rgba[3] >> 4) << 12 | (rgba[0] >> 4) << 8 | (rgba[1] >> 4) << 4 | (rgba[2] >> 4));
}

// The pixel data of one block of the picture in 'format'.
std::vector<uint8_t> BlockData(const sPicture_t& p, int left, int top, int w, int h, int format) {
    std::vector<uint8_t> data;
    // The uncompressed formats are built pixel by pixel in row-major order: ARGB32 stores each
    // pixel as B, G, R, A, and 4:4:4:4 stores one little-endian word.
    if (format == kPixelArgb32 || format == kPixelArgb4444) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* s = Pixel(p, left + x, top + y);
                if (format == kPixelArgb32) {
                    data.insert(data.end(), {s[2], s[1], s[0], s[3]});
                } else {
                    Put16(data, To4444(s));
                }
            }
        }
        return data;
    }
    // squish needs the block's pixels contiguous, so the block's rows are first copied out of the
    // wider picture.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) std::memcpy(&rgba[size_t(y) * w * 4], Pixel(p, left, top + y), size_t(w) * 4);
    // Only DXT1 and DXT3 reach this point, because EncodeTex refuses other formats; anything but
    // DXT1 is compressed as DXT3.
    const int flags = format == kPixelDxt1 ? squish::kDxt1 : squish::kDxt3;
    data.resize(size_t(squish::GetStorageRequirements(w, h, flags)));
    squish::CompressImage(rgba.data(), w, h, data.data(), flags);
    return data;
}

// Gives the lengths of the grid cells along one side: full steps, then the remainder. For example,
// size 300 with step 128 gives 128, 128, 44. Size 0 gives no cells.
std::vector<int> Cuts(int size, int step) {
    std::vector<int> cuts;
    for (int at = 0; at < size; at += step) cuts.push_back(std::min(step, size - at));
    return cuts;
}

// Rejects sizes outside 1..maxSide, and also an rgba buffer whose length is not width x height x
// 4; the message names only the size.
bool CheckPicture(const sPicture_t& p, int maxSide, std::string* error) {
    if (p.width <= 0 || p.height <= 0 || p.width > maxSide || p.height > maxSide ||
        p.rgba.size() != size_t(p.width) * p.height * 4) {
        *error = "picture size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                 " is outside 1.." + std::to_string(maxSide);
        return false;
    }
    return true;
}

// ---- Older layout writers ----------------------------------------------------------

void ColourRuns(const uint16_t* px, uint32_t count, std::vector<uint8_t>& out) {
    // Each group starts with a count byte: 2..127 means one pixel repeated that many times, and
    // 128 + n means n literal pixels follow. Example: A A A B C C becomes 3 A, 129 B, 2 C.
    uint32_t i = 0;
    while (i < count) {
        uint32_t same = 1;
        while (i + same < count && same < 127 && px[i + same] == px[i]) ++same;
        if (same >= 2) {
            out.push_back(static_cast<uint8_t>(same));
            Put16(out, px[i]);
            i += same;
            continue;
        }
        // A literal stops just before two equal neighbours, so they can open a run instead.
        uint32_t literal = 1;
        while (i + literal < count && literal < 127 &&
               !(i + literal + 1 < count && px[i + literal] == px[i + literal + 1]))
            ++literal;
        out.push_back(static_cast<uint8_t>(128 + literal));
        for (uint32_t k = 0; k < literal; ++k) Put16(out, px[i + k]);
        i += literal;
    }
}

// Forces the alpha nibble to 15, so every palette entry is opaque.
uint16_t OldBlockColour(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(0xF000 | r << 8 | g << 4 | b); }

// One 7-byte 4 x 4 square: two end colours (first pixel and the one farthest
// from it) and the nearest of the four palette entries per pixel.
void ColourSquare(const uint16_t* px, uint32_t stride, std::vector<uint8_t>& out) {
    // ch extracts one 4-bit channel of a 4:4:4:4 word (red bits 8-11, green 4-7, blue 0-3). dist
    // is the squared distance over the three colour channels and ignores alpha.
    auto ch = [](uint16_t w, int c) { return (w >> (8 - 4 * c)) & 15; };  // c: 0 r, 1 g, 2 b
    auto dist = [&](uint16_t a, uint16_t b) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += (int(ch(a, c)) - int(ch(b, c))) * (int(ch(a, c)) - int(ch(b, c)));
        return d;
    };
    const uint16_t e0 = px[0];
    // e1 becomes the pixel farthest from the first one; when distances are equal, the earlier
    // pixel stays.
    uint16_t e1 = e0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            if (dist(px[y * stride + x], e0) > dist(e1, e0)) e1 = px[y * stride + x];
    uint16_t palette[4];
    palette[0] = OldBlockColour(ch(e0, 0), ch(e0, 1), ch(e0, 2));
    palette[1] = OldBlockColour(ch(e1, 0), ch(e1, 1), ch(e1, 2));
    uint32_t m2[3], m3[3];
    for (int c = 0; c < 3; ++c) {
        // These are rounded thirds between the two ends; e.g. red 15 and red 0 give 10 for the
        // entry nearer e0 and 5 for the one nearer e1.
        m2[c] = (2 * ch(e0, c) + ch(e1, c) + 1) / 3;
        m3[c] = (ch(e0, c) + 2 * ch(e1, c) + 1) / 3;
    }
    palette[2] = OldBlockColour(m2[0], m2[1], m2[2]);
    palette[3] = OldBlockColour(m3[0], m3[1], m3[2]);
    // The two ends go out as one byte per channel, with e0 in the high nibble.
    out.push_back(static_cast<uint8_t>(ch(e0, 2) << 4 | ch(e1, 2)));  // blue
    out.push_back(static_cast<uint8_t>(ch(e0, 1) << 4 | ch(e1, 1)));  // green
    out.push_back(static_cast<uint8_t>(ch(e0, 0) << 4 | ch(e1, 0)));  // red
    // Four row bytes follow, each holding a pixel's 2-bit palette index at bits 2x, so the whole
    // square is 7 bytes. On a tie the lower index wins.
    for (uint32_t y = 0; y < 4; ++y) {
        uint8_t row = 0;
        for (uint32_t x = 0; x < 4; ++x) {
            int best = 0;
            for (int k = 1; k < 4; ++k)
                if (dist(px[y * stride + x], palette[k]) < dist(px[y * stride + x], palette[best])) best = k;
            row = static_cast<uint8_t>(row | best << (2 * x));
        }
        out.push_back(row);
    }
}

// Alpha runs over pixel pairs: repeats of at most 127 pairs (the validator
// reads a count of 128 as an empty literal), literals of at most 127 bytes.
void AlphaRuns(const std::vector<uint8_t>& pairs, std::vector<uint8_t>& out) {
    // Uses the same grouping as ColourRuns, with one byte per item instead of a 16-bit pixel.
    size_t i = 0;
    while (i < pairs.size()) {
        size_t same = 1;
        while (i + same < pairs.size() && same < 127 && pairs[i + same] == pairs[i]) ++same;
        if (same >= 2) {
            out.push_back(static_cast<uint8_t>(same));
            out.push_back(pairs[i]);
            i += same;
            continue;
        }
        size_t literal = 1;
        while (i + literal < pairs.size() && literal < 127 &&
               !(i + literal + 1 < pairs.size() && pairs[i + literal] == pairs[i + literal + 1]))
            ++literal;
        out.push_back(static_cast<uint8_t>(128 + literal));
        out.insert(out.end(), pairs.begin() + i, pairs.begin() + i + literal);
        i += literal;
    }
}

void OldBlock(const std::vector<uint16_t>& all, int pictureWidth, int left, int top, int w, int h,
              const sOldEncodeOptions_t& options, std::vector<uint8_t>& out) {
    // Block sides are stored minus one, so a side of 256 fits in a byte.
    out.push_back(static_cast<uint8_t>(w - 1));
    out.push_back(static_cast<uint8_t>(h - 1));
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // all indexes the whole picture; px holds only this block, in row-major order.
            const uint16_t v = all[size_t(top + y) * pictureWidth + left + x];
            // With an alpha stream the colour data is opaque and the stream
            // narrows it (alpha AND nibble).
            px[size_t(y) * w + x] = options.alpha ? static_cast<uint16_t>(v | 0xF000) : v;
        }
    std::vector<uint8_t> colour;
    // Runs and Blocks data is preceded by its byte length. Raw pixels have no length field, since
    // their length follows from the block size.
    if (options.colour == eOldColour::Runs) {
        ColourRuns(px.data(), uint32_t(px.size()), colour);
        Put32(out, uint32_t(colour.size()));
    } else if (options.colour == eOldColour::Blocks) {
        // Walks the 4 x 4 squares left to right, top to bottom. This needs w and h to be multiples
        // of 4, which EncodeOldTex checks for Blocks.
        for (int y = 0; y < h; y += 4)
            for (int x = 0; x < w; x += 4) ColourSquare(&px[size_t(y) * w + x], uint32_t(w), colour);
        Put32(out, uint32_t(colour.size()));
    } else {
        for (uint16_t v : px) Put16(colour, v);
    }
    out.insert(out.end(), colour.begin(), colour.end());
    if (options.alpha) {
        std::vector<uint8_t> pairs;
        // Alpha is read from 'all', because px had its alpha forced to 15. Each byte holds two
        // pixels in block row-major order, the first in the high nibble, so a pair can span rows:
        // with w 3, i 2 pairs pixel (2, 0) with pixel (0, 1). An odd pixel count pads the last low
        // nibble with 15.
        for (size_t i = 0; i < px.size(); i += 2) {
            const uint32_t a0 = all[size_t(top + i / w) * pictureWidth + left + i % w] >> 12;
            const uint32_t a1 = i + 1 < px.size()
                                    ? all[size_t(top + (i + 1) / w) * pictureWidth + left + (i + 1) % w] >> 12
                                    : 15;
            pairs.push_back(static_cast<uint8_t>(a0 << 4 | a1));
        }
        std::vector<uint8_t> runs;
        AlphaRuns(pairs, runs);
        Put32(out, uint32_t(runs.size()));
        out.insert(out.end(), runs.begin(), runs.end());
    }
}

// Standard DXT decoding of one block's data into RGBA.
std::vector<uint8_t> DecodeDxt(const uint8_t* data, int w, int h, int format) {
    // Decodes as DXT1 for kPixelDxt1 and as DXT3 for any other format passed in.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    squish::DecompressImage(rgba.data(), w, h, data, format == kPixelDxt1 ? squish::kDxt1 : squish::kDxt3);
    return rgba;
}

}  // namespace

std::vector<uint16_t> NarrowTo4444(const sPicture_t& picture) {
    // Produces one word per pixel, in the same row-major order as rgba.
    std::vector<uint16_t> out(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = To4444(&picture.rgba[i * 4]);
    return out;
}

std::vector<uint8_t> EncodeTex(const std::vector<sPicture_t>& frames, const sTexEncodeOptions_t& options,
                               std::string* error) {
    // A null error pointer is allowed; messages then go to a local string.
    std::string ignored;
    if (!error) error = &ignored;
    const int f = options.format;
    if (f != kPixelArgb32 && f != kPixelArgb4444 && f != kPixelDxt1 && f != kPixelDxt3) {
        *error = "unknown pixel format " + std::to_string(f);
        return {};
    }
    if (options.blockWidth < 1 || options.blockHeight < 1 || options.blockWidth > kMaxBlockSide ||
        options.blockHeight > kMaxBlockSide) {
        *error = "block size must be 1.." + std::to_string(kMaxBlockSide) + " a side";
        return {};
    }
    // DXT compresses 4 x 4 squares, so the requested block sides must be multiples of 4.
    if ((f == kPixelDxt1 || f == kPixelDxt3) && (options.blockWidth % 4 || options.blockHeight % 4)) {
        *error = "DXT blocks need sides that are multiples of 4";
        return {};
    }
    if (frames.empty() || frames.size() > kTexMaxFrames) {
        *error = "a .tex file holds 1.." + std::to_string(kTexMaxFrames) + " frames";
        return {};
    }
    std::vector<uint8_t> out;
    // The file header is the magic, then the three header sizes, flags, delay and frame count,
    // each as a 32-bit word.
    Put32(out, kTexMagic);
    Put32(out, kTexHeaderSize);
    Put32(out, kTexFrameHeaderSize);
    Put32(out, kTexBlockHeaderSize);
    Put32(out, options.flags);
    Put32(out, options.delay);
    Put32(out, uint32_t(frames.size()));
    for (const sPicture_t& p : frames) {
        // Sides are limited to 0xFFFF so each fits the 16-bit frame header fields.
        if (!CheckPicture(p, 0xFFFF, error)) return {};
        const std::vector<int> columns = Cuts(p.width, options.blockWidth);
        const std::vector<int> rows = Cuts(p.height, options.blockHeight);
        // The column and row counts are 16-bit fields, and kMaxBlocksPerFile bounds one frame's
        // grid.
        if (columns.size() > 0xFFFF || rows.size() > 0xFFFF ||
            uint64_t(columns.size()) * rows.size() > kMaxBlocksPerFile) {
            *error = "too many blocks; use larger blocks";
            return {};
        }
        // The frame header is ten 16-bit values: the picture size twice, two zero words, the
        // anchor, and the column and row counts. Negative anchors wrap to their 16-bit two's
        // complement.
        for (uint16_t v : {uint16_t(p.width), uint16_t(p.height), uint16_t(p.width), uint16_t(p.height), uint16_t(0),
                           uint16_t(0), uint16_t(options.anchorX), uint16_t(options.anchorY),
                           uint16_t(columns.size()), uint16_t(rows.size())})
            Put16(out, v);
        int top = 0;
        for (int h : rows) {
            int left = 0;
            for (int w : columns) {
                std::vector<uint8_t> data = BlockData(p, left, top, w, h, f);
                if (options.zlib) {
                    // compressBound gives the worst-case output size; compress2 then lowers
                    // 'packed' to the number of bytes it actually wrote.
                    uLongf packed = compressBound(uLong(data.size()));
                    std::vector<uint8_t> z(packed);
                    if (compress2(z.data(), &packed, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
                        *error = "zlib failed";
                        return {};
                    }
                    z.resize(packed);
                    data.swap(z);
                }
                // The block header is 16 bytes: zlib flag, format, a zero word, width, height,
                // data length and a zero word.
                out.push_back(options.zlib ? 1 : 0);
                out.push_back(static_cast<uint8_t>(f));
                Put16(out, 0);
                Put16(out, uint16_t(w));
                Put16(out, uint16_t(h));
                Put32(out, uint32_t(data.size()));
                Put32(out, 0);
                out.insert(out.end(), data.begin(), data.end());
                // Cells go left to right within a row and rows top to bottom, matching the order
                // of the grid counts.
                left += w;
            }
            top += h;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeOldTex(const std::vector<sPicture_t>& frames, const sOldEncodeOptions_t& options,
                                  std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (frames.empty() || frames.size() > kTexMaxFrames) {
        *error = "a .tex file holds 1.." + std::to_string(kTexMaxFrames) + " frames";
        return {};
    }
    // Bit 0x02 is always set; the colour coding and the alpha stream add their own flag bits.
    uint8_t flags = 0x02;
    if (options.colour == eOldColour::Runs) flags |= kOldFlagRuns;
    if (options.colour == eOldColour::Blocks) flags |= kOldFlagBlocks;
    if (options.alpha) flags |= kOldFlagAlpha;
    // The header is version byte 3, the flag byte, then the frame count and delay as 16-bit words.
    std::vector<uint8_t> out = {3, flags};
    Put16(out, uint16_t(frames.size()));
    Put16(out, options.delay);
    for (const sPicture_t& p : frames) {
        // Sides of at most 16 cells of 256 keep the column and row counts within their single
        // bytes.
        if (!CheckPicture(p, 16 * 256, error)) return {};
        if (options.colour == eOldColour::Blocks && (p.width % 4 || p.height % 4)) {
            *error = "--blocks needs a picture whose sides are multiples of 4";
            return {};
        }
        // The grid is fixed at 256 x 256; the last column and row take the rest.
        const std::vector<int> columns = Cuts(p.width, 256), rows = Cuts(p.height, 256);
        Put16(out, uint16_t(p.width));
        Put16(out, uint16_t(p.height));
        Put16(out, 0);
        Put16(out, 0);
        out.push_back(uint8_t(columns.size()));
        out.push_back(uint8_t(rows.size()));
        // The frame is narrowed once and shared by all its blocks.
        const std::vector<uint16_t> all = NarrowTo4444(p);
        int top = 0;
        for (int h : rows) {
            int left = 0;
            for (int w : columns) {
                OldBlock(all, p.width, left, top, w, h, options, out);
                left += w;
            }
            top += h;
        }
    }
    return out;
}

bool RenderFrame(CTextureD3D& texture, uint32_t index, sPicture_t* out, std::string* error, uint64_t maxPixels) {
    sTexFrame_t* frame = texture.GetFrame(index);
    if (!frame) {
        *error = "no frame " + std::to_string(index) + " (the file has " + std::to_string(texture.GetFrameCount()) +
                 ")";
        return false;
    }
    // Only the area covered by both the frame size and its texture size is drawn.
    const int width = std::min(frame->width, frame->textureWidth);
    const int height = std::min(frame->height, frame->textureHeight);
    // The size is checked before the pixel buffer is allocated.
    if (uint64_t(width) * height > maxPixels) {
        *error = "frame " + std::to_string(index) + " is " + std::to_string(width) + "x" + std::to_string(height) +
                 ", too large to hold in memory";
        return false;
    }
    out->width = width;
    out->height = height;
    // The picture is zero-filled first, so uncovered pixels, blocks without pixels and blocks of
    // unknown format all stay transparent black.
    out->rgba.assign(size_t(width) * height * 4, 0);
    if (!frame->blocks) return true;
    // One buffer of kInflateScratchSize per thread, reused across calls and passed to BlockPixels.
    thread_local std::vector<uint8_t> scratch(kInflateScratchSize);
    int top = 0;
    // Stops once the rows or columns pass the drawable size. The vertical step is the height of
    // each row's first block; the horizontal step is each block's own width.
    for (int r = 0; r < frame->rows && top < height; ++r) {
        const CTexBlock* row = frame->blocks + size_t(r) * frame->columns;
        int left = 0;
        for (int c = 0; c < frame->columns && left < width; ++c) {
            const CTexBlock& block = row[c];
            const uint8_t* src = BlockPixels(block, scratch.data());
            const int w = block.width, h = block.height;
            std::vector<uint8_t> rgba;
            if (src && (block.pixelFormat == kPixelDxt1 || block.pixelFormat == kPixelDxt3)) {
                rgba = DecodeDxt(src, w, h, block.pixelFormat);
            } else if (src && (block.pixelFormat == kPixelArgb32 || block.pixelFormat == kPixelArgb4444)) {
                rgba.resize(size_t(w) * h * 4);
                for (size_t i = 0; i < size_t(w) * h; ++i) {
                    uint8_t* d = &rgba[i * 4];
                    if (block.pixelFormat == kPixelArgb32) {
                        // ARGB32 data is B, G, R, A per pixel; this swaps it back to R, G, B, A.
                        d[0] = src[i * 4 + 2], d[1] = src[i * 4 + 1], d[2] = src[i * 4], d[3] = src[i * 4 + 3];
                    } else {
                        const uint16_t v = ReadU16(src + i * 2);
                        // Multiplying a nibble by 17 spreads 0..15 exactly over 0..255: 15 gives
                        // 255 and 8 gives 136.
                        d[0] = uint8_t(((v >> 8) & 15) * 17), d[1] = uint8_t(((v >> 4) & 15) * 17);
                        d[2] = uint8_t((v & 15) * 17), d[3] = uint8_t((v >> 12) * 17);
                    }
                }
            }
            if (!rgba.empty()) {
                for (int y = 0; y < h && top + y < height; ++y) {
                    // Blocks that reach past the drawable edge are clipped. left is below width
                    // here, so n is at least 1.
                    const int n = std::min(w, width - left);
                    std::memcpy(&out->rgba[(size_t(top + y) * width + left) * 4], &rgba[size_t(y) * w * 4],
                                size_t(n) * 4);
                }
            }
            left += w;
        }
        top += row[0].height;
    }
    return true;
}

bool ReadPngFile(const std::string& path, sPicture_t* out, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(platform::OpenNativeFile(path.c_str(), "rb"));
    if (!file) {
        *error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get())) {
        *error = image.message;
        return false;
    }
    // Setting the format after the header is read asks libpng to convert whatever the file holds
    // into 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    // Both size limits are checked before any pixel memory is allocated, and each early return
    // frees libpng's read state.
    if (image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF) {
        png_image_free(&image);
        *error = "picture size outside 1..65535";
        return false;
    }
    if (uint64_t(image.width) * image.height > kMaxPicturePixels) {
        png_image_free(&image);
        *error = "the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 ", more than the " + std::to_string(kMaxPicturePixels) + " pixels a picture may have";
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    // For RGBA, PNG_IMAGE_SIZE is width x height x 4. A row stride of 0 means tightly packed rows,
    // matching sPicture_t.
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePngFile(const std::string& path, const sPicture_t& picture, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        *error = "empty picture";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // With stride 0, the rgba rows are read as packed runs of width x 4 bytes.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
        *error = image.message;
        return false;
    }
    return true;
}
