// Textures for tests, benchmarks and fuzz targets: owning texture pointers,
// .tex bytes decoded, pictures, and a byte builder for hand-made .tex files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "stream/MemoryStream.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"
#include "tools/textool/TexWriter.h"

struct TextureDeleter {
    void operator()(CTextureD3D* texture) const {
        if (!texture) return;
        texture->ReleaseBlocks();
        delete texture;
    }
};
using TexturePtr = std::unique_ptr<CTextureD3D, TextureDeleter>;

inline TexturePtr Decode(const std::vector<uint8_t>& bytes) {
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    return TexturePtr(DecodeTex(stream));
}

// A picture whose pixel (x, y) is f(x, y) as R, G, B, A.
template <typename F>
sPicture_t MakePicture(int width, int height, F f) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = f(x, y);  // 0xRRGGBBAA
            uint8_t* d = &p.rgba[(size_t(y) * width + x) * 4];
            d[0] = uint8_t(c >> 24), d[1] = uint8_t(c >> 16), d[2] = uint8_t(c >> 8), d[3] = uint8_t(c);
        }
    return p;
}

// Little-endian byte builder.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Current layout: magic, header size, header.
    Bytes& header(uint32_t frameHeader, uint32_t blockHeader, uint32_t flags, uint32_t delay, uint32_t frames) {
        return u32(kTexMagic).u32(20).u32(frameHeader).u32(blockHeader).u32(flags).u32(delay).u32(frames);
    }
    Bytes& frame(uint32_t w, uint32_t h, uint32_t columns, uint32_t rows, uint32_t size = 20) {
        u16(w).u16(h).u16(w).u16(h).u16(0).u16(0).u16(0).u16(0).u16(columns).u16(rows);
        return zeros(size - 20);
    }
    Bytes& block(uint32_t compressed, uint32_t format, uint32_t w, uint32_t h, uint32_t dataSize, uint32_t size = 16) {
        u8(compressed).u8(format).u16(0).u16(w).u16(h).u32(dataSize).u32(0);
        return zeros(size - 16);
    }
};

// An older-layout file with colour runs: 'frames' frames of columns x rows
// blocks of 256 x 256 pixels, each block's run data 'runs'.
inline std::vector<uint8_t> OldRunFile(int frames, int columns, int rows, const std::vector<uint8_t>& runs) {
    Bytes file;
    file.u8(3).u8(0x12).u16(uint32_t(frames)).u16(0);
    for (int f = 0; f < frames; ++f) {
        file.u16(uint32_t(256 * columns)).u16(uint32_t(256 * rows)).u16(0).u16(0);
        file.u8(uint32_t(columns)).u8(uint32_t(rows));
        for (int b = 0; b < columns * rows; ++b) file.u8(255).u8(255).u32(uint32_t(runs.size())).raw(runs);
    }
    return file.b;
}

// A PNG file whose header claims width x height RGBA pixels, with an empty
// image data stream behind it.
inline std::vector<uint8_t> PngClaimingSize(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        Bytes length;
        const uint32_t n = uint32_t(data.size());
        length.u8(n >> 24).u8(n >> 16).u8(n >> 8).u8(n);
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        out.insert(out.end(), length.b.begin(), length.b.end());
        out.insert(out.end(), body.begin(), body.end());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
    };
    auto big = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    std::vector<uint8_t> header = big(width);
    const std::vector<uint8_t> h = big(height);
    header.insert(header.end(), h.begin(), h.end());
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // zlib stream of nothing
    chunk("IEND", {});
    return out;
}
