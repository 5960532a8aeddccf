// CTexBlock: one rectangle of a texture frame. Its pixel data stays in
// memory in the file's form (optionally zlib-compressed) and is uploaded into
// a device texture of its size class only when drawn; the class's frame
// cache lends the texture and takes it back for other blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "texture/PoolConfig.h"
#include "texture/FrameCache.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;

class CTexBlock : public CFrameCache<IDirect3DTexture9>::CUser {
public:
    CTexBlock() = default;
    CTexBlock(const CTexBlock&) = delete;
    CTexBlock& operator=(const CTexBlock&) = delete;
    // Gives the lent device texture back; the data is freed by the owner.
    virtual ~CTexBlock();

    // The device texture holding this block's pixels (uploaded when the block
    // had none), or null: no size class, no data, no device or a failed upload.
    virtual IDirect3DTexture9* GetDeviceTexture(IDirect3DDevice9* device);

    uint8_t compressed = 0;   // 1: data is one zlib stream of the pixels
    uint8_t pixelFormat = 0;  // 0, 1, 4 or 5
    int16_t reserved = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;
    sPoolClass_t* pool = nullptr;
};

// The module-wide inflate scratch (1,310,736 bytes, more than a 512 x 512
// block of 32-bit pixels), used on the main thread only.
constexpr size_t kInflateScratchSize = 0x140010;
uint8_t* InflateScratch();

// The block's pixels ready to convert: its data, or the data inflated into
// 'scratch' (kInflateScratchSize bytes). Null when the block has no data or
// a pixel format of no known size, its uncompressed data is shorter than its
// size needs, or the inflated size is not exactly what its size needs.
const uint8_t* BlockPixels(const CTexBlock& block, uint8_t* scratch);

// Size classes chosen from the constant class geometry, so blocks made before
// any device exists get theirs too. Null when nothing fits.
enum class ePoolChoice { CurrentLayout, OlderLayout, Picture };
sPoolClass_t* ChoosePool(ePoolChoice source, int pixelFormat, int width, int height);
