// The Direct3D object and the device: configuration, creation attempts,
// defaults, resources and locks, device loss and reset, presenting, hooks.
#include <cstring>

#include "D3D9TestSupport.h"
#include "platform/win/Window.h"

using namespace d3d9test;
using namespace platform::d3d9;

namespace {

// A fixture with no device, for Direct3DCreate9 and adapter queries. Turning off
// followDisplayModel makes results independent of the host display, and TearDown requires that no
// Direct3D object or device is left alive.
class Direct3DObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetD3D9Hooks();
        AdapterConfig config;
        config.followDisplayModel = false;
        SetAdapterConfig(config);
    }
    void TearDown() override {
        ResetD3D9Hooks();
        EXPECT_EQ(LiveObjects(ObjectKind::Direct3D), 0);
        EXPECT_EQ(LiveObjects(ObjectKind::Device), 0);
    }
};

TEST_F(Direct3DObjectTest, CreationNeedsTheSdkVersionAndCanBeMadeToFail) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // The next creation fails, but the call after it succeeds, so the failure applies to one call
    // only.
    FailOperation(Operation::CreateDirect3D);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(LiveObjects(ObjectKind::Direct3D), 1);
    // Release returns the remaining count; 0 means the object is gone, which TearDown's live count
    // then confirms.
    EXPECT_EQ(d3d->Release(), 0u);
}

// Identifier, display mode and caps all come from the AdapterConfig set before Direct3DCreate9.
// Adapter 1 is refused with D3DERR_INVALIDCALL.
TEST_F(Direct3DObjectTest, AdapterIdentifierCapsAndDisplayModeComeFromTheConfiguration) {
    AdapterConfig config;
    config.followDisplayModel = false;
    config.description = "Intel 815 Chipset";
    config.displayMode = D3DDISPLAYMODE{800, 600, 75, D3DFMT_R5G6B5};
    config.caps.MaxTextureBlendStages = 3;
    config.caps.DestBlendCaps = D3DPBLENDCAPS_ONE;
    SetAdapterConfig(config);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Intel 815 Chipset");
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureBlendStages, 3u);
    EXPECT_EQ(caps.DestBlendCaps, D3DPBLENDCAPS_ONE);
    d3d->Release();
}

TEST_F(Direct3DObjectTest, AdapterModeFollowsTheDisplayModelByDefault) {
    // Resetting the hooks drops the fixture's followDisplayModel = false, so the mode comes from
    // the platform desktop. The second ResetDisplay at the end keeps the R5G6B5 desktop out of
    // later tests.
    ResetD3D9Hooks();
    platform::ResetDisplay();
    platform::SetDesktopFormat(platform::DesktopFormat::R5G6B5);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    platform::DisplayMode desktop = platform::GetDesktopMode();
    EXPECT_EQ(mode.Width, static_cast<uint32_t>(desktop.width));
    EXPECT_EQ(mode.Height, static_cast<uint32_t>(desktop.height));
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    d3d->Release();
    platform::ResetDisplay();
}

TEST_F(Direct3DObjectTest, FormatChecksAnswerFromTheTable) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    struct Case {
        D3DFORMAT adapter;
        uint32_t usage;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {D3DFMT_X8R8G8B8, 0, D3DFMT_DXT3, D3D_OK},
        {D3DFMT_R5G6B5, 0, D3DFMT_DXT1, D3D_OK},
        {D3DFMT_R5G6B5, 0, D3DFMT_DXT5, D3D_OK},
        {D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DFMT_A4R4G4B4, D3DERR_NOTAVAILABLE},
        {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DFMT_DXT3, D3DERR_NOTAVAILABLE},
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A1R5G5B5, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, c.adapter, c.usage, D3DRTYPE_TEXTURE, c.format),
                  c.expected)
            << c.format;
    // Rules: the latest wins; an adapter-specific rule leaves other displays alone.
    SetFormatSupport(D3DFMT_R5G6B5, D3DFMT_DXT3, 0, false);
    // An adapter format of D3DFMT_UNKNOWN applies the rule to every adapter format. That is why
    // A8R8G8B8 as a render target becomes unavailable on an X8R8G8B8 display, which is checked two
    // lines below.
    SetFormatSupport(D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, false);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    d3d->Release();
}

