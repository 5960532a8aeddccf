// Surfaces, textures and vertex buffers: pixel stores with real pitches,
// locking, and the ARGB8888 copies the rasteriser samples from.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/Internal.h"

namespace platform::d3d9 {

// Answers 4 for the two 32-bit formats, 2 for the two 16-bit ones and 0 for everything else,
// including DXT3, whose bytes are laid out in blocks rather than per pixel; callers treat 0 as "no
// plain per-pixel layout".
int BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// Accepts the four formats with a per-pixel size plus DXT3; Init rejects any other format before
// allocating.
bool IsSupportedSurfaceFormat(D3DFORMAT format) { return BytesPerPixel(format) != 0 || format == D3DFMT_DXT3; }

// A4R4G4B4 and DXT3 are surface formats but are not accepted here.
bool IsRenderTargetFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

// A 16-byte block covers 4x4 pixels in row-major order (pixel i is row i / 4, column i % 4): bytes
// 0-7 hold sixteen 4-bit alphas, bytes 8-11 two little-endian 565 colours, and bytes 12-15 sixteen
// 2-bit indices into a four-colour palette.
void DecodeDxt3Block(const uint8_t* block, uint32_t out[16]) {
    uint16_t c0 = static_cast<uint16_t>(block[8] | (block[9] << 8));
    uint16_t c1 = static_cast<uint16_t>(block[10] | (block[11] << 8));
    uint32_t colours[4];
    // Only the RGB bits of the expanded colours are kept, because each pixel's alpha comes from
    // its own nibble instead.
    colours[0] = Expand565(c0) & 0xFFFFFF;
    colours[1] = Expand565(c1) & 0xFFFFFF;
    for (int k = 2; k < 4; ++k) {
        // Palette entries 2 and 3 are (2*c0 + c1) / 3 and (c0 + 2*c1) / 3 per channel, truncated;
        // for channel values 255 and 0 they are 170 and 85.
        uint32_t w0 = k == 2 ? 2 : 1, w1 = 3 - w0, c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t a = (colours[0] >> shift) & 0xFF, b = (colours[1] >> shift) & 0xFF;
            c |= ((a * w0 + b * w1) / 3) << shift;
        }
        colours[k] = c;
    }
    uint32_t indices = block[12] | (block[13] << 8) | (block[14] << 16) | (static_cast<uint32_t>(block[15]) << 24);
    for (int i = 0; i < 16; ++i) {
        // Pixel i takes the low nibble of byte i / 2 when i is even and the high nibble when it is
        // odd.
        uint32_t alpha = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
        // Multiplying by 0x11 widens 4 bits to 8 by repeating the nibble, so 0xF becomes 0xFF, 0x8
        // becomes 0x88 and 0 stays 0.
        out[i] = (alpha * 0x11u) << 24 | colours[(indices >> (2 * i)) & 3];
    }
}

// Fails, leaving the fields untouched, for an unsupported format or a width or height of 0 or
// above 16384. A DXT3 pitch is the byte length of one row of blocks and rows counts block rows; w
// = 10, h = 6 gives a pitch of 3 * 16 = 48 and 2 rows. R5G6B5 at w = 10 gives a pitch of 20 and 10
// rows.
bool SurfaceData::Init(D3DFORMAT f, uint32_t w, uint32_t h, D3DPOOL p, uint32_t u) {
    if (!IsSupportedSurfaceFormat(f) || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    format = f;
    width = w;
    height = h;
    pool = p;
    usage = u;
    if (f == D3DFMT_DXT3) {
        pitch = static_cast<int32_t>(((w + 3) / 4) * 16);
        rows = (h + 3) / 4;
    } else {
        pitch = static_cast<int32_t>(w * BytesPerPixel(f));
        rows = h;
    }
    bits.assign(static_cast<size_t>(pitch) * rows, 0);
    // The pitch here is w * 4, so w * h words cover the buffer exactly; every pixel starts with
    // alpha 0xFF and black colour.
    if (f == D3DFMT_X8R8G8B8) {
        uint32_t* p32 = reinterpret_cast<uint32_t*>(bits.data());
        std::fill(p32, p32 + static_cast<size_t>(w) * h, 0xFF000000u);
    }
    MarkChanged();
    return true;
}

// Coordinates outside the surface read as 0. For DXT3 the row is the block row y / 4, and the
// whole block is decoded on every call; x = 5, y = 6 reads block column 1 (byte 16) of block row
// 1, at entry 2 * 4 + 1 = 9.
uint32_t SurfaceData::ReadArgb(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height) return 0;
    const uint8_t* row = bits.data() + static_cast<size_t>(pitch) * (format == D3DFMT_DXT3 ? y / 4 : y);
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return reinterpret_cast<const uint32_t*>(row)[x];
    case D3DFMT_X8R8G8B8:
        // The top byte is forced to 0xFF on read, whatever a lock left in it.
        return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    case D3DFMT_R5G6B5:
        return Expand565(reinterpret_cast<const uint16_t*>(row)[x]);
    case D3DFMT_A4R4G4B4:
        return Expand4444(reinterpret_cast<const uint16_t*>(row)[x]);
    case D3DFMT_DXT3: {
        uint32_t block[16];
        DecodeDxt3Block(row + (x / 4) * 16, block);
        return block[(y % 4) * 4 + (x % 4)];
    }
    default:
        return 0;
    }
}

