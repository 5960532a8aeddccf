// The software Direct3D 9 device: the Direct3D object, the device, textures,
// surfaces and vertex buffers, with the call names, constants and methods the
// engine's graphics code is written against. Everything runs on the CPU.
//
// What is there:
//   - formats A8R8G8B8, X8R8G8B8, R5G6B5, A4R4G4B4 and DXT3 for textures and
//     surfaces (DXT1 and DXT5 only answer format checks); render targets in
//     A8R8G8B8, X8R8G8B8 and R5G6B5;
//   - pools default, managed and system memory; one mip level;
//   - screen-space vertices (XYZRHW | DIFFUSE [| TEX1]) drawn as triangle
//     lists, strips and fans: pixel centres on whole coordinates, top-left
//     fill rule, clipping to the viewport, no culling, Gouraud colour, affine
//     texture coordinates;
//   - two texture stages (disable, select argument 1 or 2, modulate; arguments
//     texture, current, diffuse); a stage reading an unbound texture reads
//     opaque white;
//   - point and bilinear filtering (texel centres at (i + 0.5) / size), wrap
//     and clamp addressing per axis;
//   - blending with the add operation and the factors zero, one, source
//     colour, inverse source colour, source alpha and inverse source alpha
//     (saturating); alpha test; dithering on R5G6B5 targets only.
// Sampling expands a 4-bit channel n to n * 17 and 5/6-bit channels by bit
// replication; X8R8G8B8 and R5G6B5 sample alpha 1.
//
// Objects are reference counted: AddRef / Release, the last Release destroys.
// A texture's level surface shares the texture's count. A resource keeps a
// plain pointer to its device; when the device goes away first, its resources
// stay valid objects whose calls answer D3DERR_INVALIDCALL.
//
// Test hooks (read-back, logs, failure injection, configuration) are in
// D3D9TestHooks.h. Not thread-safe: one device is used from one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/PlatformTypes.h"

// ---- Results ----------------------------------------------------------------

typedef int32_t HRESULT;

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);

constexpr uint32_t D3D_SDK_VERSION = 32;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// ---- Enumerations -------------------------------------------------------------

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_DXT1 = 0x31545844u,  // four characters 'D','X','T','1'
    D3DFMT_DXT3 = 0x33545844u,
    D3DFMT_DXT5 = 0x35545844u,
};

enum D3DPOOL : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Render states. Any value below D3DRS_COUNT may be set and read back; the
// ones listed here are the ones the rasteriser acts on or that have a
// documented default.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORVERTEX = 141,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
    D3DRS_COUNT = 210,
};

enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
    D3DTSS_COUNT = 33,
};

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
};

// Texture argument sources.
constexpr uint32_t D3DTA_DIFFUSE = 0x00000000u;
constexpr uint32_t D3DTA_CURRENT = 0x00000001u;
constexpr uint32_t D3DTA_TEXTURE = 0x00000002u;
constexpr uint32_t D3DTA_TFACTOR = 0x00000003u;
constexpr uint32_t D3DTA_SPECULAR = 0x00000004u;
constexpr uint32_t D3DTA_TEMP = 0x00000005u;
constexpr uint32_t D3DTA_SELECTMASK = 0x0000000Fu;

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_COUNT = 14,
};

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Number of texture stages (and samplers) the device keeps state for; the
// rasteriser combines stages 0 and 1.
constexpr uint32_t D3D9_TEXTURE_STAGES = 8;

// Flexible vertex format bits.
constexpr uint32_t D3DFVF_XYZ = 0x002u;
constexpr uint32_t D3DFVF_XYZRHW = 0x004u;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040u;
constexpr uint32_t D3DFVF_SPECULAR = 0x080u;
constexpr uint32_t D3DFVF_TEX1 = 0x100u;

// Resource usage.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x00000001u;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x00000002u;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x00000008u;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x00000200u;

// Lock flags.
constexpr uint32_t D3DLOCK_READONLY = 0x00000010u;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x00000800u;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x00001000u;
constexpr uint32_t D3DLOCK_DISCARD = 0x00002000u;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1u;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2u;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4u;

// Device creation behaviour.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x00000002u;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x00000004u;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020u;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040u;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080u;

// Presentation.
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001u;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x00000000u;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x00000001u;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Capability bits (D3DCAPS9 fields).
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x00000100u;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x00000200u;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x01000000u;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000u;
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x00000001u;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x00000002u;
constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x00000004u;
constexpr uint32_t D3DPBLENDCAPS_INVSRCCOLOR = 0x00000008u;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x00000010u;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x00000020u;
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x00000001u;
constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x00000004u;
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x00000001u;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x00000002u;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x00000004u;
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x00000008u;
constexpr uint32_t D3DPCMPCAPS_ALWAYS = 0x00000080u;
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x00000001u;

// ---- Records ----------------------------------------------------------------

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

// The 14 presentation parameters of a device.
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// The capability fields the engine reads (others are not kept).
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t FVFCaps;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DVIEWPORT9 {
    uint32_t X;
    uint32_t Y;
    uint32_t Width;
    uint32_t Height;
    float MinZ;
    float MaxZ;
};

struct D3DRECT {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

// 4 x 4 matrix, row-major; row vectors are multiplied from the left.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// One screen-space vertex of the engine: XYZRHW | DIFFUSE | TEX1, 28 bytes.
struct D3D9ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(D3D9ScreenVertex) == 28, "screen vertex is 28 bytes");

