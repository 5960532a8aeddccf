// Effect drawing: the tide wave quad and the cloud / fog layer, read back
// from the software device.
#include <cmath>
#include <utility>
#include <vector>

#include "DrawSupport.h"
#include "platform/win/Time.h"
#include "texture/TexBlock.h"

namespace {

using namespace drawtest;

class EffectsTest : public DrawTest {
protected:
    void TearDown() override {
        platform::SetTickCountHook(nullptr);
        DrawTest::TearDown();
    }
    static int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

    // A wave image: the upper half red over green (top quarter red), the
    // lower half blue, which the tide never shows; alpha 0x88 (exact in 4:4:4:4 pools).
    CTextureD3D* Wave(int width, int height) {
        return Texture(width, height, [height](int, int y) {
            if (y < height / 4) return 0xFF000088u;
            if (y < height / 2) return 0x00FF0088u;
            return 0x0000FF88u;
        }, 0);
    }
};

// ---- Tide ------------------------------------------------------------------------------------------

TEST_F(EffectsTest, TideDirectionZeroCoversItsQuadWithTheTopEdgeAtTheBottom) {
    CTextureD3D* wave = Wave(64, 64);
    Begin();
    graphic->DrawTideTexture(160, 120, wave, 100.0f, 0, 0xFFFFFFFFu);
    End();
    // x 110..210 as computed; y 95..145 truncated and moved a quarter inwards.
    EXPECT_EQ(ChangedPixels(0, 0, kWidth, 96), 0);
    EXPECT_EQ(ChangedPixels(0, 145, kWidth, kHeight), 0);
    EXPECT_EQ(ChangedPixels(0, 96, 110, 145), 0);
    EXPECT_EQ(ChangedPixels(210, 96, kWidth, 145), 0);
    EXPECT_EQ(ChangedPixels(110, 96, 210, 145), 100 * 49);
    // Additive by alpha: the background plus half the texel.
    const uint32_t bottom = Pixel(160, 140), top = Pixel(160, 100);
    EXPECT_NEAR(Channel(bottom, 16), 0x20 + 136, 2);
    EXPECT_NEAR(Channel(bottom, 8), 0x40, 2);
    EXPECT_NEAR(Channel(top, 8), 0x40 + 136, 2);
    EXPECT_NEAR(Channel(top, 16), 0x20, 2);
    EXPECT_NEAR(Channel(top, 0), 0x60, 2);
}

TEST_F(EffectsTest, TideEightDirections) {
    // 48 x 40 fills only part of its block's texture: the quad still shows
    // the whole upper half of the picture.
    for (auto [width, height] : {std::pair{64, 64}, std::pair{48, 40}}) {
        CTextureD3D* wave = Wave(width, height);
        for (int direction = 0; direction < 8; ++direction) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " direction " << direction);
            Begin();
            graphic->DrawTideTexture(160, 120, wave, 100.0f, direction, 0xFFFFFFFFu);
            End();
            const double angle = direction * 3.14159265358979 / 4.0;
            const double dx = std::sin(angle), dy = -std::cos(angle), px = -dy, py = dx;
            auto at = [&](double across, double along) {
                return Pixel(static_cast<int>(std::lround(160 + across * 50 * px + along * 25 * dx)),
                             static_cast<int>(std::lround(120 + across * 50 * py + along * 25 * dy)));
            };
            for (double across : {-0.8, 0.0, 0.8}) {
                EXPECT_NEAR(Channel(at(across, -0.7), 16), 0x20 + 136, 3) << across;  // trailing: red
                EXPECT_NEAR(Channel(at(across, 0.7), 8), 0x40 + 136, 3) << across;    // leading: green
                EXPECT_NEAR(Channel(at(across, 0.7), 0), 0x60, 3) << across;          // never blue
            }
            for (auto [across, along] : {std::pair{0.0, 1.3}, {0.0, -1.3}, {1.2, 0.0}, {-1.2, 0.0}})
                EXPECT_EQ(at(across, along), kBackground) << across << "," << along;
        }
    }
}

TEST_F(EffectsTest, TideWithoutAnImageOrDirectionDrawsNothing) {
    CTextureD3D* wave = Wave(64, 64);
    CTextureD3D empty;  // no frames: not loaded
    Begin();
    graphic->DrawTideTexture(160, 120, nullptr, 100.0f, 0, 0xFFFFFFFFu);
    graphic->DrawTideTexture(160, 120, &empty, 100.0f, 0, 0xFFFFFFFFu);
    graphic->DrawTideTexture(160, 120, wave, 100.0f, 8, 0xFFFFFFFFu);
    graphic->DrawTideTexture(160, 120, wave, 100.0f, -1, 0xFFFFFFFFu);
    End();
    EXPECT_EQ(ChangedPixels(), 0);
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

}  // namespace

