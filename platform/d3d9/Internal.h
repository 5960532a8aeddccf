// Private parts of the software Direct3D 9 device: pixel stores, device state,
// process-wide configuration, failure injection and the event log.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9TestHooks.h"

namespace platform::d3d9 {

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

    IDirect3DSurface9* backBuffer = nullptr;    // counted
    IDirect3DSurface9* renderTarget = nullptr;  // counted
    D3DVIEWPORT9 viewport{};
    bool inScene = false;

    uint32_t renderStates[D3DRS_COUNT]{};
    uint32_t stageStates[D3D9_TEXTURE_STAGES][D3DTSS_COUNT]{};
    uint32_t samplerStates[D3D9_TEXTURE_STAGES][D3DSAMP_COUNT]{};
    IDirect3DBaseTexture9* textures[D3D9_TEXTURE_STAGES]{};  // counted

    IDirect3DVertexBuffer9* stream = nullptr;  // counted
    uint32_t streamOffset = 0;
    uint32_t streamStride = 0;
    uint32_t fvf = 0;

    std::vector<uint32_t> presentRows;  // an R5G6B5 back buffer converted for presenting
    std::unordered_set<IDirect3DResource9*> resources;  // live resources of the device
    DrawStats stats;

    void SetDefaultStates();
};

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
