// The light map: its list of lights, and what Render leaves on the view,
// read back from the software device.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <limits>
#include <memory>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"
#include "testing/TempDir.h"

namespace {

namespace d3d9 = platform::d3d9;

class LightTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testsupport::PrepareGraphics(host, temp.path(), 1024, 768);
        d3d9::SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
    }

    void TearDown() override {
        graphic.reset();
        DestroyWindow(window);
        SetHost(nullptr);
        platform::ResetDisplay();
        d3d9::ResetD3D9Hooks();
    }

    void Create() { ASSERT_EQ(graphic->Create(window, 1024, 768, 0, 1, false), 1); }

    TempDir temp;
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic = std::make_unique<CGraphicD3D>();
    CLight light{graphic.get(), nullptr};
};

TEST_F(LightTest, AmbientGivesTheBackgroundItsInverseColour) {
    EXPECT_EQ(light.SetAmbient(0xFF20A0F0u), 0);
    EXPECT_EQ(light.GetAmbient(), 0xFF20A0F0u);
    EXPECT_EQ(light.GetClearColour(), 0xFF20A0F0u);
    EXPECT_EQ(light.GetEntry(0).colour, 0xFFDF5F0Fu);  // red 32 becomes 223
    // BeginLights resets the background; an ambient set afterwards wins.
    graphic->SetWidth(1024);
    graphic->SetHeight(768);
    light.BeginLights();
    const CLight::sLightEntry_t& background = light.GetEntry(0);
    EXPECT_EQ(background.colour, CLight::kBackgroundColour);
    EXPECT_EQ(background.image, 0x310004);
    EXPECT_FLOAT_EQ(background.scaleX, 4.0f);
    EXPECT_FLOAT_EQ(background.scaleY, 3.0f);
    EXPECT_EQ(background.mode, 2);
    EXPECT_FALSE(background.centred);
    light.SetAmbient(0x80102030u);
    EXPECT_EQ(light.GetEntry(0).colour, 0x80EFDFCFu);
}

TEST_F(LightTest, LightsArePlacedInMapPixels) {
    graphic->SetWidth(1024);
    graphic->SetHeight(768);
    light.BeginLights();
    light.AddLight(512, 384, 0x310010, 64.0f, 48.0f, 0xFF112233u);
    light.AddLightEx(-100, 767, 0x310011, 8.0f, 6.0f, 0x80FFFFFFu, 30.0f);
    // Far outside the view: the product is taken in 64 bits.
    light.AddLight(10'000'000, -10'000'000, 0x310012, 1.0f, 1.0f, 0xFFFFFFFFu);
    ASSERT_EQ(light.GetCount(), 4);
    const CLight::sLightEntry_t& a = light.GetEntry(1);
    EXPECT_EQ(a.x, 128);
    EXPECT_EQ(a.y, 128);
    EXPECT_FLOAT_EQ(a.scaleX, 16.0f);
    EXPECT_FLOAT_EQ(a.scaleY, 16.0f);
    EXPECT_EQ(a.mode, 2);
    EXPECT_TRUE(a.centred);
    EXPECT_EQ(a.colour, 0xFF112233u);
    const CLight::sLightEntry_t& b = light.GetEntry(2);
    EXPECT_EQ(b.x, -25);
    EXPECT_EQ(b.y, 255);
    EXPECT_EQ(b.mode, 0);
    EXPECT_FALSE(b.centred);
    EXPECT_FLOAT_EQ(b.rotation, 30.0f);
    EXPECT_EQ(light.GetEntry(3).x, 2'500'000);
    EXPECT_EQ(light.GetEntry(3).y, -3'333'333);
}

TEST_F(LightTest, At256EntriesFurtherLightsAreIgnored) {
    graphic->SetWidth(1024);
    graphic->SetHeight(768);
    light.BeginLights();
    for (int i = 0; i < 300; ++i) light.AddLight(i, i, 0x310010, 1.0f, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(light.GetCount(), CLight::kMaxEntries);
    EXPECT_EQ(light.GetEntry(255).x, 254 * 256 / 1024);
}

TEST_F(LightTest, WithoutAViewSizeLightsAreIgnored) {
    // No device yet: the view has no size to divide by.
    light.BeginLights();
    light.AddLight(10, 10, 0x310010, 1.0f, 1.0f, 0xFFFFFFFFu);
    light.AddLightEx(10, 10, 0x310010, 1.0f, 1.0f, 0xFFFFFFFFu, 5.0f);
    EXPECT_EQ(light.GetCount(), 1);
    light.Render();
    EXPECT_EQ(light.GetCount(), 1);
}

// Render outside an open frame or while disabled touches nothing and empties
// the list.
TEST_F(LightTest, RenderOutsideAFrameOrDisabledDrawsNothing) {
    Create();
    IDirect3DDevice9* device = graphic->GetDevice();
    graphic->BeginFrame();
    graphic->Clear(0xFF808080u);
    graphic->EndFrame(nullptr);  // the frame is closed now, though still due
    ASSERT_EQ(graphic->IsFrameSkipped(), 0);
    d3d9::EnableEventLog(true);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            graphic->BeginFrame();
            light.SetEnabled(0);
            EXPECT_EQ(light.IsEnabled(), 0);
        }
        light.BeginLights();
        light.AddLight(100, 100, 0x310010, 1.0f, 1.0f, 0xFFFFFFFFu);
        light.Render();
        EXPECT_EQ(light.GetCount(), 1);
        EXPECT_TRUE(d3d9::GetEvents(d3d9::EventKind::SetRenderTarget).empty()) << pass;
        EXPECT_TRUE(d3d9::GetEvents(d3d9::EventKind::Clear).empty()) << pass;
        EXPECT_TRUE(d3d9::GetEvents(d3d9::EventKind::DrawSprite).empty()) << pass;
        EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
        EXPECT_EQ(d3d9::ReadPixel(graphic->GetBackBufferSurface(), 10, 10), 0xFF808080u);
    }
    graphic->EndFrame(nullptr);
}

}  // namespace

