// Fixture of the drawing tests: the real graphics object on the software
// device, textures made with the project's own .tex writer and decoder, and
// read-back of the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Host.h"
#include "core/TrigTables.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"
#include "testing/TempDir.h"
#include "texture/TexBlock.h"
#include "testing/TextureSupport.h"

namespace drawtest {

namespace d3d9 = platform::d3d9;

// The back buffer is cleared to this before each drawing.
constexpr uint32_t kBackground = 0xFF204060u;

// 0xAARRGGBB (as the back buffer reads) to the 0xRRGGBBAA of test pictures.
constexpr uint32_t Rgba(uint32_t argb) { return (argb << 8) | (argb >> 24); }

// A texel whose every channel is a repeated nibble reads back unchanged
// through 4:4:4:4 textures.
inline uint32_t Argb4(int a, int r, int g, int b) {
    return uint32_t(a * 17) << 24 | uint32_t(r * 17) << 16 | uint32_t(g * 17) << 8 | uint32_t(b * 17);
}

// A texture whose Animate, frame count and current frame throw: every slot
// that touches it must report and return.
class ThrowingTexture : public CTextureD3D {
public:
    void Animate(uint32_t) override { throw std::runtime_error("broken texture"); }
    uint32_t GetFrameCount() override { throw std::runtime_error("broken texture"); }
    sTexFrame_t* GetCurrentFrame() override { throw std::runtime_error("broken texture"); }
};

class DrawTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        FillTrigTables();  // done at library load in the engine
        window = testsupport::PrepareGraphics(host, temp.path(), kWidth, kHeight, 640, 480);
        ASSERT_NE(window, nullptr);
        ConfigureAdapter();
        graphic = std::make_unique<CGraphicD3D>();
        ASSERT_EQ(graphic->Create(window, kWidth, kHeight, 0, 1, false), 1);
        device = graphic->GetDevice();
    }

    // Tests that need another adapter change it here (before Create).
    virtual void ConfigureAdapter() {}

    void TearDown() override {
        textures.clear();
        graphic.reset();
        DestroyWindow(window);
        SetHost(nullptr);
        platform::ResetDisplay();
        d3d9::ResetD3D9Hooks();
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Texture), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 0);
    }

    // Opens a frame and clears the back buffer to 'background'.
    void Begin(uint32_t background = kBackground) {
        graphic->SetFrameDue(1);
        graphic->BeginFrame();
        ASSERT_TRUE(graphic->IsDrawing());
        graphic->Clear(background);
    }
    void End() { graphic->EndFrame(nullptr); }

    uint32_t Pixel(int x, int y) { return d3d9::ReadPixel(graphic->GetBackBufferSurface(), x, y); }

    // Pixels of a rectangle that differ from 'background'.
    int ChangedPixels(int left, int top, int right, int bottom, uint32_t background = kBackground) {
        int changed = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) changed += Pixel(x, y) != background;
        return changed;
    }
    int ChangedPixels() { return ChangedPixels(0, 0, kWidth, kHeight); }

    // A texture of one frame per picture, written and decoded by the
    // project's own .tex code; owned by the fixture.
    CTextureD3D* Texture(const std::vector<sPicture_t>& frames, const sTexEncodeOptions_t& options) {
        std::string error;
        const std::vector<uint8_t> bytes = EncodeTex(frames, options, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        TexturePtr texture = Decode(bytes);
        EXPECT_NE(texture, nullptr);
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    template <typename F>
    CTextureD3D* Texture(int width, int height, F rgba, int format = 1, int blockWidth = 128, int blockHeight = 128) {
        sTexEncodeOptions_t options;
        options.format = format;
        options.blockWidth = blockWidth;
        options.blockHeight = blockHeight;
        return Texture({MakePicture(width, height, rgba)}, options);
    }
    CTextureD3D* Solid(int width, int height, uint32_t argb, int format = 1) {
        return Texture(width, height, [argb](int, int) { return Rgba(argb); }, format);
    }

    TempDir temp;
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
    IDirect3DDevice9* device = nullptr;
    std::vector<TexturePtr> textures;
};

}  // namespace drawtest