// The four attempts are tried in order, the way a caller falls back. With the first `failing`
// attempts forced to fail, the attempt at index `failing` succeeds; for example, failing = 2 fails
// both HAL hardware and HAL mixed, and HAL software succeeds. With all four failing, succeeded
// stays -1.
TEST_F(Direct3DObjectTest, EachCreationAttemptCanFailOnItsOwn) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    struct Attempt {
        D3DDEVTYPE type;
        uint32_t vp;
    } attempts[] = {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                    {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
                    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING}};
    for (int failing = 0; failing <= 4; ++failing) {
        for (int i = 0; i < failing; ++i) SetCreateDeviceFails(attempts[i].type, attempts[i].vp, true);
        IDirect3DDevice9* device = nullptr;
        int succeeded = -1;
        for (int i = 0; i < 4 && !device; ++i) {
            D3DPRESENT_PARAMETERS pp = PresentParameters(16, 16, D3DFMT_X8R8G8B8);
            if (SUCCEEDED(d3d->CreateDevice(0, attempts[i].type, FakeWindow(), attempts[i].vp, &pp, &device)))
                succeeded = i;
            else
                EXPECT_EQ(device, nullptr);
        }
        EXPECT_EQ(succeeded, failing < 4 ? failing : -1);
        if (device) {
            // The hooks report which type and vertex-processing flag the device that was actually
            // created carries.
            EXPECT_EQ(DeviceType(device), attempts[failing].type);
            EXPECT_EQ(BehaviorFlags(device), attempts[failing].vp);
            device->Release();
        }
        // All four failure flags are cleared after each round, so every round starts from a clean
        // chain.
        for (int i = 0; i < 4; ++i) SetCreateDeviceFails(attempts[i].type, attempts[i].vp, false);
    }
    d3d->Release();
}

// Three refusals leave device null: an A4R4G4B4 back buffer, a null window, and behaviour flags of
// 0 with no vertex-processing flag.
TEST_F(Direct3DObjectTest, CreateDeviceRejectsBadParameters) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp = PresentParameters(16, 16, D3DFMT_A4R4G4B4);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    pp = PresentParameters(16, 16, D3DFMT_X8R8G8B8);
    pp.hDeviceWindow = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    pp = PresentParameters(16, 16, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), 0, &pp, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    // A zero size takes the device window's client size.
    platform::WindowCreateInfo info;
    info.clientWidth = 40;
    info.clientHeight = 30;
    HWND window = platform::CreateHostWindow(info);
    ASSERT_NE(window, nullptr);
    // Width 0, height 0 and D3DFMT_UNKNOWN are written back into pp as the window's 40 x 30 client
    // size and X8R8G8B8.
    pp = PresentParameters(0, 0, D3DFMT_UNKNOWN);
    pp.hDeviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 40u);
    EXPECT_EQ(pp.BackBufferHeight, 30u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    device->Release();
    DestroyWindow(window);
    d3d->Release();
}

// ---- Device ----------------------------------------------------------------------