// ---- Drawing: the real texture manager hands out the light images ----------------

#include "DrawSupport.h"
#include "texture/TexManager.h"

namespace {

using drawtest::Rgba;

constexpr int32_t kLightImage = 49 * 65536 + 20;
constexpr int32_t kSpotImage = 49 * 65536 + 21;

class LightDrawTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        drawtest::DrawTest::SetUp();
        light = std::make_unique<CLight>(graphic.get(), &manager);
        // Background: 256 x 256 mid grey anchored at its centre; a white
        // 32 x 32 light blob anchored at its centre; a small opaque spot.
        AddImage(CLight::kBackgroundImage, 256, 256, 0x404040FFu, 128, 128);
        AddImage(kLightImage, 32, 32, 0xFFFFFFFFu, 16, 16);
        AddImage(kSpotImage, 16, 16, 0xFF0000FFu, 0, 0);
    }
    void TearDown() override {
        manager.ClearCache();
        drawtest::DrawTest::TearDown();
    }
    void AddImage(int32_t id, int width, int height, uint32_t rgba, int anchorX, int anchorY) {
        sTexEncodeOptions_t options;
        options.format = 0;
        options.anchorX = anchorX;
        options.anchorY = anchorY;
        std::string error;
        const std::vector<uint8_t> bytes =
            EncodeTex({MakePicture(width, height, [rgba](int, int) { return rgba; })}, options, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        manager.DecodeTexture(id, bytes.data(), static_cast<unsigned>(bytes.size()));
        ASSERT_NE(manager.GetTextureAsync(id, CLight::kImageKind, nullptr), nullptr);
    }
    // The view painted with a gradient, so the multiply shows everywhere.
    void PaintView() {
        IDirect3DSurface9* back = graphic->GetBackBufferSurface();
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    0xFF000000u | uint32_t(64 + x * 191 / kWidth) << 16 | uint32_t(255 - y) << 8 | 0xC0u;
        back->UnlockRect();
    }
    static int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

    CTexManager manager{nullptr};
    std::unique_ptr<CLight> light;
};

TEST_F(LightDrawTest, RenderMultipliesTheViewByThePointStretchedMap) {
    Begin();
    PaintView();
    const std::vector<uint32_t> before = d3d9::ReadSurface(graphic->GetBackBufferSurface());
    light->BeginLights();
    light->SetAmbient(0xFF202020u);  // background: grey 0x40 x 0xDF, added over the clear colour 0x20
    light->AddLight(160, 120, kLightImage, 1.0f, 1.0f, 0xFFFFFFFFu);
    light->AddLightEx(40, 40, kSpotImage, 2.0f, 2.0f, 0xFFFFFFFFu, 0.0f);
    light->Render();
    EXPECT_EQ(light->GetCount(), 1);
    EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
    int width = 0, height = 0;
    const std::vector<uint32_t> map = d3d9::ReadTexture(graphic->GetRenderTextureA(), &width, &height);
    ASSERT_EQ(width, 256);
    const std::vector<uint32_t> after = d3d9::ReadSurface(graphic->GetBackBufferSurface());
    const int backWidth = static_cast<int>(graphic->GetPresentParameters()->BackBufferWidth);
    const float sx = kWidth / 256.0f, sy = kHeight / 256.0f;
    int checked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int u = static_cast<int>((x + 0.5f) / sx), v = static_cast<int>((y + 0.5f) / sy);
            const uint32_t m = map[static_cast<size_t>(v) * 256 + u];
            const uint32_t b = before[static_cast<size_t>(y) * backWidth + x];
            const uint32_t a = after[static_cast<size_t>(y) * backWidth + x];
            for (int shift : {0, 8, 16}) {
                const int expected = Channel(b, shift) * Channel(m, shift) / 255;
                ASSERT_NEAR(Channel(a, shift), expected, 2) << x << "," << y << " shift " << shift;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, kWidth * kHeight);
    // The map: ambient plus the background far from the lights, brighter at
    // the blob, the red spot where AddLightEx put it.
    const uint32_t far = map[250 * 256 + 10];
    EXPECT_NEAR(Channel(far, 16), 0x20 + 0x40 * 0xDF / 255, 2);
    const uint32_t nearBlob = map[(128 + 17) * 256 + 128 + 12];
    EXPECT_GT(Channel(nearBlob, 16), Channel(far, 16) + 100);
    // (40, 40) in view pixels is (32, 42) on the map; drawn with alpha blending.
    const uint32_t spot = map[(42 + 4) * 256 + 32 + 4];
    EXPECT_EQ(spot, 0xFFFF0000u);
    // On the view: near the light brighter than far from it.
    const uint32_t viewNear = after[static_cast<size_t>(136) * backWidth + 175];
    const uint32_t viewFar = after[static_cast<size_t>(230) * backWidth + 175];
    EXPECT_GT(Channel(viewNear, 8), Channel(viewFar, 8));
    End();
}

