#include "texture/TexBlock.h"

#include "core/Inflate.h"
#include "platform/d3d9/D3D9.h"
#include "texture/PixelConvert.h"

namespace {

sPoolClass_t* FirstFitting(sPoolClass_t* classes, const sPoolClassSpec_t* specs, int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
        if (specs[i].width >= width && specs[i].height >= height) return &classes[i];
    }
    return nullptr;
}

// Bytes a new device texture of the class adds to the video-memory counter.
int32_t ClassBytes(const sPoolClass_t& cls) {
    const int32_t pixels = cls.width * cls.height;
    return cls.format == kPoolFormatDXT3 ? pixels : pixels * 2;
}

bool BudgetLeft() { return s_TextureMemory.inUse < s_TextureMemory.budget; }

}  // namespace

uint8_t* InflateScratch() {
    // Static storage, not the heap: nothing is left behind when the library
    // is unloaded.
    static uint8_t scratch[kInflateScratchSize];
    return scratch;
}

sPoolClass_t* ChoosePool(ePoolChoice source, int pixelFormat, int width, int height) {
    switch (source) {
        case ePoolChoice::CurrentLayout:
            if (pixelFormat == kPixelArgb4444) {
                if (sPoolClass_t* c = FirstFitting(s_FontPool, kFontPoolSpec, kFontPoolClasses, width, height))
                    return c;
            }
            return FirstFitting(s_TexPool, kTexPoolSpec, kTexPoolClasses, width, height);
        case ePoolChoice::OlderLayout:
            if (sPoolClass_t* c = FirstFitting(s_OldPool, kOldPoolSpec, kOldPoolClasses, width, height)) return c;
            return FirstFitting(s_FontPool, kFontPoolSpec, kFontPoolClasses, width, height);
        case ePoolChoice::Picture:
            return FirstFitting(s_FontPool, kFontPoolSpec, kFontPoolClasses, width, height);
    }
    return nullptr;
}

const uint8_t* BlockPixels(const CTexBlock& block, uint8_t* scratch) {
    if (!block.data || block.dataSize == 0) return nullptr;
    // A format without a known size has no pixels to give, whatever its
    // width and height claim.
    const uint64_t needed = PixelDataSize(block.pixelFormat, block.width, block.height);
    if (needed == 0) return nullptr;
    if (!block.compressed) return block.dataSize >= needed ? block.data : nullptr;
    // Inflate into exactly the expected size; a stream that gives more or
    // less is not this block's picture.
    if (needed > kInflateScratchSize) return nullptr;
    size_t unpacked = 0;
    const bool exact = InflateWhole(block.data, block.dataSize, scratch, static_cast<size_t>(needed), &unpacked) &&
                       unpacked == needed;
    return exact ? scratch : nullptr;
}

CTexBlock::~CTexBlock() {
    if (pool) pool->cache.Detach(this);
}

IDirect3DTexture9* CTexBlock::GetDeviceTexture(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = m_node ? m_node->texture : nullptr;
    if (!pool) return texture;
    sPoolClass_t& cls = *pool;
    cls.cache.Touch(m_node);
    if (!texture && !cls.exhausted && cls.cache.count == static_cast<uint32_t>(cls.capacity) &&
        cls.cache.AllBusy()) {
        ++cls.capacity;
        // Growing never lifts a stop the budget made.
        cls.canCreate = BudgetLeft() ? 1 : 0;
    }
    if (texture) return texture;
    // A block that cannot upload takes no texture from another block.
    const uint8_t* source = device && cls.staging ? BlockPixels(*this, InflateScratch()) : nullptr;
    if (!source) return nullptr;

    if (cls.canCreate && cls.cache.count < static_cast<uint32_t>(cls.capacity)) {
        IDirect3DTexture9* created = nullptr;
        const HRESULT hr = device->CreateTexture(cls.width, cls.height, 1, 0, static_cast<D3DFORMAT>(cls.format),
                                                 static_cast<D3DPOOL>(cls.pool), &created, nullptr);
        if (FAILED(hr) || !created) {
            cls.canCreate = 0;
            cls.exhausted = 1;
        } else {
            cls.cache.Add(created);
            s_TextureMemory.inUse += ClassBytes(cls);
            if (!BudgetLeft()) cls.canCreate = 0;
        }
    }
    if (cls.cache.Attach(this) <= 0 || !m_node) return nullptr;
    texture = m_node->texture;
    if (!texture) return nullptr;

    D3DLOCKED_RECT locked{};
    if (FAILED(cls.staging->LockRect(0, &locked, nullptr, 0)) || !locked.pBits || locked.Pitch == 0) {
        // Keep no texture whose contents are another block's.
        cls.cache.Detach(this);
        return nullptr;
    }
    ConvertPixels(DestinationCodeForFormat(static_cast<uint32_t>(cls.format)), static_cast<uint8_t*>(locked.pBits),
                  locked.Pitch, cls.height, pixelFormat, source, width, height);
    cls.staging->UnlockRect(0);
    device->UpdateTexture(cls.staging, texture);
    return texture;
}