// ---- Clouds ------------------------------------------------------------------------------------------

namespace {

// Grey levels of the four frames of every cloud image (exact in 4:4:4:4).
constexpr uint32_t kFrameGreys[4] = {0x44, 0x88, 0xCC, 0x22};
constexpr uint32_t kOctaveGreys[4] = {127, 63, 31, 15};

class CloudTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        platform::SetTickCountHook([this] { return tick; });
        for (int i = 0; i < 4; ++i) {
            const int side = 32 << i;
            std::vector<sPicture_t> frames;
            for (uint32_t grey : kFrameGreys)
                frames.push_back(MakePicture(side, side, [grey](int, int) { return grey * 0x01010100u | 0xFFu; }));
            sTexEncodeOptions_t options;
            options.format = 1;
            options.blockWidth = 256;
            options.blockHeight = 256;
            clouds[i] = Texture(frames, options);
        }
    }
    // The flat value of an effect target.
    uint32_t Target(int index) {
        int width = 0;
        const std::vector<uint32_t> pixels = d3d9::ReadTexture(graphic->GetEffectTarget(index), &width);
        return pixels.empty() ? 0 : pixels[pixels.size() / 2 + width / 2];
    }
    void Draw(int tileX = 0, int tileY = 0, int level = 0, int fog = 0) {
        Begin();
        graphic->DrawCloudTexture(tileX, tileY, 0, 0, clouds, 0xFFFFFFFFu, level, fog);
        End();
    }
    int FrameGrey(int texture, int frame) {
        IDirect3DTexture9* t = clouds[texture]->GetFrame(frame)->blocks[0].GetDeviceTexture(device);
        const std::vector<uint32_t> pixels = d3d9::ReadTexture(t);
        return pixels.empty() ? -1 : Channel(pixels[0], 8);
    }
    static int Screen(int destination, int source) { return source + destination - destination * source / 255; }

    uint32_t tick = 0;
    CTextureInterface* clouds[4] = {};
};

TEST_F(CloudTest, OctavesCrossFadeAndSumIntoTheLastTarget) {
    tick = 1250;  // fade 63 from frame 1 to frame 2
    Draw();
    const int fade = 250 * 255 / 1000;
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        // The frames as their device textures hold them (the largest size
        // class is DXT3, which rounds the greys).
        const int a = FrameGrey(i, 1), b = FrameGrey(i, 2);
        const int octave = (a * (255 - fade) + b * fade) / 255;
        const int value = Channel(Target(i), 8);
        EXPECT_NEAR(value, octave, 2) << i;
        sum += value * static_cast<int>(kOctaveGreys[i]) / 255;
    }
    const int e4 = Channel(Target(4), 8);
    EXPECT_NEAR(e4, sum, 3);
    // The view: screen-blended with E4, twice without fog.
    const int once = Screen(Channel(kBackground, 16), e4);
    EXPECT_NEAR(Channel(Pixel(10, 10), 16), Screen(once, e4), 3);
    EXPECT_NEAR(Channel(Pixel(kWidth - 1, kHeight - 1), 16), Screen(once, e4), 3);
    EXPECT_EQ(graphic->GetCloudCounter(), 1);
    EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
}

TEST_F(CloudTest, FogShapesTheSumWithItsClearsAndBlendPairs) {
    tick = 0;  // every octave shows frame 0 alone
    const int level = 200;
    Draw(0, 0, level, 1);
    int sum = 0;
    for (int i = 0; i < 4; ++i) sum += FrameGrey(i, 0) * static_cast<int>(kOctaveGreys[i]) / 255;
    const int lifted = std::min(255, 255 - level + sum);
    const int expected = std::min(255, 4 * (255 - lifted));
    const int e4 = Channel(Target(4), 8);
    EXPECT_NEAR(e4, expected, 8);
    // With fog the layer is laid once.
    EXPECT_NEAR(Channel(Pixel(10, 10), 8), Screen(Channel(kBackground, 8), e4), 3);
}