// Lights at extreme scales and positions: a scale that is not a number is
// ignored, the others are kept within +-kMaxScale map units, and the centred
// position is formed in double and clamped, so Render draws them without an
// overflow (which the sanitizer build would stop at).
TEST_F(LightDrawTest, ExtremeScalesAreIgnoredOrClamped) {
    Begin();
    light->BeginLights();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float top = static_cast<float>(CLight::kMaxScale);
    struct Case {
        int x, y;
        float scaleX, scaleY;
        bool kept;
        float mapScaleX, mapScaleY;
    } const cases[] = {
        {-100, -100, nan, 1.0f, false, 0, 0},
        {-100, -100, 1.0f, -nan, false, 0, 0},
        {-100, -100, inf, -inf, true, top, -top},
        {-100, -100, 1e30f, -1e30f, true, top, -top},
        {INT_MIN, INT_MAX, FLT_MAX, 0.0f, true, top, 0.0f},
        {INT_MAX, INT_MIN, -FLT_MAX, FLT_MIN, true, -top, FLT_MIN * 256 / kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scaleX << " " << c.scaleY);
        const int before = light->GetCount();
        light->AddLight(c.x, c.y, kLightImage, c.scaleX, c.scaleY, 0xFFFFFFFFu);
        light->AddLightEx(c.x, c.y, kLightImage, c.scaleX, c.scaleY, 0xFFFFFFFFu, 45.0f);
        EXPECT_EQ(light->GetCount(), before + (c.kept ? 2 : 0));
        if (!c.kept) continue;
        EXPECT_FLOAT_EQ(light->GetEntry(before).scaleX, c.mapScaleX);
        EXPECT_FLOAT_EQ(light->GetEntry(before).scaleY, c.mapScaleY);
    }
    light->Render();
    EXPECT_EQ(light->GetCount(), 1);
    EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
    EXPECT_TRUE(host.Calls("ReportException").empty());
    End();
}

// Whatever fails while drawing into the map, the back buffer is the target
// when Render returns.
TEST_F(LightDrawTest, TheBackBufferIsTheTargetAgainAfterAFailedSwitch) {
    Begin();
    light->BeginLights();
    d3d9::FailOperation(d3d9::Operation::SetRenderTarget, 1, 1);
    light->Render();
    EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
    End();
}

class LightFallbackTest : public LightDrawTest {
protected:
    // Render texture A (256 x 256, render target, back-buffer format) cannot be made.
    void ConfigureAdapter() override {
        d3d9::EnableEventLog(true);
        {
            CGraphicD3D probe;
            ASSERT_EQ(probe.Create(window, kWidth, kHeight, 0, 1, false), 1);
        }
        int index = 0, skip = -1;
        for (const d3d9::Event& e : d3d9::GetEvents(d3d9::EventKind::CreateTexture)) {
            if (skip < 0 && e.width == 256 && (e.usage & D3DUSAGE_RENDERTARGET) && e.format == D3DFMT_X8R8G8B8) skip = index;
            ++index;
        }
        d3d9::EnableEventLog(false);
        d3d9::ClearEvents();
        ASSERT_GE(skip, 0);
        CGraphicD3D::ForgetDesktop();
        d3d9::FailOperation(d3d9::Operation::CreateTexture, skip, 1);
    }
};

TEST_F(LightFallbackTest, WithoutTheMapTheBackgroundMultipliesTheWholeView) {
    ASSERT_EQ(graphic->GetRenderTextureA(), nullptr);
    Begin(0xFFC0C0C0u);
    light->BeginLights();
    light->SetAmbient(0xFF000000u);  // background colour white
    light->AddLight(160, 120, kLightImage, 1.0f, 1.0f, 0xFFFFFFFFu);
    light->Render();
    EXPECT_EQ(light->GetCount(), 1);
    // 0xC0 x 0x40 / 255 everywhere, corners included.
    for (auto [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}, {160, 120}}) {
        const uint32_t p = Pixel(x, y);
        EXPECT_NEAR(Channel(p, 16), 0xC0 * 0x40 / 255, 2) << x << "," << y;
    }
    End();
}

}  // namespace