// When Is32() holds, the stored bytes are handed out as they are. Every other format is expanded
// into an argb cache of width * height words with no row padding. The cache is rebuilt only while
// argbStale is set, and the pointer stays valid until the next rebuild.
const uint32_t* SurfaceData::Texels() {
    if (Is32()) return reinterpret_cast<const uint32_t*>(bits.data());
    if (!argbStale) return argb.data();
    argb.resize(static_cast<size_t>(width) * height);
    // A surface's width and height need not be multiples of 4, so block pixels past the right or
    // bottom edge are dropped.
    if (format == D3DFMT_DXT3) {
        uint32_t block[16];
        for (uint32_t by = 0; by < rows; ++by) {
            const uint8_t* src = bits.data() + static_cast<size_t>(by) * pitch;
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDxt3Block(src + bx * 16, block);
                for (uint32_t j = 0; j < 4; ++j) {
                    uint32_t y = by * 4 + j;
                    if (y >= height) break;
                    for (uint32_t i = 0; i < 4; ++i) {
                        uint32_t x = bx * 4 + i;
                        if (x < width) argb[static_cast<size_t>(y) * width + x] = block[j * 4 + i];
                    }
                }
            }
        }
    } else {
        // Any non-DXT3 format reaching this branch is read as 16-bit words: R5G6B5 is expanded as
        // 565, and anything else as 4444.
        const bool is565 = format == D3DFMT_R5G6B5;
        for (uint32_t y = 0; y < height; ++y) {
            const uint16_t* src = reinterpret_cast<const uint16_t*>(bits.data() + static_cast<size_t>(y) * pitch);
            uint32_t* dst = argb.data() + static_cast<size_t>(y) * width;
            if (is565)
                for (uint32_t x = 0; x < width; ++x) dst[x] = Expand565(src[x]);
            else
                for (uint32_t x = 0; x < width; ++x) dst[x] = Expand4444(src[x]);
        }
    }
    argbStale = false;
    return argb.data();
}

// Each colour channel becomes channel * alpha / 255, rounded, and alpha is kept. Red and blue
// share one multiply in separate 16-bit slots; each slot holds at most 255 * 255 + 128 = 65153, so
// nothing carries across. Channel 200 with alpha 128 gives 25728, then (25728 + 100) >> 8 = 100.
// Texels() is called first, so a stale argb cache is rebuilt before this one.
const uint32_t* SurfaceData::PremultipliedTexels() {
    if (!premultipliedStale) return premultiplied.data();
    const uint32_t* texels = Texels();
    size_t count = static_cast<size_t>(width) * height;
    premultiplied.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = texels[i], a = c >> 24;
        uint32_t rb = (c & 0x00FF00FFu) * a + 0x00800080u;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t g = ((c >> 8) & 0xFFu) * a + 0x80u;
        g = ((g + (g >> 8)) >> 8) & 0xFFu;
        premultiplied[i] = (c & 0xFF000000u) | rb | (g << 8);
    }
    premultipliedStale = false;
    return premultiplied.data();
}

// For X8R8G8B8, the alpha byte of every pixel in the rectangle (the whole surface when rect is
// null) is set back to 0xFF after its bytes are written. This keeps the opaque state that Init
// sets up.
void SurfaceData::BytesChanged(const RECT* rect) {
    MarkChanged();
    if (format != D3DFMT_X8R8G8B8) return;
    RECT r = rect ? *rect : RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits.data() + static_cast<size_t>(y) * pitch);
        for (int32_t x = r.left; x < r.right; ++x) row[x] |= 0xFF000000u;
    }
}

