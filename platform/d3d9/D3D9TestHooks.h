// Test hooks of the software Direct3D 9 device: configuration of the adapter
// (description, caps, format table, display mode, texture memory), failure
// injection for every creation and lock, cooperative-level and reset scripts,
// read-back of any surface or texture as ARGB8888, state queries, an event log
// and live-object counts.
//
// Configuration and failure injection are process-wide; ResetD3D9Hooks brings
// everything back to the defaults (tests call it in SetUp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/D3D9.h"

namespace platform::d3d9 {

// ---- Configuration --------------------------------------------------------------

struct AdapterConfig {
    std::string description = "Software Direct3D 9 Rasteriser";
    std::string driver = "d3d9soft.so";
    std::string deviceName = "\\\\.\\DISPLAY1";
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    // Answered by GetAvailableTextureMem.
    uint32_t availableTextureMemory = 256u * 1024u * 1024u;
    // Caps answered by GetDeviceCaps (device type and adapter filled in).
    D3DCAPS9 caps = DefaultCaps();
    // When set, GetAdapterDisplayMode answers the display model's desktop
    // (platform/win/Window.h); otherwise `displayMode`.
    bool followDisplayModel = true;
    D3DDISPLAYMODE displayMode{1024, 768, 60, D3DFMT_X8R8G8B8};

    static D3DCAPS9 DefaultCaps();
};

void SetAdapterConfig(const AdapterConfig& config);
AdapterConfig GetAdapterConfig();

// The format table behind CheckDeviceFormat. Rules are looked up most recent
// first; D3DFMT_UNKNOWN as `adapterFormat` matches every display format.
// `usage` is 0 (plain texture / surface) or D3DUSAGE_RENDERTARGET.
// Defaults: textures in A8R8G8B8, X8R8G8B8, R5G6B5, A4R4G4B4, DXT1, DXT3,
// DXT5; render-target textures in A8R8G8B8, X8R8G8B8, R5G6B5.
void SetFormatSupport(D3DFORMAT adapterFormat, D3DFORMAT format, uint32_t usage, bool supported);

// Makes the CreateDevice attempt with this device type and vertex-processing
// flag (D3DCREATE_*_VERTEXPROCESSING) fail with D3DERR_NOTAVAILABLE.
void SetCreateDeviceFails(D3DDEVTYPE deviceType, uint32_t vertexProcessing, bool fails);

// When set, Reset fails with D3DERR_INVALIDCALL while default-pool resources
// (textures, surfaces, vertex buffers other than the back buffer) are alive,
// as the platform does. Off by default.
void SetStrictReset(bool strict);

// Where Present sends the picture: 32-bit X8R8G8B8 rows. The default sends it
// to platform::PresentImage (the window's presenter).
using PresentSink = std::function<bool(HWND window, const void* pixels, int width, int height, int pitchBytes,
                                       const RECT* sourceRect, const RECT* destRect)>;
void SetPresentSink(PresentSink sink);

// Everything above, the failure injections, the event log and its switch back
// to the defaults. Live objects are not touched.
void ResetD3D9Hooks();

// ---- Failure injection ------------------------------------------------------------

enum class Operation {
    CreateDirect3D,   // Direct3DCreate9 answers null
    CreateDevice,     // every CreateDevice attempt
    CreateTexture,
    CreateVertexBuffer,
    CreateOffscreenPlainSurface,
    LockSurface,      // LockRect of textures and surfaces
    LockVertexBuffer,
    GetBackBuffer,
    UpdateTexture,
    GetRenderTargetData,
    SetRenderTarget,
    Reset,
    Present,
    BeginScene,
    DrawPrimitive,    // DrawPrimitive, DrawPrimitiveUP and the sprite entries
    Clear,
};

// After `skip` more calls of `operation` succeed, the next `count` calls fail
// with `result` (for Direct3DCreate9: answer null).
void FailOperation(Operation operation, int skip = 0, int count = 1, HRESULT result = D3DERR_INVALIDCALL);
void ClearFailures();

// ---- Cooperative level -----------------------------------------------------------

// Sets the level: D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
void SetCooperativeLevel(IDirect3DDevice9* device, HRESULT level);
HRESULT GetCooperativeLevel(IDirect3DDevice9* device);
// TestCooperativeLevel moves through these levels, one per call (each also
// becomes the device's level); afterwards it keeps the last one.
void ScriptCooperativeLevel(IDirect3DDevice9* device, std::vector<HRESULT> levels);
// The next `count` Reset calls of this device fail with `result` (the level
// stays "not reset").
void FailResets(IDirect3DDevice9* device, int count, HRESULT result = D3DERR_INVALIDCALL);

// ---- Read-back and queries --------------------------------------------------------

// The pixels of any surface (back buffer, texture level, off-screen) as
// ARGB8888, row-major, whatever its format and pool; X8 and R5G6B5 read alpha
// 0xFF, A4R4G4B4 expands n to n * 17, DXT3 is decoded. Empty on a null
// surface.
std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface, int* width = nullptr, int* height = nullptr);
std::vector<uint32_t> ReadTexture(IDirect3DTexture9* texture, int* width = nullptr, int* height = nullptr);
uint32_t ReadPixel(IDirect3DSurface9* surface, int x, int y);  // 0 outside