TEST_F(CloudTest, TheNoiseIsRebuiltOnOneCallInSeven) {
    tick = 0;
    Draw();
    const uint32_t first = Target(0);
    EXPECT_EQ(Channel(first, 8), static_cast<int>(kFrameGreys[0]));
    tick = 1500;  // a rebuild would show frames 1 and 2 now
    for (int call = 2; call <= 7; ++call) {
        Draw();
        EXPECT_EQ(Target(0), first) << call;
    }
    EXPECT_EQ(graphic->GetCloudCounter(), 0);
    Draw();
    EXPECT_NE(Target(0), first);
}

TEST_F(CloudTest, AFailedStepRestoresTargetAndViewport) {
    const D3DVIEWPORT9 before = d3d9::CurrentViewport(device);
    d3d9::FailOperation(d3d9::Operation::SetRenderTarget, 2, 1);  // while switching to E2
    Begin();
    graphic->DrawCloudTexture(0, 0, 0, 0, clouds, 0xFFFFFFFFu, 0, 0);
    EXPECT_EQ(d3d9::CurrentRenderTarget(device), graphic->GetBackBufferSurface());
    const D3DVIEWPORT9 after = d3d9::CurrentViewport(device);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    End();
}

TEST_F(CloudTest, NewTargetsAfterAResetAreFilledAtOnce) {
    tick = 0;
    Draw();
    ASSERT_EQ(graphic->GetCloudCounter(), 1);
    d3d9::SetCooperativeLevel(device, D3DERR_DEVICENOTRESET);
    ASSERT_EQ(graphic->CheckDevice(), 1);
    device = graphic->GetDevice();
    Draw();
    EXPECT_NEAR(Channel(Target(0), 8), FrameGrey(0, 0), 2);
    EXPECT_GT(Channel(Target(4), 8), 0);
}

TEST_F(CloudTest, ANullImageDrawsNothing) {
    CTextureInterface* partial[4] = {clouds[0], clouds[1], nullptr, clouds[3]};
    Begin();
    graphic->DrawCloudTexture(0, 0, 0, 0, partial, 0xFFFFFFFFu, 0, 0);
    graphic->DrawCloudTexture(0, 0, 0, 0, nullptr, 0xFFFFFFFFu, 0, 0);
    End();
    EXPECT_EQ(ChangedPixels(), 0);
    EXPECT_EQ(graphic->GetCloudCounter(), 0);
}

class CloudWithoutTargetsTest : public CloudTest {
protected:
    // A8R8G8B8 render-target textures refused: no effect targets.
    void ConfigureAdapter() override {
        d3d9::SetFormatSupport(D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, false);
    }
};

TEST_F(CloudWithoutTargetsTest, DrawsNothing) {
    ASSERT_EQ(graphic->GetEffectTarget(4), nullptr);
    Draw();
    EXPECT_EQ(ChangedPixels(), 0);
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

}  // namespace

namespace {

// The layer scrolls with the map: one more tile x moves it 64 pixels; with
// fog, 800 ms more move it 8.
TEST_F(CloudTest, TheLayerScrollsWithTilesAndTime) {
    // Octave 0 in vertical stripes of 4 texels: stripes of 256 view pixels.
    std::vector<sPicture_t> frames(4, MakePicture(32, 32, [](int x, int) { return (x / 4) % 2 ? 0xFFFFFFFFu : 0x000000FFu; }));
    sTexEncodeOptions_t options;
    options.format = 1;
    clouds[0] = Texture(frames, options);
    auto row = [&](int y) {
        std::vector<int> values;
        for (int x = 0; x < kWidth; ++x) values.push_back(Channel(Pixel(x, y), 8));
        return values;
    };
    struct Case {
        int tileX, shift, fog, level;
        uint32_t later;
    } cases[] = {{1, 64, 0, 0, 0}, {0, 8, 1, 200, 800}};
    for (const Case& c : cases) {
        tick = 100000;
        Draw(0, 0, c.level, c.fog);
        const std::vector<int> before = row(100);
        tick += c.later;
        Draw(c.tileX, 0, c.level, c.fog);  // the noise is reused
        const std::vector<int> after = row(100);
        int differing = 0;
        for (int x = 0; x + c.shift < kWidth; ++x) differing += std::abs(after[x] - before[x + c.shift]) > 3;
        EXPECT_EQ(differing, 0) << c.shift;
        EXPECT_NE(after, before);
        while (graphic->GetCloudCounter() != 0) Draw();
    }
}

}  // namespace
