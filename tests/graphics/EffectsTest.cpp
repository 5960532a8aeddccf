// Effect drawing: the tide wave quad and the cloud / fog layer, read back
// from the software device.
#include <cmath>
#include <utility>
#include <vector>

#include "DrawSupport.h"
#include "platform/win/Time.h"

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