// Current device state without taking references.
IDirect3DBaseTexture9* BoundTexture(IDirect3DDevice9* device, uint32_t stage);
IDirect3DSurface9* CurrentRenderTarget(IDirect3DDevice9* device);
IDirect3DSurface9* CurrentBackBuffer(IDirect3DDevice9* device);
D3DVIEWPORT9 CurrentViewport(IDirect3DDevice9* device);
uint32_t RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state);
uint32_t TextureStageState(IDirect3DDevice9* device, uint32_t stage, D3DTEXTURESTAGESTATETYPE type);
uint32_t SamplerState(IDirect3DDevice9* device, uint32_t sampler, D3DSAMPLERSTATETYPE type);
D3DPRESENT_PARAMETERS PresentParameters(IDirect3DDevice9* device);
uint32_t CurrentFVF(IDirect3DDevice9* device);
bool InScene(IDirect3DDevice9* device);
// Behaviour flags and device type the device was created with.
uint32_t BehaviorFlags(IDirect3DDevice9* device);
D3DDEVTYPE DeviceType(IDirect3DDevice9* device);

// Counters of what the rasteriser did, per device.
// The rasteriser's inner loops: SSE2 (four pixels at a time) or AVX2 (eight).
// Both draw the same pixels. The default is the best the processor has;
// the environment variable ENGINE_CPU=sse2 or ENGINE_CPU=avx2, read once at
// start-up, chooses one (avx2 only where the processor has it).
enum class RasterPath { Sse2, Avx2 };
RasterPath GetRasterPath();
bool HasAvx2();
// Switches the path for draws from now on (process-wide); false, and nothing
// changed, for AVX2 on a processor without it.
bool SetRasterPath(RasterPath path);

struct DrawStats {
    uint64_t triangles = 0;     // triangles set up (after clipping away empties)
    uint64_t spriteBlits = 0;   // sprite quads drawn by the unscaled blit path
    uint64_t spriteQuads = 0;   // sprite quads drawn as triangles
    uint64_t pixels = 0;        // pixels written
};
DrawStats GetDrawStats(IDirect3DDevice9* device);

// ---- Event log ---------------------------------------------------------------------

enum class EventKind {
    CreateDevice,
    Reset,
    CreateTexture,
    CreateOffscreenPlainSurface,
    CreateVertexBuffer,
    Lock,            // object: surface or vertex buffer
    Unlock,
    UpdateTexture,   // object: destination, other: source
    GetRenderTargetData,
    Clear,
    SetRenderTarget,  // object: surface (null allowed for index > 0)
    SetTexture,
    DrawPrimitive,   // DrawPrimitive and DrawPrimitiveUP
    DrawSprite,      // DrawSpriteQuad and DrawTexturedQuad
    Present,
};

struct Event {
    EventKind kind;
    const void* object = nullptr;
    const void* other = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    uint32_t usage = 0;            // usage, lock flags, clear flags
    uint32_t index = 0;            // stage, render-target index
    D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
    uint32_t count = 0;            // primitives
    D3DCOLOR color = 0;
    bool hasRect = false;
    RECT rect{0, 0, 0, 0};         // lock, clear (first), sprite source, present source
    RECT rect2{0, 0, 0, 0};        // present destination
    HWND window = nullptr;         // present target
    HRESULT result = D3D_OK;
};

// The log is off by default (it grows without bound while on).
void EnableEventLog(bool enable);
std::vector<Event> GetEvents();
std::vector<Event> GetEvents(EventKind kind);
void ClearEvents();

// ---- Live objects ------------------------------------------------------------------

enum class ObjectKind { Direct3D, Device, Texture, Surface, VertexBuffer };
// Objects alive now; `pool` -1 counts all pools. Surface counts stand-alone
// surfaces (back buffers, off-screen surfaces), not texture levels.
int LiveObjects(ObjectKind kind, int pool = -1);

}  // namespace platform::d3d9