TEST_F(DeviceTest, StartsWithThePlatformDefaults) {
    ReplaceDevice(32, 32, D3DFMT_X8R8G8B8);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);  // undo the fixture
    // A device made through MakeDevice skips the fixture's UseVertexAlpha, so every state read
    // below is the new device's own default.
    device->Release();
    device = MakeDevice(32, 32, D3DFMT_X8R8G8B8);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(device, D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_ONE));
    EXPECT_EQ(RenderState(device, D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_ZERO));
    EXPECT_EQ(RenderState(device, D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(device, D3DRS_LIGHTING), 1u);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHAFUNC), static_cast<uint32_t>(D3DCMP_ALWAYS));
    EXPECT_EQ(RenderState(device, D3DRS_ZENABLE), static_cast<uint32_t>(D3DZB_FALSE));
    EXPECT_EQ(TextureStageState(device, 0, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(TextureStageState(device, 0, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_SELECTARG1));
    EXPECT_EQ(TextureStageState(device, 1, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_DISABLE));
    EXPECT_EQ(TextureStageState(device, 1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(SamplerState(device, 0, D3DSAMP_MAGFILTER), static_cast<uint32_t>(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(device, 0, D3DSAMP_MINFILTER), static_cast<uint32_t>(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(device, 0, D3DSAMP_ADDRESSU), static_cast<uint32_t>(D3DTADDRESS_WRAP));
    EXPECT_EQ(SamplerState(device, 0, D3DSAMP_ADDRESSV), static_cast<uint32_t>(D3DTADDRESS_WRAP));
    D3DVIEWPORT9 vp;
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 32u);
    // The value 7 only shows whether the call touches it. D3DRS_COUNT lies past the last render
    // state and sampler 8 is refused, while a null vertex shader is accepted.
    uint32_t value = 7;
    EXPECT_EQ(device->GetRenderState(D3DRS_COUNT, &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(8, D3DSAMP_MAGFILTER, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(nullptr), D3D_OK);
}

// Pitch is bytes per row. For example, 30 * 4 = 120 for A8R8G8B8, and 33 * 2 = 66 for R5G6B5. DXT3
// uses one 16-byte block per 4 pixels across, rounded up, so a width of 128 gives 32 * 16 = 512
// and a width of 6 gives 2 * 16 = 32.
TEST_F(DeviceTest, LockPitchesAreRealForEveryFormat) {
    struct Case {
        D3DFORMAT format;
        uint32_t width, height;
        int32_t pitch;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 30, 5, 120}, {D3DFMT_X8R8G8B8, 7, 3, 28},   {D3DFMT_R5G6B5, 33, 4, 66},
        {D3DFMT_A4R4G4B4, 16, 16, 32}, {D3DFMT_DXT3, 128, 128, 512}, {D3DFMT_DXT3, 6, 6, 32},
    };
    for (const Case& c : cases) {
        for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
            IDirect3DTexture9* t = nullptr;
            ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, pool, &t, nullptr), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
            EXPECT_EQ(locked.Pitch, c.pitch) << c.format;
            // A second lock before unlocking is refused, and so is a second unlock; this holds in
            // both pools.
            EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
            EXPECT_EQ(t->UnlockRect(0), D3D_OK);
            EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
            t->Release();
        }
    }
    // A rectangle lock points into the surface; DXT3 rectangles are block aligned.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    RECT r{3, 2, 5, 4};
    ASSERT_EQ(t->LockRect(0, &part, &r, 0), D3D_OK);
    // On a 16-wide A4R4G4B4 texture the pitch is 32 and each pixel is 2 bytes, so the rectangle at
    // (3, 2) starts 2 * 32 + 3 * 2 = 70 bytes in.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 32 + 3 * 2);
    t->UnlockRect(0);
    RECT outside{0, 0, 17, 8};
    // A right edge of 17 exceeds the width of 16; the refused lock also sets pBits to null.
    EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(part.pBits, nullptr);
    t->Release();
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT3, D3DPOOL_SYSTEMMEM, &t, nullptr), D3D_OK);
    RECT odd{2, 0, 8, 4}, even{4, 4, 8, 8};
    // A left edge of 2 is not on a 4-pixel block boundary, so the lock is refused.
    EXPECT_EQ(t->LockRect(0, &part, &odd, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    ASSERT_EQ(t->LockRect(0, &part, &even, 0), D3D_OK);
    // The 16-wide DXT3 surface has a pitch of 4 blocks * 16 = 64 bytes per block row. (4, 4) is
    // block row 1, block column 1, giving 64 + 16 = 80 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 64 + 16);
    t->UnlockRect(0);
    t->Release();
}

TEST_F(DeviceTest, TextureCreationChecksItsArguments) {
    IDirect3DTexture9* t = nullptr;
    // Each of these calls is refused: two levels, width 0, DXT1 in the managed pool, an A4R4G4B4
    // render target, a render target outside the default pool, and width 100000. t stays null
    // through all of them.
    EXPECT_EQ(device->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(100000, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    // Default-pool textures are filled by UpdateTexture, not locked.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Adding a pool to LiveObjects counts only textures in that pool.
    EXPECT_EQ(LiveObjects(ObjectKind::Texture, D3DPOOL_DEFAULT), 1);
    t->Release();
}

TEST_F(DeviceTest, EveryCreationAndLockCanBeMadeToFail) {
    IDirect3DTexture9* t = nullptr;
    // With these arguments the first CreateTexture still succeeds, the second returns
    // D3DERR_OUTOFVIDEOMEMORY, and the third succeeds again.
    FailOperation(Operation::CreateTexture, 1, 1, D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    t->Release();
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    // A single-argument FailOperation makes only the next call fail, with D3DERR_INVALIDCALL; the
    // repeated call then succeeds.
    FailOperation(Operation::LockSurface);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(locked.pBits, nullptr);
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    t->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    FailOperation(Operation::CreateVertexBuffer);
    // 5376 bytes is 192 vertices of 28 bytes each: four floats, a colour and two texture
    // coordinates.
    EXPECT_EQ(device->CreateVertexBuffer(5376, 0, kFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexBuffer(5376, 0, kFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    FailOperation(Operation::LockVertexBuffer);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 28, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 28, &data, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    // An offset equal to the buffer size starts past the end, so the lock is refused.
    EXPECT_EQ(vb->Lock(5376, 28, &data, 0), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DSurface9* s = nullptr;
    FailOperation(Operation::CreateOffscreenPlainSurface);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
              D3DERR_INVALIDCALL);
    FailOperation(Operation::GetBackBuffer);
    // A failed GetBackBuffer leaves the output pointer null.
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3DERR_INVALIDCALL);
    EXPECT_EQ(s, nullptr);
}

TEST_F(DeviceTest, SystemMemorySurfacesStayLockedAcrossFrames) {
    IDirect3DSurface9* shot = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &shot, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    // The read-only lock stays in place through BeginScene, Clear, EndScene and Present below; for
    // 64 pixels of X8R8G8B8 the pitch is 64 * 4 = 256.
    ASSERT_EQ(shot->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, 256);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ClearTo(0xFF102030);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The sink takes every frame, so Present succeeds on FakeWindow.
    SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Copying into a locked surface is refused; after unlocking it works.
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(bb, shot), D3DERR_INVALIDCALL);
    EXPECT_EQ(shot->UnlockRect(), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(bb, shot), D3D_OK);
    // The overlapping 32 x 32 part arrives; the rest stays as it was.
    EXPECT_EQ(ReadPixel(shot, 31, 31), 0xFF102030u);
    EXPECT_EQ(ReadPixel(shot, 40, 10), 0xFF000000u);
    IDirect3DSurface9* other = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &other, nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(bb, other), D3DERR_INVALIDCALL);  // format differs
    other->Release();
    bb->Release();
    shot->Release();
}

TEST_F(DeviceTest, UpdateTextureCopiesSystemMemoryIntoTheDefaultPool) {
    std::vector<uint32_t> pixels(64 * 64);
    // Each pixel gets a different value, so a wrong or partial copy shows up in the comparison.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xF0000000u | static_cast<uint32_t>(i * 0x010203u);
    IDirect3DTexture9* staging = MakeTexture(64, 64, D3DFMT_A4R4G4B4, pixels, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    EnableEventLog(true);
    ASSERT_EQ(device->UpdateTexture(staging, target), D3D_OK);
    EXPECT_EQ(ReadTexture(target), ReadTexture(staging));
    // Exactly one UpdateTexture event is logged, with the destination as object and the source as
    // other.
    auto uploads = GetEvents(EventKind::UpdateTexture);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].object, target);
    EXPECT_EQ(uploads[0].other, staging);
    // Wrong direction, size or format.
    EXPECT_EQ(device->UpdateTexture(target, staging), D3DERR_INVALIDCALL);
    IDirect3DTexture9* small = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &small, nullptr), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(staging, small), D3DERR_INVALIDCALL);
    FailOperation(Operation::UpdateTexture);
    EXPECT_EQ(device->UpdateTexture(staging, target), D3DERR_INVALIDCALL);
    small->Release();
    target->Release();
    staging->Release();
}

TEST_F(DeviceTest, ReferenceCountsAndLevelsShareTheTexturesCount) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    // The level holds a reference on its texture, so releasing the test's reference leaves 1 and
    // the texture alive.
    EXPECT_EQ(t->Release(), 1u);  // the level keeps it alive
    EXPECT_EQ(LiveObjects(ObjectKind::Texture), 1);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice and GetContainer each add a reference to what they return, which is why each
    // result is released right after.
    ASSERT_EQ(level->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    IDirect3DTexture9* container = nullptr;
    ASSERT_EQ(level->GetContainer(&container), D3D_OK);
    EXPECT_EQ(container, t);
    container->Release();
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);  // the device holds one
    EXPECT_EQ(BoundTexture(device, 0), t);
    // After the level goes, the device's binding is the only reference left; unbinding drops it to
    // zero.
    EXPECT_EQ(level->Release(), 1u);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(LiveObjects(ObjectKind::Texture), 0);
}

TEST_F(DeviceTest, ResourcesOutliveTheirDeviceSafely) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    device->SetTexture(0, t);
    // The bound texture does not keep the device alive. device is set to null so TearDown does not
    // release it a second time.
    device->Release();
    device = nullptr;
    EXPECT_EQ(LiveObjects(ObjectKind::Device), 0);
    D3DLOCKED_RECT locked;
    // Without its device the texture refuses to lock, and GetDevice on the texture and on its
    // level both fail, leaving owner null.
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DDevice9* owner = nullptr;
    EXPECT_EQ(t->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->Level0()->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(DeviceTest, CooperativeLevelAndResetFollowTheScript) {
    IDirect3DSurface9* oldBack = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &oldBack), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    int presents = 0;
    SetPresentSink([&](HWND, const void*, int, int, int, const RECT*, const RECT*) {
        ++presents;
        return true;
    });
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Each explicit TestCooperativeLevel call takes the next scripted result, and the last one
    // repeats. Clear, Present and Reset in between do not take entries: the calls return LOST,
    // LOST, NOTRESET, then NOTRESET again.
    ScriptCooperativeLevel(device, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // While lost: nothing is drawn or presented; Reset cannot work yet.
    ClearTo(0xFFFFFFFF);
    // The white clear made while the device is lost is dropped, so the pixel keeps the initial
    // black.
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(presents, 0);
    D3DPRESENT_PARAMETERS pp = PresentParameters(device);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);  // stays
    // Only the next Reset fails with D3DERR_INVALIDCALL, and the device stays not reset. The Reset
    // after it, with a new width of 48, succeeds.
    FailResets(device, 1);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(GetCooperativeLevel(device), D3DERR_DEVICENOTRESET);
    pp.BackBufferWidth = 48;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Defaults restored, new back buffer of the new size, old one invalid.
    EXPECT_EQ(RenderState(device, D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(SamplerState(device, 0, D3DSAMP_MAGFILTER), static_cast<uint32_t>(D3DTEXF_POINT));
    EXPECT_NE(CurrentBackBuffer(device), oldBack);
    EXPECT_EQ(CurrentRenderTarget(device), CurrentBackBuffer(device));
    EXPECT_EQ(CurrentViewport(device).Width, 48u);
    D3DLOCKED_RECT locked;
    // The old back buffer can neither be locked nor made the render target, but the test's
    // reference must still be released.
    EXPECT_EQ(oldBack->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, oldBack), D3DERR_INVALIDCALL);
    oldBack->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Only the Present after the reset reaches the sink; the one made while lost did not count.
    EXPECT_EQ(presents, 1);
}

TEST_F(DeviceTest, StrictResetRefusesLiveDefaultPoolResources) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = PresentParameters(device);
    // By default Reset ignores the live default-pool texture. Strict mode refuses until that
    // texture is released, and the managed texture never blocks. TearDown's hook reset clears
    // strict mode for later tests.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);  // lenient by default
    SetStrictReset(true);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    t->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);  // managed textures survive a reset
    managed->Release();
}

TEST_F(DeviceTest, PresentSendsTheBackBufferAndKeepsIt) {
    ClearTo(0xFF336699);
    RECT clearRect{0, 0, 0, 0};
    D3DRECT one{2, 3, 5, 7};
    // D3DRECT right and bottom are exclusive, so x 2..4 and y 3..6 turn red, while (5, 3) keeps
    // the first clear colour.
    ASSERT_EQ(device->Clear(1, &one, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> got;
    HWND target = nullptr;
    RECT source{}, dest{};
    // Rows are read at the given pitch, and the unused X8 byte is forced to 0xFF before comparing
    // with ReadSurface.
    SetPresentSink([&](HWND w, const void* pixels, int width, int height, int pitch, const RECT* s, const RECT* d) {
        target = w;
        got.clear();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                got.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + y * pitch)[x] |
                              0xFF000000u);
        source = *s;
        if (d) dest = *d;
        return true;
    });
    RECT src{0, 0, 16, 16}, dst{0, 0, 32, 32};
    ASSERT_EQ(device->Present(&src, &dst, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(target, FakeWindow());
    EXPECT_EQ(got, ReadSurface(CurrentBackBuffer(device)));
    EXPECT_EQ(source.right, 16);
    EXPECT_EQ(dest.right, 32);
    EXPECT_EQ(Pixel(2, 3), 0xFFFF0000u);  // swap effect copy: still there
    EXPECT_EQ(Pixel(5, 3), 0xFF336699u);
    HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x6000));
    // A window passed as Present's third argument is the one the sink receives.
    ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
    EXPECT_EQ(target, other);
    (void)clearRect;

    // An R5G6B5 back buffer goes out as 32-bit pixels.
    ReplaceDevice(8, 8, D3DFMT_R5G6B5);
    // The sink installed above is still in place. 8 x 8 gives 64 pixels, and full-scale R5G6B5
    // white comes out as 0xFFFFFFFF.
    ClearTo(0xFFFFFFFF);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(got.size(), 64u);
    EXPECT_EQ(got[0], 0xFFFFFFFFu);
}

TEST_F(DeviceTest, PresentReachesARealHeadlessWindow) {
    platform::WindowCreateInfo info;
    info.clientWidth = 32;
    info.clientHeight = 32;
    HWND window = platform::CreateHostWindow(info);
    ASSERT_NE(window, nullptr);
    device->Release();
    D3DPRESENT_PARAMETERS pp = PresentParameters(32, 32, D3DFMT_X8R8G8B8);
    pp.hDeviceWindow = window;
    // Clearing the pointer before CreateDevice means a failed creation leaves TearDown nothing to
    // release twice.
    device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ClearTo(0xFF204060);
    D3DRECT r{4, 4, 8, 8};
    device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    platform::PresentedImage image;
    // With a real host window, the presented pixels can be fetched back by window, and they must
    // equal the back buffer.
    ASSERT_TRUE(platform::GetPresentedImage(window, &image));
    EXPECT_EQ(image.pixels, ReadSurface(CurrentBackBuffer(device)));
    DestroyWindow(window);
}

TEST_F(DeviceTest, EventLogRecordsWhatHappened) {
    EnableEventLog(true);
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    ClearTo(0x80FF0000);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
    device->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<EventKind> kinds;
    for (const Event& e : GetEvents()) kinds.push_back(e.kind);
    // Only calls made after logging was enabled appear, in call order. GetSurfaceLevel and
    // SetPresentSink add no events, and DrawQuad's DrawPrimitiveUP is logged as a DrawPrimitive of
    // 2 triangles.
    std::vector<EventKind> expected = {EventKind::CreateTexture, EventKind::SetRenderTarget, EventKind::Clear,
                                       EventKind::DrawPrimitive, EventKind::Present};
    EXPECT_EQ(kinds, expected);
    auto created = GetEvents(EventKind::CreateTexture);
    EXPECT_EQ(created[0].usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(created[0].format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(GetEvents(EventKind::Clear)[0].color, 0x80FF0000u);
    EXPECT_EQ(GetEvents(EventKind::DrawPrimitive)[0].count, 2u);
    ClearEvents();
    EnableEventLog(false);
    ClearTo(0);
    // After ClearEvents, with logging off, the Clear adds nothing.
    EXPECT_TRUE(GetEvents().empty());
    // Render-target texture reads back with its alpha.
    EXPECT_EQ(ReadPixel(surface, 10, 10), 0u);
    device->SetRenderTarget(0, CurrentBackBuffer(device));
    surface->Release();
    rt->Release();
}

TEST_F(DeviceTest, DrawPrimitiveReadsTheBoundStream) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 28, 0, kFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    D3D9ScreenVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    // Corners from -0.5 to 7.5 cover pixels 0 to 7 exactly, so (8, 8) stays black.
    v[0] = {-0.5f, -0.5f, 0.5f, 1, 0xFF00FF00u, 0, 0};
    v[1] = {7.5f, -0.5f, 0.5f, 1, 0xFF00FF00u, 1, 0};
    v[2] = {-0.5f, 7.5f, 0.5f, 1, 0xFF00FF00u, 0, 1};
    v[3] = {7.5f, 7.5f, 0.5f, 1, 0xFF00FF00u, 1, 1};
    vb->Unlock();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // no stream yet
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 28), D3D_OK);
    ASSERT_EQ(device->SetFVF(kFvf), D3D_OK);
    uint32_t fvf = 0;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, kFvf);
    // A strip of 3 triangles needs 5 vertices but the buffer holds 4; a line list is refused as
    // well.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3), D3DERR_INVALIDCALL);  // past the end
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(7, 7), 0xFF00FF00u);
    EXPECT_EQ(Pixel(8, 8), 0xFF000000u);
    // The stream binding keeps a reference, so the buffer is freed only when stream 0 is unbound.
    vb->Release();  // the device still holds it
    EXPECT_EQ(LiveObjects(ObjectKind::VertexBuffer), 1);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(LiveObjects(ObjectKind::VertexBuffer), 0);
}

}  // namespace