// Locks a rectangle of a surface's bytes.
static HRESULT LockSurfaceData(SurfaceData* d, const void* object, D3DLOCKED_RECT* locked, const RECT* rect,
                               uint32_t flags) {
    // The outputs are cleared before the remaining checks, so every later failure leaves pBits
    // null and Pitch 0.
    if (!locked) return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->Pitch = 0;
    // Only one lock can be held at a time, and only on a lockable surface that is not invalid.
    if (!d || d->invalid || d->locked || !d->lockable) return D3DERR_INVALIDCALL;
    RECT r{0, 0, static_cast<int32_t>(d->width), static_cast<int32_t>(d->height)};
    if (rect) {
        // The rectangle must be non-empty and lie inside the surface. For DXT3, its left and top
        // must also fall on block boundaries.
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        if (d->format == D3DFMT_DXT3 && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
        r = *rect;
    }
    HRESULT failure = D3D_OK;
    // When CheckFailure reports a failure for this operation, its HRESULT is returned before any
    // lock state changes.
    if (CheckFailure(Operation::LockSurface, &failure)) return failure;
    size_t offset;
    // With DXT3, left = 8 and top = 4 point at block row 1 and block column 2, so the offset is
    // pitch + 32.
    if (d->format == D3DFMT_DXT3)
        offset = static_cast<size_t>(r.top / 4) * d->pitch + static_cast<size_t>(r.left / 4) * 16;
    else
        offset = static_cast<size_t>(r.top) * d->pitch + static_cast<size_t>(r.left) * BytesPerPixel(d->format);
    locked->pBits = d->bits.data() + offset;
    locked->Pitch = d->pitch;
    d->locked = true;
    // A read-only lock skips BytesChanged on unlock.
    d->lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    d->lockRect = r;
    if (EventLogEnabled()) {
        Event e{EventKind::Lock};
        e.object = object;
        e.width = d->width;
        e.height = d->height;
        e.format = d->format;
        e.pool = d->pool;
        // For lock events, usage carries the lock flags.
        e.usage = flags;
        e.hasRect = rect != nullptr;
        e.rect = r;
        LogEvent(e);
    }
    return D3D_OK;
}

static HRESULT UnlockSurfaceData(SurfaceData* d, const void* object) {
    if (!d || !d->locked) return D3DERR_INVALIDCALL;
    d->locked = false;
    if (!d->lockReadOnly) {
        RECT r = d->lockRect;
        // For DXT3, BytesChanged only calls MarkChanged, so an empty rectangle is passed in place
        // of the locked one.
        if (d->format == D3DFMT_DXT3) r = RECT{0, 0, 0, 0};
        d->BytesChanged(&r);
    }
    if (EventLogEnabled()) {
        Event e{EventKind::Unlock};
        e.object = object;
        e.format = d->format;
        e.pool = d->pool;
        LogEvent(e);
    }
    return D3D_OK;
}

// ---- Resources ---------------------------------------------------------------------------

void DetachFromDevice(IDirect3DResource9* resource) {
    // A texture's level surface is taken out of the device's list when it is created, so it is
    // detached here together with its texture. Types other than these three are left alone.
    switch (resource->GetType()) {
    case D3DRTYPE_SURFACE: static_cast<Surface*>(resource)->Detach(); break;
    case D3DRTYPE_TEXTURE: {
        Texture* texture = static_cast<Texture*>(resource);
        texture->Detach();
        texture->Level()->Detach();
        break;
    }
    case D3DRTYPE_VERTEXBUFFER: static_cast<VertexBuffer*>(resource)->Detach(); break;
    default: break;
    }
}

// ---- Surfaces ----------------------------------------------------------------------------

Surface::Surface(Device* device, D3DPOOL pool, Texture* container)
    : Resource(device, D3DRTYPE_SURFACE, pool), m_data(new SurfaceData()), m_container(container) {
    if (container) {
        // A level lives and dies with its texture, which the device tracks.
        Unlist();
        m_countOwner = container;
    } else {
        // Only standalone surfaces are counted, and the destructor subtracts that count again
        // under the same condition.
        CountObject(ObjectKind::Surface, pool, 1);
    }
}

Surface::~Surface() {
    if (!m_container) CountObject(ObjectKind::Surface, m_pool, -1);
    delete m_data;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = m_data->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_data->usage;
    desc->Pool = m_data->pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = m_data->width;
    desc->Height = m_data->height;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    // A level surface reaches its device through its texture's Owner(). With no device, the
    // outputs are zeroed and the lock fails.
    Device* device = m_container ? m_container->Owner() : m_device;
    if (!device) {
        if (locked) *locked = D3DLOCKED_RECT{0, nullptr};
        return D3DERR_INVALIDCALL;
    }
    return LockSurfaceData(m_data, this, locked, rect, flags);
}

HRESULT Surface::UnlockRect() { return UnlockSurfaceData(m_data, this); }

// *texture is written even when there is no container, so it comes back null along with the
// failure; a reference is added only on success.
HRESULT Surface::GetContainer(IDirect3DTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = m_container;
    if (!m_container) return D3DERR_INVALIDCALL;
    m_container->AddRef();
    return D3D_OK;
}

// ---- Textures ------------------------------------------------------------------------------

Texture::Texture(Device* device, D3DPOOL pool)
    : Resource(device, D3DRTYPE_TEXTURE, pool), m_level(new Surface(device, pool, this)) {
    CountObject(ObjectKind::Texture, pool, 1);
}

Texture::~Texture() {
    CountObject(ObjectKind::Texture, m_pool, -1);
    delete m_level;
}

HRESULT Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
    if (level != 0) return D3DERR_INVALIDCALL;
    return m_level->GetDesc(desc);
}

