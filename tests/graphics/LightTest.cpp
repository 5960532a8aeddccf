// The light map: its list of lights, and what Render leaves on the view,
// read back from the software device.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Host.h"
#include "engine/Singletons.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

namespace {

namespace d3d9 = platform::d3d9;

class LightTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d9::ResetD3D9Hooks();
        platform::d3dx::ResetD3DXHooks();
        platform::ResetDisplay();
        platform::DisplayConfig config;
        config.desktop = {32, 1280, 1024, 60};
        config.format = platform::DesktopFormat::X8R8G8B8;
        platform::SetDisplayConfig(config);
        platform::SetMessageBoxEcho(false);
        CGraphicD3D::ForgetDesktop();
        host.clientFolder = temp.path();
        SetHost(&host);
        platform::WindowCreateInfo info;
        info.clientWidth = 1024;
        info.clientHeight = 768;
        window = platform::CreateHostWindow(info);
        d3d9::SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
        graphic = std::make_unique<CGraphicD3D>();
        g_pGraphic = graphic.get();
    }

    void TearDown() override {
        g_pGraphic = nullptr;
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
    std::unique_ptr<CGraphicD3D> graphic;
    CLight light;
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
