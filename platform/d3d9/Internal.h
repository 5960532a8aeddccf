// Private parts of the software Direct3D 9 device: the objects behind the
// interfaces, pixel stores, device state, process-wide configuration, failure
// injection and the event log.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9TestHooks.h"

namespace platform::d3d9 {

class Device;
class Surface;
class Texture;
class VertexBuffer;

// Bytes per pixel of the uncompressed formats; 0 for DXT and unknown ones.
int BytesPerPixel(D3DFORMAT format);
bool IsSupportedSurfaceFormat(D3DFORMAT format);  // what a surface may hold
bool IsRenderTargetFormat(D3DFORMAT format);

// Conversions used by clears, read-back, presenting and the sampling copies.
inline uint32_t Expand565(uint16_t p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
inline uint32_t Expand4444(uint16_t p) {
    return ((p >> 12) & 0xF) * 0x11000000u + ((p >> 8) & 0xF) * 0x110000u + ((p >> 4) & 0xF) * 0x1100u +
           (p & 0xF) * 0x11u;
}
inline uint16_t Pack565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
inline uint16_t Pack4444(uint32_t c) {
    return static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                                 ((c >> 4) & 0x000F));
}
// Decodes one 16-byte DXT3 block into 16 ARGB pixels (colour always in the
// four-colour mode).
void DecodeDxt3Block(const uint8_t* block, uint32_t out[16]);

// The pixels of one surface: the bytes a lock hands out (in the surface's own
// format and pitch) and, for formats the rasteriser cannot read directly, an
// ARGB8888 copy for sampling, rebuilt when the bytes have changed.
struct SurfaceData {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    uint32_t usage = 0;
    int32_t pitch = 0;   // bytes per row (DXT3: per row of 4x4 blocks)
    uint32_t rows = 0;   // rows of `pitch` bytes
    std::vector<uint8_t> bits;
    bool lockable = true;
    bool locked = false;
    bool lockReadOnly = false;
    RECT lockRect{0, 0, 0, 0};
    bool invalid = false;  // an old back buffer after Reset
    // ARGB8888, width * height, for R5G6B5, A4R4G4B4 and DXT3. A8R8G8B8 and
    // X8R8G8B8 are sampled from `bits` (X8 rows always carry alpha 0xFF).
    std::vector<uint32_t> argb;
    bool argbStale = true;
    // The texels with colour premultiplied by alpha, for blitting sprites
    // with source alpha / inverse source alpha; rebuilt when stale.
    std::vector<uint32_t> premultiplied;
    bool premultipliedStale = true;

    bool Init(D3DFORMAT format, uint32_t width, uint32_t height, D3DPOOL pool, uint32_t usage);
    bool Is32() const { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }
    // ARGB8888 texels, `width` per row, ready for sampling.
    const uint32_t* Texels();
    const uint32_t* PremultipliedTexels();
    // The pixels changed (lock, upload, clear, copy or drawing).
    void MarkChanged() {
        argbStale = true;
        premultipliedStale = true;
    }
    // Reads pixel (x, y) as ARGB8888.
    uint32_t ReadArgb(uint32_t x, uint32_t y) const;
    // After the bytes changed: X8 rows get alpha 0xFF, the sampling copy is stale.
    void BytesChanged(const RECT* rect);
};

// States of the two texture stages and samplers the rasteriser reads,
// resolved from the device states when they change.
struct Pipeline;

struct DeviceState {
    IDirect3D9* direct3d = nullptr;  // counted
    D3DPRESENT_PARAMETERS params{};
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    uint32_t behavior = 0;
    HWND focusWindow = nullptr;

    HRESULT level = D3D_OK;
    std::deque<HRESULT> levelScript;
    int failResets = 0;
    HRESULT failResetResult = D3DERR_INVALIDCALL;

    Surface* backBuffer = nullptr;    // counted
    Surface* renderTarget = nullptr;  // counted
    D3DVIEWPORT9 viewport{};
    bool inScene = false;

    uint32_t renderStates[D3DRS_COUNT]{};
    uint32_t stageStates[D3D9_TEXTURE_STAGES][D3DTSS_COUNT]{};
    uint32_t samplerStates[D3D9_TEXTURE_STAGES][D3DSAMP_COUNT]{};
    Texture* textures[D3D9_TEXTURE_STAGES]{};  // counted

    VertexBuffer* stream = nullptr;  // counted
    uint32_t streamOffset = 0;
    uint32_t streamStride = 0;
    uint32_t fvf = 0;

    std::vector<uint32_t> presentRows;  // an R5G6B5 back buffer converted for presenting
    std::unordered_set<IDirect3DResource9*> resources;  // live resources of the device
    DrawStats stats;