// The reference taken is on the texture itself, and the returned pointer is its level-0 surface.
HRESULT Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level != 0) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = m_level;
    return D3D_OK;
}

// Level 0 is the only level; any other level zeroes the outputs and fails.
HRESULT Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (level != 0) {
        if (locked) *locked = D3DLOCKED_RECT{0, nullptr};
        return D3DERR_INVALIDCALL;
    }
    return m_level->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(uint32_t level) {
    if (level != 0) return D3DERR_INVALIDCALL;
    return m_level->UnlockRect();
}

// Dirty rectangles are accepted and ignored.
HRESULT Texture::AddDirtyRect(const RECT*) { return D3D_OK; }

// ---- Vertex buffers -------------------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* device, D3DPOOL pool, uint32_t size, uint32_t usage, uint32_t fvf)
    : Resource(device, D3DRTYPE_VERTEXBUFFER, pool), m_bytes(size, 0), m_usage(usage), m_fvf(fvf) {}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = Size();
    desc->FVF = m_fvf;
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!m_device || m_locked) return D3DERR_INVALIDCALL;
    // A size of 0 means "to the end". Comparing size with Size() - offset avoids overflow in
    // offset + size. With Size() = 64, offset 60 and size 4 pass, while offset 60 and size 8 fail.
    if (offset > Size() || (size != 0 && size > Size() - offset)) return D3DERR_INVALIDCALL;
    // Offset 64 with size 0 on that 64-byte buffer is refused, but offset 0 with size 0 on an
    // empty buffer is accepted.
    if (size == 0 && offset == Size() && offset != 0) return D3DERR_INVALIDCALL;
    HRESULT failure = D3D_OK;
    if (CheckFailure(Operation::LockVertexBuffer, &failure)) return failure;
    m_locked = true;
    *data = m_bytes.data() + offset;
    if (EventLogEnabled()) {
        Event e{EventKind::Lock};
        e.object = this;
        e.pool = m_pool;
        e.usage = flags;
        // The event records the requested size, so a size of 0 is logged as 0 and not as the
        // remaining length.
        e.count = size;
        e.index = offset;
        LogEvent(e);
    }
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    if (EventLogEnabled()) {
        Event e{EventKind::Unlock};
        e.object = this;
        e.pool = m_pool;
        LogEvent(e);
    }
    return D3D_OK;
}

// ---- Read-back hooks ---------------------------------------------------------------------------

std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface, int* width, int* height) {
    // The width and height outputs are zeroed first, so a null surface yields an empty vector and
    // 0 by 0.
    std::vector<uint32_t> out;
    if (width) *width = 0;
    if (height) *height = 0;
    if (!surface) return out;
    const SurfaceData* d = Impl(surface)->Data();
    out.resize(static_cast<size_t>(d->width) * d->height);
    // Each pixel goes through ReadArgb, so a DXT3 surface has each of its blocks decoded sixteen
    // times.
    for (uint32_t y = 0; y < d->height; ++y)
        for (uint32_t x = 0; x < d->width; ++x) out[static_cast<size_t>(y) * d->width + x] = d->ReadArgb(x, y);
    if (width) *width = static_cast<int>(d->width);
    if (height) *height = static_cast<int>(d->height);
    return out;
}

std::vector<uint32_t> ReadTexture(IDirect3DTexture9* texture, int* width, int* height) {
    // A null texture is passed on as a null surface.
    return ReadSurface(texture ? texture->Level0() : nullptr, width, height);
}

uint32_t ReadPixel(IDirect3DSurface9* surface, int x, int y) {
    // Negative coordinates read as 0 here, and ReadArgb bounds-checks the rest.
    if (!surface || x < 0 || y < 0) return 0;
    return Impl(surface)->Data()->ReadArgb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace platform::d3d9
