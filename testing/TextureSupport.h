// Textures for tests, benchmarks and fuzz targets: owning texture pointers,
// .tex bytes decoded, pictures, and a byte builder for hand-made .tex files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