    void SetDefaultStates();
};

// ---- The objects ---------------------------------------------------------------
//
// Every interface pointer the engine holds points at one of these; Impl()
// below goes back from the interface.

// The reference count every object carries.
template <class Interface>
class Counted : public Interface {
public:
    uint32_t AddRef() override {
        if (m_countOwner) return m_countOwner->AddRef();
        return ++m_refCount;
    }
    uint32_t Release() override {
        if (m_countOwner) return m_countOwner->Release();
        if (m_refCount == 0) return 0;  // already going away
        uint32_t count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }

protected:
    Counted() = default;
    uint32_t m_refCount = 1;
    // When set, AddRef and Release act on this object's count instead (a
    // texture level shares its texture's count).
    IUnknown9* m_countOwner = nullptr;
};

// What every resource has besides its count: the device (not counted; null
// once the device is gone), which keeps a set of its live resources, the
// type and the pool.
template <class Interface>
class Resource : public Counted<Interface> {
public:
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() const override { return m_type; }
    D3DPOOL GetPool() const override { return m_pool; }

    Device* Owner() const { return m_device; }
    // The device went away first: the resource stays a valid object whose
    // calls fail.
    void Detach() { m_device = nullptr; }

protected:
    Resource(Device* device, D3DRESOURCETYPE type, D3DPOOL pool);
    ~Resource() override;
    // Takes the resource out of its device's set (a texture level and a back
    // buffer belong to their owner, not to the caller).
    void Unlist();

    Device* m_device;
    D3DRESOURCETYPE m_type;
    D3DPOOL m_pool;
};

class Surface final : public Resource<IDirect3DSurface9> {
public:
    // `container`: the texture whose level this is, or null.
    Surface(Device* device, D3DPOOL pool, Texture* container);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetContainer(IDirect3DTexture9** texture) override;

    SurfaceData* Data() { return m_data; }

private:
    friend class Texture;  // a level is deleted with its texture
    ~Surface() override;

    SurfaceData* m_data;
    Texture* m_container;  // not counted: the level shares its count
};

class Texture final : public Resource<IDirect3DTexture9> {
public:
    Texture(Device* device, D3DPOOL pool);

    uint32_t GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;
    IDirect3DSurface9* Level0() override { return m_level; }

    Surface* Level() { return m_level; }

private:
    ~Texture() override;

    Surface* m_level;  // owned
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, D3DPOOL pool, uint32_t size, uint32_t usage, uint32_t fvf);

    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock() override;

    const uint8_t* Bytes() const { return m_bytes.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    ~VertexBuffer() override;

    std::vector<uint8_t> m_bytes;
    uint32_t m_usage;
    uint32_t m_fvf;
    bool m_locked = false;
};

class Device final : public Counted<IDirect3DDevice9> {
public:
    explicit Device(IDirect3D9* direct3d);

    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void** sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offsetBytes,
                            uint32_t stride) override;
    HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** buffer, uint32_t* offsetBytes,
                            uint32_t* stride) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT GetFVF(uint32_t* fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT DrawSpriteQuad(IDirect3DTexture9* texture, const RECT* sourceRect,
                           const D3D9SpriteTransform& transform, D3DCOLOR color) override;
    HRESULT DrawTexturedQuad(IDirect3DTexture9* texture, const D3D9ScreenVertex vertices[4]) override;
    bool IsReady() const override;

    DeviceState* State() { return m_state; }

private:
    ~Device() override;

    DeviceState* m_state;
};

class Direct3D final : public Counted<IDirect3D9> {
public:
    Direct3D();

    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE deviceType, HWND focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

private:
    ~Direct3D() override;
};

// Takes a resource from a device that goes away first.
void DetachFromDevice(IDirect3DResource9* resource);

template <class Interface>
Resource<Interface>::Resource(Device* device, D3DRESOURCETYPE type, D3DPOOL pool)
    : m_device(device), m_type(type), m_pool(pool) {
    if (m_device) m_device->State()->resources.insert(this);
}

template <class Interface>
Resource<Interface>::~Resource() {
    Unlist();
}

template <class Interface>
void Resource<Interface>::Unlist() {
    if (m_device) m_device->State()->resources.erase(this);
}

template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = m_device;
    if (!m_device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    return D3D_OK;
}

// The object behind an interface pointer (null stays null).
inline Device* Impl(IDirect3DDevice9* device) { return static_cast<Device*>(device); }
inline Surface* Impl(IDirect3DSurface9* surface) { return static_cast<Surface*>(surface); }
inline Texture* Impl(IDirect3DBaseTexture9* texture) { return static_cast<Texture*>(texture); }
inline VertexBuffer* Impl(IDirect3DVertexBuffer9* buffer) { return static_cast<VertexBuffer*>(buffer); }

// ---- Process-wide configuration and recording ------------------------------

struct FormatRule {
    D3DFORMAT adapterFormat;
    D3DFORMAT format;
    uint32_t usage;
    bool supported;
};

bool CheckFailure(Operation operation, HRESULT* result);
bool FormatSupported(D3DFORMAT adapterFormat, D3DFORMAT format, uint32_t usage);
bool CreateDeviceAttemptFails(D3DDEVTYPE deviceType, uint32_t behavior);
bool StrictReset();
D3DDISPLAYMODE AdapterDisplayMode();
bool SendPresent(HWND window, const void* pixels, int width, int height, int pitchBytes, const RECT* sourceRect,
                 const RECT* destRect);

bool EventLogEnabled();
void LogEvent(const Event& event);

void CountObject(ObjectKind kind, int pool, int delta);

}  // namespace platform::d3d9
