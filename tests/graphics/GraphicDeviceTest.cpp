/*
 * Drives the graphics object against the scripted software Direct3D 9 layer and the fake window
 * and display platform, and checks device creation and its fallbacks, resource failures, loss,
 * reset and re-creation, the frame timer, frame counting and the measured rate, callbacks from
 * OnFrameEnd, window styles and display mode changes. Each test creates the device itself, mostly
 * through CreateWindowed, after SetUp has reset every hook, installed the FakeHost with a
 * temporary client folder and opened a 1024 x 768 window. TearDown destroys the graphics object
 * first and then expects no live Direct3D object or sprite, so any test may leave a device open.
 * Failure hooks are global, so table tests reset them before each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/Ini.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "resource/StreamManager.h"
#include "testing/FakeHost.h"
#include "testing/TempDir.h"
#include "texture/PoolConfig.h"

namespace {

namespace d3d9 = platform::d3d9;
// Budget and memory expectations are written in these units; for example 38 * MiB is 39845888
// bytes.
constexpr uint32_t MiB = 1u << 20;

// Each test gets a fresh graphics object with no device, a visible framed window and a host that
// records every callback by name.
class GraphicDeviceTest : public ::testing::Test {
protected:
    // Hooks are cleared before anything is created, so a failure or script left by another test
    // cannot reach this one's device.
    void SetUp() override {
        d3d9::ResetD3D9Hooks();
        platform::d3dx::ResetD3DXHooks();
        platform::ResetDisplay();
        // A modest desktop keeps the back buffer (the full-screen client size) small.
        SetDesktop(32, 1280, 1024, platform::DesktopFormat::X8R8G8B8);
        // With no handler and no echo, boxes are only recorded and get the default answer, which
        // UnsupportedResolutionOffersTheWindowedMode reads as No.
        platform::SetMessageBoxEcho(false);
        platform::SetMessageBoxHandler(nullptr);
        platform::ClearRecordedMessageBoxes();
        // The class remembers the first desktop it sees across objects, as
        // ChangeDisplayModeSetsAndRestores shows; forgetting it lets each test's SetDesktop count.
        CGraphicD3D::ForgetDesktop();
        // The launcher ini that UnsupportedResolutionOffersTheWindowedMode writes lives under this
        // folder, and SetHost routes the graphics object's callbacks to this FakeHost.
        host.clientFolder = temp.path();
        SetHost(&host);
        // The client size equals the CreateWindowed size, so a framed window already has the size
        // it should end with.
        platform::WindowCreateInfo info;
        info.x = 40;
        info.y = 30;
        info.clientWidth = 1024;
        info.clientHeight = 768;
        window = platform::CreateHostWindow(info);
        ASSERT_NE(window, nullptr);
        graphic = std::make_unique<CGraphicD3D>();
    }

    // The graphics object goes first so that its device, textures and sprite are freed while the
    // window still exists. The tick hook is cleared here because timer tests install lambdas that
    // capture locals of the test body by reference.
    void TearDown() override {
        graphic.reset();
        DestroyWindow(window);
        SetHost(nullptr);
        platform::SetTickCountHook(nullptr);
        platform::SetMessageBoxHandler(nullptr);
        platform::ResetDisplay();
        d3d9::ResetD3D9Hooks();
        platform::d3dx::ResetD3DXHooks();
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Texture), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Surface), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::VertexBuffer), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Direct3D), 0);
        EXPECT_EQ(platform::d3dx::LiveSprites(), 0);
    }

    // Every desktop set here runs at 60 Hz; tests that need another rate build a DisplayConfig
    // themselves.
    static void SetDesktop(int bits, int width, int height, platform::DesktopFormat format) {
        platform::DisplayConfig config;
        config.desktop = {bits, width, height, 60};
        config.format = format;
        platform::SetDisplayConfig(config);
    }

    // The fourth argument is the screen mode: 0 here, 1 changes the display mode and 2 asks for
    // exclusive full screen, as the display tests below show.
    int CreateWindowed() { return graphic->Create(window, 1024, 768, 0, 1, false); }

    // The host's device and frame callbacks, in order (its answers left out).
    std::vector<std::string> Callbacks() const {
        // rfind(…, 0) == 0 is a prefix test, so only callback names such as OnDeviceLost survive
        // and queries the host answered are dropped.
        std::vector<std::string> names;
        for (const std::string& name : host.CallNames()) {
            if (name.rfind("On", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // One drawn frame: due, open, cleared, presented.
    void RunFrame(D3DCOLOR colour) {
        // The frame must be due before BeginFrame opens it, and Clear only acts inside an open
        // frame, so these four steps run in this order.
        graphic->SetFrameDue(1);
        graphic->BeginFrame();
        graphic->Clear(colour);
        graphic->EndFrame(nullptr);
    }

    TempDir temp;
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
};

// With no device every getter answers zero or null and the frame slots do nothing; the defaults
// are 50 fps, which is a 20 ms interval.
TEST_F(GraphicDeviceTest, AnswersBeforeAnyDevice) {
    EXPECT_EQ(graphic->GetWidth(), 0);
    EXPECT_EQ(graphic->GetHeight(), 0);
    EXPECT_EQ(graphic->GetDevice(), nullptr);
    EXPECT_EQ(graphic->GetDirect3D(), nullptr);
    EXPECT_EQ(graphic->GetSprite(), nullptr);
    EXPECT_EQ(graphic->GetRenderTexture(), nullptr);
    EXPECT_EQ(graphic->CheckDevice(), 0);
    EXPECT_EQ(graphic->IsFrameSkipped(), 1);
    EXPECT_FALSE(graphic->CanBlendAdditive());
    EXPECT_FALSE(graphic->CanRenderToTexture());
    EXPECT_EQ(graphic->GetFrameCounter(), 1u);
    EXPECT_EQ(graphic->GetFrameInterval(), 20);
    EXPECT_EQ(graphic->GetFps(), 50);
    // The rate is clamped into an interval of 1..1000 ms: 0 fps gives 1000 ms and 5000 fps, 0.2
    // ms, gives 1 ms.
    graphic->SetFps(0);
    EXPECT_EQ(graphic->GetFrameInterval(), 1000);
    graphic->SetFps(5000);
    EXPECT_EQ(graphic->GetFrameInterval(), 1);
    // An interval of 0 reports 1 fps rather than dividing by zero.
    graphic->SetFrameInterval(0);
    EXPECT_EQ(graphic->GetFps(), 1);
    // The interval itself is clamped to 0..1000: -4 becomes 0 and 5000 becomes 1000.
    graphic->SetFrameInterval(-4);
    EXPECT_EQ(graphic->GetFrameInterval(), 0);
    graphic->SetFrameInterval(5000);
    EXPECT_EQ(graphic->GetFrameInterval(), 1000);
    // Wide screen means wider than 800: 801 is wide and 800 is not.
    graphic->SetWidth(801);
    EXPECT_TRUE(graphic->IsWideScreen());
    graphic->SetWidth(800);
    EXPECT_FALSE(graphic->IsWideScreen());
    // Nothing to draw on: the frame slots do nothing.
    graphic->SetFrameDue(1);
    graphic->BeginFrame();
    graphic->Clear(0xFFFFFFFF);
    graphic->EndFrame(nullptr);
}

TEST_F(GraphicDeviceTest, CreatesOnAnX8R8G8B8Desktop) {
    SetDesktop(32, 1920, 1080, platform::DesktopFormat::X8R8G8B8);
    // The log is turned on before Create so that the clear made during creation is recorded and
    // can be checked below.
    d3d9::EnableEventLog(true);
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(d3d9::DeviceType(device), D3DDEVTYPE_HAL);
    EXPECT_EQ(d3d9::BehaviorFlags(device) & D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_HARDWARE_VERTEXPROCESSING);

    // The back buffer takes the desktop's full-screen client area from the system metrics, not the
    // 1024 x 768 game size; the modest desktop from SetUp keeps it small.
    const D3DPRESENT_PARAMETERS& pp = *graphic->GetPresentParameters();
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferWidth, static_cast<uint32_t>(GetSystemMetrics(SM_CXFULLSCREEN)));
    EXPECT_EQ(pp.BackBufferHeight, static_cast<uint32_t>(GetSystemMetrics(SM_CYFULLSCREEN)));
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(pp.hDeviceWindow, window);
    EXPECT_EQ(pp.Windowed, 1);
    EXPECT_EQ(pp.EnableAutoDepthStencil, 0);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    // A 32-bit desktop presents at the default interval; CreatesOnAnR5G6B5Desktop expects
    // immediate presentation on a 16-bit desktop.
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);

    // Render states and stages.
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_LIGHTING), 0u);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_NONE));
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_ALPHAFUNC), static_cast<uint32_t>(D3DCMP_GREATER));
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_ALPHAREF), 170u);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_DITHERENABLE), 0u);
    EXPECT_EQ(d3d9::TextureStageState(device, 0, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(d3d9::TextureStageState(device, 0, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(d3d9::TextureStageState(device, 1, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_SELECTARG1));
    EXPECT_EQ(d3d9::TextureStageState(device, 1, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_DISABLE));

    // Resources.
    EXPECT_NE(graphic->GetSprite(), nullptr);
    // 256 texels, all opaque white.
    std::vector<uint32_t> white = d3d9::ReadTexture(graphic->GetWhiteTexture());
    ASSERT_EQ(white.size(), 256u);
    EXPECT_TRUE(std::all_of(white.begin(), white.end(), [](uint32_t p) { return p == 0xFFFFFFFFu; }));
    D3DSURFACE_DESC desc{};
    ASSERT_NE(graphic->GetScreenshotSurface(), nullptr);
    graphic->GetScreenshotSurface()->GetDesc(&desc);
    // The screenshot surface has the desktop's 1920 x 1080 size and format and lives in system
    // memory.
    EXPECT_EQ(desc.Width, 1920u);
    EXPECT_EQ(desc.Height, 1080u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_NE(graphic->GetScreenshotBuffer(), nullptr);
    ASSERT_NE(graphic->GetRenderTextureA(), nullptr);
    // Render texture A is 256 wide in the desktop format; the main render texture is 512 wide in
    // A8R8G8B8 and serves as a render target.
    graphic->GetRenderTextureA()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    ASSERT_NE(graphic->GetRenderTexture(), nullptr);
    graphic->GetRenderTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_NE(graphic->GetRenderSurface(), nullptr);
    EXPECT_NE(graphic->GetMaskTexture(), nullptr);
    ASSERT_NE(graphic->GetTileTexture(), nullptr);  // two blend stages only
    graphic->GetTileTexture()->GetLevelDesc(0, &desc);
    // DXT3 is usable here; BudgetAndPoolsFollowTheAdapter shows the tile texture falling back to
    // A4R4G4B4 when it is not.
    EXPECT_EQ(desc.Format, D3DFMT_DXT3);
    EXPECT_TRUE(graphic->CanRenderToTexture());
    EXPECT_TRUE(graphic->CanBlendAdditive());
    for (int i = 0; i < CGraphicD3D::kEffectTargets; ++i) EXPECT_NE(graphic->GetEffectTarget(i), nullptr) << i;
    for (int i = 0; i < CGraphicD3D::kVertexBuffers; ++i) {
        ASSERT_NE(graphic->GetVertexBuffer(i), nullptr);
        D3DVERTEXBUFFER_DESC vb{};
        graphic->GetVertexBuffer(i)->GetDesc(&vb);
        // Each vertex buffer is 5376 bytes in the default pool, so the buffers are among the
        // resources rebuilt after a reset.
        EXPECT_EQ(vb.Size, 5376u);
        EXPECT_EQ(vb.Pool, D3DPOOL_DEFAULT);
    }
    EXPECT_EQ(graphic->GetUnitSourceRect().left, 3);
    EXPECT_EQ(graphic->GetUnitSourceRect().bottom, 4);

    // One staging texture per size class, in the class's format.
    EXPECT_TRUE(graphic->IsDxt3Usable());
    // Every size class of every pool family gets a system-memory staging texture of its width,
    // height and format, and points at the graphics object's frame counter source.
    const sPoolFamily_t* families = GetPoolFamilies();
    for (int f = 0; f < kPoolFamilies; ++f) {
        for (int i = 0; i < families[f].count; ++i) {
            const sPoolClass_t& record = families[f].classes[i];
            ASSERT_NE(record.staging, nullptr) << families[f].name << " " << i;
            record.staging->GetLevelDesc(0, &desc);
            EXPECT_EQ(static_cast<int32_t>(desc.Width), record.width);
            EXPECT_EQ(static_cast<int32_t>(desc.Height), record.height);
            EXPECT_EQ(static_cast<int32_t>(desc.Format), record.format);
            EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
            EXPECT_EQ(record.frameSource, graphic->GetFrameCounterSource());
        }
    }
    // At the default 256 MiB of texture memory the first s_TexPool class holds 300 entries and the
    // budget is 38 MiB; at 32 MiB these become 150 and 19 MiB.
    EXPECT_EQ(s_TexPool[0].format, kPoolFormatDXT3);
    EXPECT_EQ(s_TexPool[0].capacity, 300);  // 256 MiB available: large device
    EXPECT_EQ(s_TextureMemory.budget, static_cast<int32_t>(38 * MiB));

    // Ready, the window framed to the game size, the back buffer cleared.
    EXPECT_EQ(graphic->IsFrameSkipped(), 0);
    EXPECT_EQ(graphic->IsActive(), 1);
    EXPECT_EQ(graphic->CheckDevice(), 1);
    // Creation also frames the window: overlapped style with a client area of exactly the game
    // size.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    // The last clear made during creation is black.
    auto clears = d3d9::GetEvents(d3d9::EventKind::Clear);
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.back().color, 0u);
    EXPECT_TRUE(platform::GetRecordedMessageBoxes().empty());

    // Releasing with false frees the device, the screenshot buffer and the staging textures, sets
    // the memory in use to zero and sends the host one OnDeviceReleased; ReleaseDevice(true) also
    // restores the desktop.
    graphic->ReleaseDevice(false);
    EXPECT_EQ(graphic->GetDevice(), nullptr);
    EXPECT_EQ(graphic->GetScreenshotBuffer(), nullptr);
    EXPECT_EQ(s_TexPool[0].staging, nullptr);
    EXPECT_EQ(s_TextureMemory.inUse, 0);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceReleased"}));
    EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Texture), 0);
    EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 0);
}

// On a 16-bit desktop the back buffer, the screenshot surface and render texture A all take
// R5G6B5, presentation is immediate and dithering is on.
TEST_F(GraphicDeviceTest, CreatesOnAnR5G6B5Desktop) {
    SetDesktop(16, 1280, 1024, platform::DesktopFormat::R5G6B5);
    host.subFolderMode = true;
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    const D3DPRESENT_PARAMETERS& pp = *graphic->GetPresentParameters();
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_DITHERENABLE), 1u);
    D3DSURFACE_DESC desc{};
    graphic->GetScreenshotSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    graphic->GetRenderTextureA()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
}

// Mode 2 asks Direct3D for full screen (Windowed 0) and changes neither the window style nor the
// display mode. It asks for 65 Hz when the 800 x 600 desktop is smaller than the game and for 60
// Hz when it is not.
TEST_F(GraphicDeviceTest, ExclusiveModeKeepsTheWindowAndAsksForARefreshRate) {
    SetDesktop(32, 800, 600, platform::DesktopFormat::X8R8G8B8);
    const uint32_t styleBefore = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
    ASSERT_EQ(graphic->Create(window, 1024, 768, 2, 1, true), 1);
    const D3DPRESENT_PARAMETERS& pp = *graphic->GetPresentParameters();
    EXPECT_EQ(pp.Windowed, 0);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 65u);  // the desktop is smaller than the game
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), styleBefore);
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());
    graphic->ReleaseDevice(false);

    SetDesktop(32, 1280, 1024, platform::DesktopFormat::X8R8G8B8);
    // Without forgetting, the remembered 800 x 600 desktop would still decide the rate.
    CGraphicD3D::ForgetDesktop();
    ASSERT_EQ(graphic->Create(window, 1024, 768, 2, 1, true), 1);
    EXPECT_EQ(graphic->GetPresentParameters()->FullScreen_RefreshRateInHz, 60u);
}

TEST_F(GraphicDeviceTest, SizeFromTheClientRectangleWithoutAGivenSize) {
    // A fifth argument of 0 ignores the 640 x 480 asked for and takes the window's 1024 x 768
    // client size.
    ASSERT_EQ(graphic->Create(window, 640, 480, 0, 0, true), 1);
    EXPECT_EQ(graphic->GetWidth(), 1024);
    EXPECT_EQ(graphic->GetHeight(), 768);
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());
}

// One row: the attempts made to fail, and the device type and vertex processing expected to
// succeed next.
struct FallbackCase {
    std::vector<std::pair<D3DDEVTYPE, uint32_t>> failing;
    D3DDEVTYPE expectedType;
    uint32_t expectedProcessing;  // 0: creation fails
};

// Creation tries HAL with hardware, then mixed, then software vertex processing, and finally the
// reference device with software processing. Each row fails a longer prefix of that list, and when
// all four fail Create returns 0 with no device.
TEST_F(GraphicDeviceTest, DeviceCreationFallbacks) {
    const std::pair<D3DDEVTYPE, uint32_t> hw{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING};
    const std::pair<D3DDEVTYPE, uint32_t> mixed{D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING};
    const std::pair<D3DDEVTYPE, uint32_t> sw{D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    const std::pair<D3DDEVTYPE, uint32_t> ref{D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    const FallbackCase cases[] = {
        {{hw}, D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
        {{hw, mixed}, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {{hw, mixed, sw}, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {{hw, mixed, sw, ref}, D3DDEVTYPE_HAL, 0},
    };
    for (const FallbackCase& c : cases) {
        // The failure flags stay set until reset, so each row starts from none.
        d3d9::ResetD3D9Hooks();
        for (auto [type, processing] : c.failing) d3d9::SetCreateDeviceFails(type, processing, true);
        const int created = CreateWindowed();
        if (c.expectedProcessing == 0) {
            EXPECT_EQ(created, 0);
            EXPECT_EQ(graphic->GetDevice(), nullptr);
        } else {
            ASSERT_EQ(created, 1) << c.failing.size();
            EXPECT_EQ(d3d9::DeviceType(graphic->GetDevice()), c.expectedType);
            EXPECT_EQ(d3d9::BehaviorFlags(graphic->GetDevice()) & c.expectedProcessing, c.expectedProcessing);
            // The parameters of every attempt are the stored ones.
            EXPECT_EQ(graphic->GetPresentParameters()->SwapEffect, D3DSWAPEFFECT_COPY);
        }
        // Released after every row, failed or not, so the next Create starts clean and TearDown
        // finds no device.
        graphic->ReleaseDevice(false);
    }
    EXPECT_TRUE(platform::GetRecordedMessageBoxes().empty());
}

// skip is the zero-based index of the call of that operation that fails; expected is what Create
// returns.
struct ResourceFailure {
    const char* name;
    d3d9::Operation operation;
    int skip;
    int expected;
    const char* box;  // message box text, or null
};

// Required resources make Create answer 0 without a box. The mask, tile, render and effect
// textures are optional and leave it at 1. A failed staging texture answers 0 with a box that
// names the pool. With the order above, skip 7 is the third effect target, 10 the first of
// s_OldPool, 21 + 10 the last of s_TexPool and 32 + 6 the last of s_FontPool.
TEST_F(GraphicDeviceTest, FailingResources) {
    // CreateTexture order: white, mask, tile, render textures A and B, five
    // effect targets, then the staging textures of s_OldPool (11),
    // s_TexPool (11) and s_FontPool (7).
    const ResourceFailure cases[] = {
        {"Direct3D object", d3d9::Operation::CreateDirect3D, 0, 0, nullptr},
        {"white texture", d3d9::Operation::CreateTexture, 0, 0, nullptr},
        {"white texture lock", d3d9::Operation::LockSurface, 0, 0, nullptr},
        {"screenshot surface", d3d9::Operation::CreateOffscreenPlainSurface, 0, 0, nullptr},
        {"mask texture", d3d9::Operation::CreateTexture, 1, 1, nullptr},
        {"tile texture", d3d9::Operation::CreateTexture, 2, 1, nullptr},
        {"render texture A", d3d9::Operation::CreateTexture, 3, 1, nullptr},
        {"render texture B", d3d9::Operation::CreateTexture, 4, 1, nullptr},
        {"effect target", d3d9::Operation::CreateTexture, 7, 1, nullptr},
        {"first vertex buffer", d3d9::Operation::CreateVertexBuffer, 0, 0, nullptr},
        {"last vertex buffer", d3d9::Operation::CreateVertexBuffer, 3, 0, nullptr},
        {"back buffer", d3d9::Operation::GetBackBuffer, 0, 0, nullptr},
        {"s_OldPool staging", d3d9::Operation::CreateTexture, 10, 0, "CreateTexture s_OldPool D3DPOOL_SYSTEMMEM"},
        {"s_TexPool staging", d3d9::Operation::CreateTexture, 21 + 10, 0,
         "CreateTexture s_TexPool D3DPOOL_SYSTEMMEM"},
        {"s_FontPool staging", d3d9::Operation::CreateTexture, 32 + 6, 0,
         "CreateTexture s_FontPool D3DPOOL_SYSTEMMEM"},
    };
    for (const ResourceFailure& c : cases) {
        d3d9::ResetD3D9Hooks();
        platform::ClearRecordedMessageBoxes();
        d3d9::FailOperation(c.operation, c.skip);
        EXPECT_EQ(CreateWindowed(), c.expected) << c.name;
        auto boxes = platform::GetRecordedMessageBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, "");
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
        }
        // Readiness follows the result: a Create that answered 0 leaves every frame skipped.
        EXPECT_EQ(graphic->IsFrameSkipped(), c.expected ? 0 : 1) << c.name;
        graphic->ReleaseDevice(false);
    }

    d3d9::ResetD3D9Hooks();
    // A sprite that cannot be created also fails Create.
    platform::d3dx::FailCreateSprite();
    EXPECT_EQ(CreateWindowed(), 0);
    graphic->ReleaseDevice(false);
}

// An optional texture that fails stays null and Create still succeeds. Losing render texture A
// also leaves its surface null, while the main render texture is still made.
TEST_F(GraphicDeviceTest, OptionalResourcesStayNullWhenTheyFail) {
    d3d9::FailOperation(d3d9::Operation::CreateTexture, 1);  // mask
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_EQ(graphic->GetMaskTexture(), nullptr);
    graphic->ReleaseDevice(false);

    d3d9::ResetD3D9Hooks();
    d3d9::FailOperation(d3d9::Operation::CreateTexture, 3);  // render texture A
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_EQ(graphic->GetRenderTextureA(), nullptr);
    EXPECT_EQ(graphic->GetRenderSurfaceA(), nullptr);
    EXPECT_NE(graphic->GetRenderTexture(), nullptr);
    graphic->ReleaseDevice(false);

    // Three blend stages: no tile texture. No A8R8G8B8 render targets: no effect targets.
    d3d9::ResetD3D9Hooks();
    // With three blend stages the tile texture is not made. With no A8R8G8B8 render targets,
    // render-to-texture is off and all effect targets stay null.
    d3d9::AdapterConfig config;
    config.caps.MaxTextureBlendStages = 3;
    d3d9::SetAdapterConfig(config);
    d3d9::SetFormatSupport(D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, false);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_TRUE(graphic->HasThreeBlendStages());
    EXPECT_EQ(graphic->GetTileTexture(), nullptr);
    EXPECT_FALSE(graphic->CanRenderToTexture());
    for (int i = 0; i < CGraphicD3D::kEffectTargets; ++i) EXPECT_EQ(graphic->GetEffectTarget(i), nullptr);
}

// The adapter reports 32 MiB and no DXT3, which gives a 19 MiB budget, a pool capacity of 150 and
// A4R4G4B4 for the first s_TexPool class and for the tile texture.
TEST_F(GraphicDeviceTest, BudgetAndPoolsFollowTheAdapter) {
    d3d9::AdapterConfig config;
    config.description = "Intel(R) 82815 Graphics Controller";
    config.availableTextureMemory = 32 * MiB;
    d3d9::SetAdapterConfig(config);
    d3d9::SetFormatSupport(D3DFMT_UNKNOWN, D3DFMT_DXT3, 0, false);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_EQ(graphic->GetAvailableTextureMemory(), 32 * MiB);
    EXPECT_EQ(s_TextureMemory.budget, static_cast<int32_t>(19 * MiB));
    EXPECT_FALSE(graphic->IsDxt3Usable());
    EXPECT_EQ(s_TexPool[0].capacity, 150);
    EXPECT_EQ(s_TexPool[0].format, kPoolFormatA4R4G4B4);
    D3DSURFACE_DESC desc{};
    graphic->GetTileTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    graphic->ReleaseDevice(false);

    config.description = "Intel 830M";
    // 8 MiB is too little for any budget, and the result is clamped at 0.
    config.availableTextureMemory = 8 * MiB;
    d3d9::SetAdapterConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_EQ(s_TextureMemory.budget, 0);  // no wrap to a huge budget
}

// The scripted answers are taken one per CheckDevice call. DEVICELOST answers 0, skips frames and
// tells the host OnDeviceLost. DEVICENOTRESET resets the same device, sends OnDeviceReset and
// answers 1. The final D3D_OK keeps it ready.
TEST_F(GraphicDeviceTest, LossThenResetThenReady) {
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    host.ClearCalls();
    d3d9::ScriptCooperativeLevel(device, {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK});

    EXPECT_EQ(graphic->CheckDevice(), 0);
    EXPECT_EQ(graphic->IsFrameSkipped(), 1);
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(graphic->GetDevice(), device);  // reset, not re-created
    EXPECT_EQ(graphic->IsFrameSkipped(), 0);
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceLost", "OnDeviceReset"}));
    // Resources are back; the staging textures were kept.
    EXPECT_NE(graphic->GetRenderTextureA(), nullptr);
    EXPECT_NE(graphic->GetVertexBuffer(3), nullptr);
    EXPECT_NE(graphic->GetBackBufferSurface(), nullptr);
    // After the reset the stored back buffer surface is the one the device now hands out.
    EXPECT_EQ(d3d9::CurrentBackBuffer(device), graphic->GetBackBufferSurface());
    // Staging textures live in system memory, so a reset leaves them in place and only the
    // default-pool resources are rebuilt.
    EXPECT_NE(s_OldPool[0].staging, nullptr);
    EXPECT_EQ(d3d9::RenderState(device, D3DRS_ALPHAREF), 170u);
    // The sprite is out of its lost state again after the reset.
    EXPECT_FALSE(graphic->GetSprite()->IsLost());
}

TEST_F(GraphicDeviceTest, ResetUnderStrictRulesReleasesDefaultPoolResourcesFirst) {
    // Under strict rules a reset succeeds only when the default-pool resources are gone. Getting
    // the same device and a single OnDeviceReset shows they were released before the reset and the
    // code did not fall back to re-creation.
    d3d9::SetStrictReset(true);
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    host.ClearCalls();
    d3d9::ScriptCooperativeLevel(device, {D3DERR_DEVICENOTRESET, D3D_OK});
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(graphic->GetDevice(), device);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceReset"}));
}

// A failed reset falls back to a full re-creation: the host hears OnDeviceReleased, then
// OnDeviceRecreated, and only one device is alive afterwards.
TEST_F(GraphicDeviceTest, ResetFailureRecreatesTheDevice) {
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    host.ClearCalls();
    d3d9::ScriptCooperativeLevel(device, {D3DERR_DEVICENOTRESET});
    d3d9::FailResets(device, 1);
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceReleased", "OnDeviceRecreated"}));
    EXPECT_EQ(graphic->IsFrameSkipped(), 0);
    EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 1);
    EXPECT_EQ(graphic->CheckDevice(), 1);
}

// The reset itself works, but rebuilding the third vertex buffer (skip 2) fails. The device is
// then re-created, so all three callbacks arrive in order and every vertex buffer exists at the
// end.
TEST_F(GraphicDeviceTest, ResourcesThatFailAfterAResetRecreateTheDevice) {
    ASSERT_EQ(CreateWindowed(), 1);
    host.ClearCalls();
    d3d9::ScriptCooperativeLevel(graphic->GetDevice(), {D3DERR_DEVICENOTRESET});
    d3d9::FailOperation(d3d9::Operation::CreateVertexBuffer, 2);
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceReset", "OnDeviceReleased", "OnDeviceRecreated"}));
    for (int i = 0; i < CGraphicD3D::kVertexBuffers; ++i) EXPECT_NE(graphic->GetVertexBuffer(i), nullptr);
    EXPECT_EQ(graphic->IsFrameSkipped(), 0);
}

TEST_F(GraphicDeviceTest, AHalfCreatedDeviceIsNeverReady) {
    // Skip 12 is the third staging texture of s_OldPool. Create answers 0 but keeps the device,
    // and CheckDevice still refuses to call it ready.
    d3d9::FailOperation(d3d9::Operation::CreateTexture, 12);  // a staging texture
    ASSERT_EQ(CreateWindowed(), 0);
    ASSERT_NE(graphic->GetDevice(), nullptr);
    EXPECT_EQ(graphic->CheckDevice(), 0);
    EXPECT_EQ(graphic->IsFrameSkipped(), 1);
}

TEST_F(GraphicDeviceTest, OnlyTheSuccessAnswerMeansReady) {
    // An answer that is neither D3D_OK nor one of the lost states leaves the device not ready but
    // sends no callback; the next D3D_OK makes it ready.
    ASSERT_EQ(CreateWindowed(), 1);
    d3d9::ScriptCooperativeLevel(graphic->GetDevice(), {D3DERR_DRIVERINTERNALERROR, D3D_OK});
    host.ClearCalls();
    EXPECT_EQ(graphic->CheckDevice(), 0);
    EXPECT_EQ(graphic->IsFrameSkipped(), 1);
    EXPECT_TRUE(Callbacks().empty());
    EXPECT_EQ(graphic->CheckDevice(), 1);
    EXPECT_EQ(graphic->IsFrameSkipped(), 0);
}

// Asking for the current size is a no-op that keeps the device and sends no callback. A new size
// re-creates the device, with one OnDeviceReleased, and resizes the client area.
TEST_F(GraphicDeviceTest, ChangeSizeAndRecreate) {
    ASSERT_EQ(CreateWindowed(), 1);
    IDirect3DDevice9* device = graphic->GetDevice();
    host.ClearCalls();
    EXPECT_EQ(graphic->ChangeSize(1024, 768), 1);
    EXPECT_EQ(graphic->GetDevice(), device);
    EXPECT_TRUE(Callbacks().empty());

    EXPECT_EQ(graphic->ChangeSize(800, 600), 1);
    EXPECT_EQ(graphic->GetWidth(), 800);
    EXPECT_EQ(graphic->GetHeight(), 600);
    EXPECT_EQ(host.Calls("OnDeviceReleased").size(), 1u);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);

    host.ClearCalls();
    // RecreateDevice keeps the 800 x 600 size and, unlike a failed reset, sends only
    // OnDeviceReleased.
    EXPECT_EQ(graphic->RecreateDevice(), 1);
    EXPECT_EQ(graphic->GetWidth(), 800);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnDeviceReleased"}));
    EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 1);

    // A second Create without a release replaces the device.
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 1);
    EXPECT_EQ(platform::d3dx::LiveSprites(), 1);
}

// dueBefore is the due flag before the update, result is what UpdateFrameTimer returns, dueAfter
// is the due flag afterwards and nextAfter is the new next frame tick.
struct TimerCase {
    int interval;
    int32_t lateness;  // now - next frame tick
    int dueBefore;
    bool subFolder;
    int result;
    int dueAfter;
    int32_t nextAfter;  // relative to the old next frame tick; kNow: the clock
};
// This sentinel lies far above any real offset in the table, which reaches at most 1000.
constexpr int32_t kNow = 0x7FFFFFFF;

// Intervals of 0 and 1 do no pacing and leave the next tick alone. At 20 ms, being 10 ms early
// refuses the frame, and being 5 ms early refuses it only if the last frame was drawn; otherwise
// the frame runs and the next tick moves on by one interval. From 20 ms late the frame runs but is
// not drawn. Past 2000 ms late the next tick jumps to the clock, and sub-folder mode then draws.
TEST_F(GraphicDeviceTest, FrameTimerTable) {
    const TimerCase cases[] = {
        {1, 500, 0, false, 1, 1, 0},        // no pacing
        {0, -500, 0, false, 1, 1, 0},
        {20, -10, 0, false, 0, 1, 0},       // too early
        {20, -5, 1, false, 0, 1, 0},        // early, and the last frame was drawn
        {20, -5, 0, false, 1, 1, 20},       // early, the last frame was skipped
        {20, -9, 0, false, 1, 1, 20},
        {20, 0, 0, false, 1, 1, 20},        // on time
        {20, 19, 1, false, 1, 1, 20},
        {20, 20, 1, false, 1, 0, 20},       // a frame late: run, do not draw
        {20, 2000, 1, false, 1, 0, 20},
        {20, 2001, 1, false, 1, 0, kNow},   // a stall: resynchronise
        {20, 2001, 1, true, 1, 1, kNow},    // sub-folder mode draws after a stall
        {1000, 999, 0, false, 1, 1, 1000},
    };
    uint32_t now = 0;
    platform::SetTickCountHook([&] { return now; });
    // Next frame ticks on both sides of the 32-bit wrap.
    for (uint32_t base : {0u, 0xFFFFFFF0u, 0x7FFFFFF8u}) {
        for (const TimerCase& c : cases) {
            CGraphicD3D timer;
            // Stalls move the next frame tick to the clock; walk it to 'base'.
            while (timer.GetNextFrameTime() != base) {
                const int32_t distance = static_cast<int32_t>(base - timer.GetNextFrameTime());
                now = distance > 2000 ? base : timer.GetNextFrameTime() + 0x40000000u;
                timer.UpdateFrameTimer();
            }
            timer.SetFrameInterval(c.interval);
            host.subFolderMode = c.subFolder;
            timer.SetFrameDue(c.dueBefore);
            // The signed lateness wraps through the cast, so -500 puts the clock 500 ticks before
            // base.
            now = base + static_cast<uint32_t>(c.lateness);
            const std::string label = std::to_string(c.interval) + "/" + std::to_string(c.lateness) + " at " +
                                      std::to_string(base);
            EXPECT_EQ(timer.UpdateFrameTimer(), c.result) << label;
            EXPECT_EQ(timer.IsFrameDue(), c.dueAfter != 0) << label;
            const uint32_t expectedNext = c.nextAfter == kNow ? now : base + static_cast<uint32_t>(c.nextAfter);
            EXPECT_EQ(timer.GetNextFrameTime(), expectedNext) << label;
        }
    }
}

// Readiness shows the result: 5 ms early after a skipped frame draws, 20 ms late skips, 3 ms late
// draws and a 2500 ms stall skips outside sub-folder mode.
TEST_F(GraphicDeviceTest, FrameTimerDueFlagTable) {
    // frame due after the update, read through the drawing state of a device.
    ASSERT_EQ(CreateWindowed(), 1);
    uint32_t now = 0;
    platform::SetTickCountHook([&] { return now; });
    graphic->SetFrameInterval(20);
    struct Step {
        int32_t lateness;
        int dueBefore;
        int expectedSkipped;
    } steps[] = {{-5, 0, 0}, {20, 1, 1}, {3, 1, 0}, {2500, 1, 1}};
    for (const Step& step : steps) {
        // Each step is measured from the next tick left by the step before it.
        now = graphic->GetNextFrameTime() + static_cast<uint32_t>(step.lateness);
        graphic->SetFrameDue(step.dueBefore);
        graphic->UpdateFrameTimer();
        EXPECT_EQ(graphic->IsFrameSkipped(), step.expectedSkipped) << step.lateness;
    }
}

// In sub-folder mode with intervals of 1, 5 and 7, the table opens frames at counters 4, 8, 12 and
// 40 and not at 3, 7, 9 or 10. Intervals of 0 and 20, and normal mode, open regardless.
TEST_F(GraphicDeviceTest, BeginFrameThrottleInSubFolderMode) {
    ASSERT_EQ(CreateWindowed(), 1);
    struct Case {
        bool subFolder;
        int interval;
        uint32_t counter;
        bool open;
    } cases[] = {
        {true, 5, 8, true},  {true, 5, 9, false},   {true, 5, 10, false}, {true, 5, 12, true},
        {true, 7, 3, false}, {true, 7, 4, true},    {true, 0, 3, true},   {true, 20, 3, true},
        {false, 5, 9, true}, {true, 1, 7, false},   {true, 1, 40, true},
    };
    for (const Case& c : cases) {
        host.subFolderMode = c.subFolder;
        graphic->SetFrameInterval(c.interval);
        graphic->SetFrameCounter(c.counter);
        graphic->SetFrameDue(1);
        graphic->BeginFrame();
        EXPECT_EQ(graphic->IsFrameOpen(), c.open) << c.interval << " at frame " << c.counter;
        EXPECT_EQ(graphic->IsDrawing(), c.open);
        // Each case closes its frame so the next BeginFrame starts from a closed one.
        graphic->EndFrame(nullptr);
    }
}

TEST_F(GraphicDeviceTest, FramesClearPresentAndCount) {
    d3d9::EnableEventLog(true);
    ASSERT_EQ(CreateWindowed(), 1);
    uint32_t now = 5000;
    platform::SetTickCountHook([&] { return now; });
    // With the frame-end callback on, each presented frame sends OnFrameEnd once and adds one to
    // the counter.
    graphic->SetFrameEndCallback(true);
    EXPECT_TRUE(graphic->GetFrameEndCallback());
    host.ClearCalls();
    const uint32_t counter = graphic->GetFrameCounter();
    RunFrame(0xFF336699);
    EXPECT_EQ(Callbacks(), (std::vector<std::string>{"OnFrameEnd"}));
    EXPECT_EQ(graphic->GetFrameCounter(), counter + 1);
    platform::PresentedImage image;
    // The presented image is the whole 1024 x 768 back buffer in the clear colour, and the present
    // rectangle is the game size.
    ASSERT_TRUE(platform::GetPresentedImage(window, &image));
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 768);
    EXPECT_EQ(image.pixels[0], 0xFF336699u);
    EXPECT_EQ(image.pixels[1024 * 768 - 1], 0xFF336699u);
    auto presents = d3d9::GetEvents(d3d9::EventKind::Present);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].rect.right, 1024);
    EXPECT_EQ(presents[0].rect.bottom, 768);

    // Between frames Clear does nothing.
    graphic->Clear(0xFF000000);
    EXPECT_EQ(d3d9::GetEvents(d3d9::EventKind::Clear).back().color, 0xFF336699u);

    // Presenting into another window does not count the frame.
    platform::WindowCreateInfo info;
    // A window with default create info; presenting into it leaves the counter alone.
    HWND other = platform::CreateHostWindow(info);
    graphic->SetFrameDue(1);
    graphic->BeginFrame();
    graphic->EndFrame(other);
    EXPECT_EQ(graphic->GetFrameCounter(), counter + 1);
    DestroyWindow(other);

    // A frame that is not due is still counted, except in sub-folder mode.
    graphic->SetFrameDue(0);
    graphic->EndFrame(nullptr);
    EXPECT_EQ(graphic->GetFrameCounter(), counter + 2);
    host.subFolderMode = true;
    graphic->EndFrame(nullptr);
    EXPECT_EQ(graphic->GetFrameCounter(), counter + 2);
    host.subFolderMode = false;

    // Measured frame rate: the first second began with the frame at 5000;
    // with the frames at 5040 .. 5960 it holds 25.
    for (int i = 0; i < 24; ++i) {
        now += 40;
        RunFrame(0xFF000000);
    }
    EXPECT_EQ(graphic->GetMeasuredFps(), 0);
    now += 40;  // 6000: a full second
    RunFrame(0xFF000000);
    EXPECT_EQ(graphic->GetMeasuredFps(), 25);
    // The sum takes the finished second's 25 only on the frame after it was measured.
    EXPECT_EQ(graphic->GetFpsSum(), 0);
    RunFrame(0xFF000000);
    EXPECT_EQ(graphic->GetFpsSum(), 25);
}

// A host that calls back from OnFrameEnd. It may draw into the frame; its
// BeginFrame and EndFrame there do nothing and its screenshot request is
// refused; a device it releases, recreates or resets there takes the frame
// with it. OnFrameEnd runs once per frame and never inside itself.
TEST_F(GraphicDeviceTest, AHostCallingBackFromOnFrameEndIsNeverEnteredAgain) {
    // Draw presents the green it cleared, which shows OnFrameEnd runs while the frame is still
    // open and before Present. Begin, End and the screenshot are ignored, so the original colour
    // is shown. Release, Recreate and Reset present nothing.
    enum Back { Draw, Begin, End, Screenshot, Release, Recreate, Reset };
    struct Case {
        Back back;
        size_t presents;
        uint32_t shown;  // the presented colour
    } const cases[] = {
        {Draw, 1, 0xFF00FF00u}, {Begin, 1, 0xFF336699u},   {End, 1, 0xFF336699u},  {Screenshot, 1, 0xFF336699u},
        {Release, 0, 0},        {Recreate, 0, 0},          {Reset, 0, 0},
    };
    const std::string shot = temp.path() + "/inside.jpg";
    d3d9::EnableEventLog(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        host.onFrameEnd = nullptr;
        // Release in an earlier row leaves no device, so each row makes one again when needed.
        if (!graphic->IsDeviceReady()) {
            ASSERT_EQ(CreateWindowed(), 1);
        }
        graphic->SetFrameEndCallback(true);
        int depth = 0;
        bool entered = false;
        // A re-entry would set entered. The depth cap ends the recursion so that such a fault
        // shows up as a failed expectation and not as a stack overflow.
        host.onFrameEnd = [&] {
            entered = entered || depth > 0;
            if (depth > 2) return;  // an object that calls back without end stops here
            ++depth;
            switch (c.back) {
            case Draw: graphic->Clear(0xFF00FF00u); break;
            case Begin: graphic->BeginFrame(); break;
            case End: graphic->EndFrame(nullptr); break;
            case Screenshot: graphic->SaveScreenshot(shot.c_str(), nullptr); break;
            case Release: graphic->ReleaseDevice(false); break;
            case Recreate: EXPECT_EQ(graphic->RecreateDevice(), 1); break;
            case Reset:
                d3d9::SetCooperativeLevel(graphic->GetDevice(), D3DERR_DEVICENOTRESET);
                EXPECT_EQ(graphic->CheckDevice(), 1);
                break;
            }
            --depth;
        };
        host.ClearCalls();
        d3d9::ClearEvents();
        const uint32_t counter = graphic->GetFrameCounter();
        RunFrame(0xFF336699u);
        // Waiting lets any screenshot work finish before the file is checked for absence.
        graphic->WaitScreenshot();
        EXPECT_FALSE(entered);
        EXPECT_EQ(host.Calls("OnFrameEnd").size(), 1u);
        // The frame is counted once even when the device was released during it.
        EXPECT_EQ(graphic->GetFrameCounter(), counter + 1);
        EXPECT_FALSE(graphic->IsFrameOpen());
        EXPECT_EQ(d3d9::GetEvents(d3d9::EventKind::Present).size(), c.presents);
        if (c.presents > 0) {
            platform::PresentedImage image;
            ASSERT_TRUE(platform::GetPresentedImage(window, &image));
            EXPECT_EQ(image.pixels[0], c.shown);
        }
        if (c.back == Screenshot) {
            EXPECT_EQ(graphic->GetLastScreenshotOutcome(), eScreenshotOutcome::Refused);
            EXPECT_FALSE(std::filesystem::exists(shot));
        }
    }
    host.onFrameEnd = nullptr;
    // The next frame runs as usual.
    d3d9::ClearEvents();
    RunFrame(0xFF123456u);
    EXPECT_EQ(d3d9::GetEvents(d3d9::EventKind::Present).size(), 1u);
}

TEST_F(GraphicDeviceTest, MeasuredRateAcrossTheTickWrap) {
    ASSERT_EQ(CreateWindowed(), 1);
    // The first frame is at 2^32 - 512. The 21st frame, 1000 ms later, is at tick 488 after the
    // wrap, and the 20 frames before it give a rate of 20.
    uint32_t now = 0xFFFFFE00u;
    platform::SetTickCountHook([&] { return now; });
    // 20 frames 50 ms apart: the second that starts before the wrap ends after it.
    for (int i = 0; i < 20; ++i) {
        RunFrame(0xFF000000);
        now += 50;
    }
    EXPECT_EQ(graphic->GetMeasuredFps(), 0);
    RunFrame(0xFF000000);  // 1000 ms after the first frame
    EXPECT_EQ(graphic->GetMeasuredFps(), 20);
}

TEST_F(GraphicDeviceTest, PresentIsClippedToTheBackBuffer) {
    // In mode 2 the back buffer follows the 800 x 600 desktop, which is smaller than the 1024 x
    // 768 game. Both present rectangles are cut to the back buffer size.
    SetDesktop(32, 800, 600, platform::DesktopFormat::X8R8G8B8);
    d3d9::EnableEventLog(true);
    ASSERT_EQ(graphic->Create(window, 1024, 768, 2, 1, false), 1);
    const D3DPRESENT_PARAMETERS& pp = *graphic->GetPresentParameters();
    ASSERT_LT(pp.BackBufferHeight, 768u);
    RunFrame(0xFF00FF00);
    auto presents = d3d9::GetEvents(d3d9::EventKind::Present);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].rect.right, static_cast<int32_t>(pp.BackBufferWidth));
    EXPECT_EQ(presents[0].rect.bottom, static_cast<int32_t>(pp.BackBufferHeight));
    EXPECT_EQ(presents[0].rect2.bottom, static_cast<int32_t>(pp.BackBufferHeight));
}

TEST_F(GraphicDeviceTest, DeviceReportTexts) {
    // The 16 filler bytes past the report size show whether the report writes beyond it; with no
    // device it holds a fixed text.
    std::string buffer(kDeviceReportBufferSize + 16, '\x7F');
    graphic->GetDeviceReport(buffer.data());
    EXPECT_STREQ(buffer.c_str(), "D3D\xC9\xE8\xB1\xB8\xCE\xB4\xB4\xB4\xBD\xA8\xA3\xA1");

    d3d9::AdapterConfig config;
    config.description = "Test Adapter 3000";
    d3d9::SetAdapterConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    // With a device the report starts with the adapter description and CRLF.
    graphic->GetDeviceReport(buffer.data());
    EXPECT_STREQ(buffer.c_str(), "Test Adapter 3000\r\n");

    d3d9::SetFormatSupport(D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, false);
    d3d9::SetFormatSupport(D3DFMT_R5G6B5, D3DFMT_DXT1, 0, false);
    d3d9::SetFormatSupport(D3DFMT_R5G6B5, D3DFMT_DXT3, 0, false);
    d3d9::SetFormatSupport(D3DFMT_R5G6B5, D3DFMT_DXT5, 0, false);
    // A format check against R5G6B5 that fails adds one line, in the order A8R8G8B8 render target,
    // DXT1, DXT3, DXT5.
    graphic->GetDeviceReport(buffer.data());
    EXPECT_STREQ(buffer.c_str(),
                 "Test Adapter 3000\r\n"
                 "D3DFMT_A8R8G8B8:D3DFMT_R5G6B5 RenderTarget not support!\r\n"
                 "D3DFMT_DXT1:D3DFMT_R5G6B5 not support!\r\n"
                 "D3DFMT_DXT3:D3DFMT_R5G6B5 not support!\r\n"
                 "D3DFMT_DXT5:D3DFMT_R5G6B5 not support!\r\n");

    // The longest description still leaves the bytes past the documented size alone.
    config.description = std::string(600, 'x');
    d3d9::SetAdapterConfig(config);
    std::fill(buffer.begin(), buffer.end(), '\x7F');
    graphic->GetDeviceReport(buffer.data());
    EXPECT_LT(std::strlen(buffer.c_str()), static_cast<size_t>(kDeviceReportBufferSize));
    EXPECT_EQ(buffer.substr(kDeviceReportBufferSize), std::string(16, '\x7F'));
    // A null buffer must return without writing anything.
    graphic->GetDeviceReport(nullptr);
}

// Without the ONE destination blend, or without linear minification filtering, both additive
// blending and render-to-texture are off. With one blend stage only additive blending is lost.
TEST_F(GraphicDeviceTest, AbilitiesFollowTheCaps) {
    d3d9::AdapterConfig config;
    config.caps.DestBlendCaps &= ~D3DPBLENDCAPS_ONE;
    d3d9::SetAdapterConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_FALSE(graphic->CanBlendAdditive());
    EXPECT_FALSE(graphic->CanRenderToTexture());
    graphic->ReleaseDevice(false);

    config = d3d9::AdapterConfig{};
    config.caps.TextureFilterCaps &= ~D3DPTFILTERCAPS_MINFLINEAR;
    d3d9::SetAdapterConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_FALSE(graphic->CanBlendAdditive());
    EXPECT_FALSE(graphic->CanRenderToTexture());
    graphic->ReleaseDevice(false);

    config = d3d9::AdapterConfig{};
    config.caps.MaxTextureBlendStages = 1;
    d3d9::SetAdapterConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    EXPECT_FALSE(graphic->CanBlendAdditive());
    EXPECT_TRUE(graphic->CanRenderToTexture());
}

TEST_F(GraphicDeviceTest, WindowStylesAndSizes) {
    // Framed: the client area gets the size, the position stays.
    RECT before{};
    GetWindowRect(window, &before);
    EXPECT_EQ(graphic->SetWindowStyle(window, 800, 600, false), 1);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(outer.left, before.left);
    EXPECT_EQ(outer.top, before.top);

    // Full screen: a popup at the origin.
    EXPECT_EQ(graphic->SetWindowStyle(window, 1280, 800, true), 1);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 1280);
    EXPECT_EQ(outer.bottom, 800);

    // Embedded in the host's window: a child at the origin.
    platform::WindowCreateInfo parentInfo;
    HWND parent = platform::CreateHostWindow(parentInfo);
    platform::WindowCreateInfo childInfo;
    childInfo.parent = parent;
    childInfo.style = WS_CHILD | WS_VISIBLE;
    childInfo.x = 10;
    childInfo.y = 10;
    HWND child = platform::CreateHostWindow(childInfo);
    // With an embedded window set on the host, the child gets child style with the clip flags and
    // the given client size, and it moves from (10, 10) to the parent's client origin.
    host.embeddedWindow = 1;
    EXPECT_EQ(graphic->SetWindowStyle(child, 640, 480, false), 1);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(child, GWL_STYLE)),
              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin{0, 0};
    ClientToScreen(child, &origin);
    POINT parentOrigin{0, 0};
    ClientToScreen(parent, &parentOrigin);
    EXPECT_EQ(origin.x, parentOrigin.x);
    EXPECT_EQ(origin.y, parentOrigin.y);
    DestroyWindow(parent);

    // A null window answers 0.
    EXPECT_EQ(graphic->SetWindowStyle(nullptr, 640, 480, true), 0);
}

TEST_F(GraphicDeviceTest, ChangeDisplayModeSetsAndRestores) {
    SetDesktop(32, 1280, 1024, platform::DesktopFormat::X8R8G8B8);
    // Mode 1 switches the display to the game size at 60 Hz with CDS_FULLSCREEN and makes the
    // window a popup, while Direct3D itself stays windowed.
    ASSERT_EQ(graphic->Create(window, 1024, 768, 1, 1, true), 1);
    auto records = platform::GetDisplayChangeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].requested, (platform::DisplayMode{32, 1024, 768, 60}));
    EXPECT_NE(records[0].flags & CDS_FULLSCREEN, 0u);
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 1024, 768, 60}));
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(graphic->GetPresentParameters()->Windowed, 1);

    // Nothing more to change; restoring goes back to the first desktop.
    platform::ClearDisplayChangeRecords();
    // The display already has the game mode, so no change is made. ReleaseDevice(true) goes back
    // to the remembered 1280 x 1024 desktop, after which restoring again has nothing to do.
    EXPECT_EQ(graphic->ChangeDisplayMode(false), 1);
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());
    graphic->ReleaseDevice(true);
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 1280, 1024, 60}));
    platform::ClearDisplayChangeRecords();
    EXPECT_EQ(graphic->ChangeDisplayMode(true), 1);
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());

    // In mode 2 ChangeDisplayMode leaves the display alone and still answers 1.
    graphic->SetScreenMode(2);
    EXPECT_EQ(graphic->ChangeDisplayMode(false), 1);
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());
}

TEST_F(GraphicDeviceTest, FailedModeChangesRetryAtSixtyHertzOnlyAndFail) {
    platform::DisplayConfig config;
    config.desktop = {32, 1280, 1024, 60};
    platform::SetDisplayConfig(config);
    ASSERT_EQ(CreateWindowed(), 1);
    graphic->SetScreenMode(1);
    graphic->SetWidth(1024);
    graphic->SetHeight(768);

    // On a 60 Hz desktop a refused change is tried at 60, 65 and 70 Hz, and then the call answers
    // 0.
    platform::SetDisplayChangeHandler([](const platform::DisplayMode&, uint32_t) { return DISP_CHANGE_FAILED; });
    EXPECT_EQ(graphic->ChangeDisplayMode(false), 0);
    auto records = platform::GetDisplayChangeRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].requested.refreshRate, 60);
    EXPECT_EQ(records[1].requested.refreshRate, 65);
    EXPECT_EQ(records[2].requested.refreshRate, 70);

    // At another rate there is no retry, and the failure is answered as one.
    config.desktop = {32, 1280, 1024, 75};
    platform::SetDisplayConfig(config);
    platform::SetDisplayChangeHandler([](const platform::DisplayMode&, uint32_t) { return DISP_CHANGE_FAILED; });
    EXPECT_EQ(graphic->ChangeDisplayMode(false), 0);
    records = platform::GetDisplayChangeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].requested.refreshRate, 75);

    // The second rate is taken when the first is refused.
    platform::SetDisplayConfig(config);
    // The first attempt at 60 Hz is refused and the 65 Hz one succeeds, so the call answers 1
    // after two attempts.
    platform::QueueDisplayChangeResults({DISP_CHANGE_FAILED, DISP_CHANGE_SUCCESSFUL});
    config.desktop.refreshRate = 60;
    platform::SetDisplayConfig(config);
    platform::QueueDisplayChangeResults({DISP_CHANGE_FAILED, DISP_CHANGE_SUCCESSFUL});
    EXPECT_EQ(graphic->ChangeDisplayMode(false), 1);
    records = platform::GetDisplayChangeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].requested.refreshRate, 65);
}

TEST_F(GraphicDeviceTest, UnsupportedResolutionOffersTheWindowedMode) {
    temp.Write("ini/launcher.ini", "[Config]\r\nFullScreen=Yes\r\n");
    // The root hands the graphics object the resource manager's launcher file.
    CStreamManager resources;
    // The writer is how the graphics object changes the launcher file; this lambda forwards to the
    // resource manager.
    graphic->SetLauncherWriter([&](const char* key, const char* value) { resources.SetLauncherString(key, value); });
    SetDesktop(32, 1280, 1024, platform::DesktopFormat::X8R8G8B8);
    // Every mode change is refused as a bad mode, so Create in mode 1 asks in a yes/no box with an
    // empty caption whether to switch to windowed.
    platform::SetDisplayChangeHandler([](const platform::DisplayMode&, uint32_t) { return DISP_CHANGE_BADMODE; });

    // Answer No: nothing is written, the screen mode stays.
    EXPECT_EQ(graphic->Create(window, 1024, 768, 1, 1, true), 0);
    auto boxes = platform::GetRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "\xC4\xE3\xB5\xC4\xBB\xFA\xC6\xF7\xB2\xBB\xD6\xA7\xB3\xD6"
              "1024*768\xB7\xD6\xB1\xE6\xC2\xCA,\xCA\xC7\xB7\xF1\xB8\xC4\xD3\xC3\xB4\xB0\xBF\xDA\xC4\xA3\xCA\xBD?");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].type & 0xF, MB_YESNO);
    // With the default No answer, the mode stays 1, no device is left and the launcher file keeps
    // FullScreen=Yes.
    EXPECT_EQ(graphic->GetScreenMode(), 1);
    EXPECT_EQ(graphic->GetDevice(), nullptr);
    char value[16] = {};
    GetPrivateProfileStringA("Config", "FullScreen", "", value, sizeof value, (temp / "ini/launcher.ini").c_str());
    EXPECT_STREQ(value, "Yes");
    graphic->ReleaseDevice(false);

    // Answer Yes: the launcher switches to windowed and the mode becomes 0.
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return IDYES; });
    platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(graphic->Create(window, 1024, 768, 1, 1, true), 0);
    EXPECT_EQ(platform::GetRecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(graphic->GetScreenMode(), 0);
    GetPrivateProfileStringA("Config", "FullScreen", "", value, sizeof value, (temp / "ini/launcher.ini").c_str());
    EXPECT_STREQ(value, "No");

    // Windowed, a failed change answers 0 without asking.
    platform::ClearRecordedMessageBoxes();
    // In mode 0 with a desktop of the game size, the same refusal answers 0 and no box is shown.
    SetDesktop(32, 1024, 768, platform::DesktopFormat::X8R8G8B8);
    platform::SetDisplayChangeHandler([](const platform::DisplayMode&, uint32_t) { return DISP_CHANGE_BADMODE; });
    EXPECT_EQ(graphic->Create(window, 1024, 768, 0, 1, true), 0);
    EXPECT_TRUE(platform::GetRecordedMessageBoxes().empty());
}

TEST_F(GraphicDeviceTest, DisplayModeSlotsUseTheOfferedModes) {
    platform::DisplayConfig config;
    config.desktop = {32, 1024, 768, 60};
    config.modes = {{32, 640, 480, 60}, {32, 800, 600, 60}, {32, 1024, 768, 60}};
    platform::SetDisplayConfig(config);
    int w = 0, h = 0;
    // From the three offered modes, false gives the next smaller one, 800 x 600, and true keeps
    // 1024 x 768.
    graphic->GetFallbackResolution(&w, &h, 1024, 768, false);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    graphic->GetFallbackResolution(&w, &h, 1024, 768, true);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // Both calls end at 800 x 600: the first keeps the 800 x 600 asked for, and the second, asked
    // for 640 x 480 with false, takes the 800 x 600 of its last two arguments.
    graphic->ChooseDisplayMode(&w, &h, 800, 600, true, 1024, 768);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    graphic->ChooseDisplayMode(&w, &h, 640, 480, false, 800, 600);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // Null outputs must return without writing.
    graphic->ChooseDisplayMode(nullptr, nullptr, 640, 480, false, 800, 600);
}

}  // namespace