// The 2-D part of a sprite transform: local point (s, t), in texels from the
// source rectangle's top-left corner, goes to screen point
// (s * m11 + t * m21 + dx, s * m12 + t * m22 + dy). A screen point (x, y) is
// the top-left corner of pixel (x, y), so the identity with a whole-number
// (dx, dy) puts texel (i, j) exactly on pixel (dx + i, dy + j).
struct D3D9SpriteTransform {
    float m11, m12;
    float m21, m22;
    float dx, dy;
};

// ---- Objects ------------------------------------------------------------------
//
// The objects are interfaces; the software device implements each of them
// once, in namespace platform::d3d9.

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DVertexShader9;  // only null is ever set

// Common base: the reference count.
struct IUnknown9 {
    IUnknown9(const IUnknown9&) = delete;
    IUnknown9& operator=(const IUnknown9&) = delete;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;  // answers the new count; 0 destroyed the object

protected:
    IUnknown9() = default;
    virtual ~IUnknown9() = default;
};

struct IDirect3D9 : IUnknown9 {
    virtual uint32_t GetAdapterCount() = 0;  // 1
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    // Answers D3D_OK when `checkFormat` with `usage` (0 or
    // D3DUSAGE_RENDERTARGET) and resource type is usable on a display in
    // `adapterFormat`, D3DERR_NOTAVAILABLE otherwise.
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    // Creates a device whose back buffer is `params`' size and format
    // (X8R8G8B8 or R5G6B5; D3DFMT_UNKNOWN takes the adapter format; a zero size
    // takes the device window's client size when windowed). `params` may be
    // updated with the values chosen, as the platform does.
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE deviceType, HWND focusWindow, uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

namespace platform {
// Null when `sdkVersion` is not D3D_SDK_VERSION or creation is made to fail.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);
}  // namespace platform

// The engine's code calls it by its short name.
using platform::Direct3DCreate9;

struct IDirect3DResource9 : IUnknown9 {
    // Adds a reference to the device; null (and D3DERR_INVALIDCALL) once the
    // device is gone.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() const = 0;
    virtual D3DPOOL GetPool() const = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Locks the whole surface (rect null) or a rectangle (DXT3: on whole 4x4
    // blocks). Pitch is the bytes from one row to the next (for DXT3, one row
    // of 4x4 blocks). A surface may be locked once at a time; system-memory
    // surfaces may stay locked across frames.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    // The texture that owns this surface (with a reference), or
    // D3DERR_INVALIDCALL for a stand-alone surface.
    virtual HRESULT GetContainer(IDirect3DTexture9** texture) = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual uint32_t GetLevelCount() = 0;  // 1
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    // The level's surface with a reference (released like any object; it
    // keeps the texture alive).
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

    // The level's surface, without a reference.
    virtual IDirect3DSurface9* Level0() = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
    // Locks `size` bytes at `offset` (size 0: to the end).
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// Cooperative level of a device: ready (D3D_OK), lost (D3DERR_DEVICELOST:
// nothing can be done until it becomes "not reset"), not reset
// (D3DERR_DEVICENOTRESET: Reset brings it back). While not ready, draws and
// clears succeed and do nothing, Present answers D3DERR_DEVICELOST.
struct IDirect3DDevice9 : IUnknown9 {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    // Restores every state to its default, replaces the back buffer (the old
    // back-buffer surface no longer belongs to the device: its calls fail),
    // makes the new one render target 0 with a full viewport, and unbinds all
    // textures and streams. Fails with D3DERR_DEVICELOST while lost.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    // Shows the back buffer's source rectangle (null: whole) in the
    // destination rectangle (null: whole client area) of a window (null: the
    // device window). The back buffer is left intact (swap effect copy).
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;

    // Levels 0 and 1 mean one level; more are refused.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void** sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void** sharedHandle) = 0;
    // Copies a system-memory texture into a default-pool texture of the same
    // size and format.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) = 0;
    // Copies the part of a render target (back buffer or render-target
    // texture level) that overlaps `destination` into it, at the same
    // coordinates; both must have the same format. `destination` is a
    // system-memory surface.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;

    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;  // resets the viewport to it
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Fills the rectangles (or the whole viewport) of the render target,
    // clipped to the viewport. Only D3DCLEAR_TARGET has an effect.
    virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) = 0;
    // The device keeps a reference to bound textures.
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) = 0;

    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offsetBytes,
                                    uint32_t stride) = 0;
    virtual HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** buffer, uint32_t* offsetBytes,
                                    uint32_t* stride) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT GetFVF(uint32_t* fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;  // only null is accepted
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;

    // Draws from stream 0 with the current FVF (XYZRHW | DIFFUSE, optionally
    // TEX1). Triangle lists, strips and fans; other types are refused.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;

    // ---- Entries for the sprite object --------------------------------------
    // Draws the texels of `sourceRect` of `texture` (null: the whole texture)
    // as one quad mapped by `transform`, with texture coordinates relative to
    // the texture's size and every vertex in `color`. The texture is used as
    // the stage-0 texture for this draw only (the stage-0 binding is left as
    // it was); every other state is the device's current state. Does nothing
    // (D3D_OK) while the device is not ready. An identity transform with a
    // whole-number translation copies texels to pixels exactly (a blit).
    virtual HRESULT DrawSpriteQuad(IDirect3DTexture9* texture, const RECT* sourceRect,
                                   const D3D9SpriteTransform& transform, D3DCOLOR color) = 0;
    // Draws two triangles (v0 v1 v2, v2 v1 v3: a strip of four) with `texture`
    // as the stage-0 texture for this draw only.
    virtual HRESULT DrawTexturedQuad(IDirect3DTexture9* texture, const D3D9ScreenVertex vertices[4]) = 0;
    virtual bool IsReady() const = 0;  // cooperative level is D3D_OK
};
