// The image kinds and the cloud layers: what the weather hands to the
// graphics object (recorded), and one falling image read back from the
// software device.
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

#include "WeatherSupport.h"
#include "graphics/DrawSupport.h"

namespace {

using namespace weathertest;

// Sets up one weather kind with fresh particles and registers the images each kind draws. 510–513
// are kind 5's falling images and 515–518 its landing images, 530–533 belong to kind 7, and 570
// belongs to kind 10.
class FallingTest : public WeatherTest {
protected:
    // Kind 'kind' with every particle idle (ready to start) and images of
    // three frames for every variant.
    void Start(int kind, int width = 800, int height = 600) {
        ASSERT_TRUE(weather->Init(width, height));
        weather->SetWeather(kind);
        const int count = weather->GetParticleCount();
        // Cycling the count through zero is how Start leaves every particle idle, even when a test
        // calls Start a second time for another kind.
        weather->SetParticleCount(0);
        weather->SetParticleCount(count);
        // The count check keeps a second Start in one test from registering an image twice.
        for (int index : {510, 511, 512, 513, 515, 516, 517, 518, 530, 531, 532, 533, 570})
            if (!images.count(index)) images[index] = AddImage(Id(49, index), 3);
    }
    // GetParticle exposes the raw particle so tests can compare its fields with what was drawn.
    const CWeather::sParticle_t& P(int i) { return weather->GetParticle(i); }
    std::map<int, CTextureInterface*> images;
};

// In the first Draw, particles are only started. Kind 5 gives each one a size of 60–130, a
// vertical speed of 3 × size / 100 within the bounds checked, and a life of lifetime × 2 / 3 + 150
// plus a random part below lifetime × 2 / 3. The divisor is 1–3 and the variant 0–3.
TEST_F(FallingTest, ParticlesStartAtTheTopWithTheirRanges) {
    Start(5);
    weather->Draw(0, 0, 0, 0);
    EXPECT_TRUE(graphic.sprites.empty());  // starting is not drawing
    const int third = weather->GetLifetime() * 2 / 3;
    for (int i = 0; i < weather->GetParticleCount(); ++i) {
        EXPECT_EQ(P(i).y, 0);
        EXPECT_GE(P(i).x, 0);
        EXPECT_LT(P(i).x, 800);
        EXPECT_GE(P(i).size, 60);
        EXPECT_LE(P(i).size, 130);
        EXPECT_GE(P(i).velocityY, 3 * 60 / 100);
        EXPECT_LE(P(i).velocityY, 3 * 139 / 100);
        EXPECT_GE(P(i).life, third + 150);
        EXPECT_LT(P(i).life, 2 * third + 150);
        EXPECT_GE(P(i).divisor, 1);
        EXPECT_LE(P(i).divisor, 3);
        EXPECT_GE(P(i).variant, 0);
        EXPECT_LE(P(i).variant, 3);
    }
}

TEST_F(FallingTest, FallingImagesMoveDownAndShowTheirFrame) {
    Start(5);
    weather->Draw(0, 0, 0, 0);
    // Each Draw moves a particle down by its velocityY and then draws it at the new position. The
    // frame is counter / divisor % 3, since the images have three frames. The scale on both axes
    // is size / 100 and the colour is opaque white.
    for (int draw = 1; draw <= 3; ++draw) {
        std::vector<CWeather::sParticle_t> before;
        for (int i = 0; i < weather->GetParticleCount(); ++i) before.push_back(P(i));
        graphic.Clear();
        weather->Draw(0, 0, 0, 0);
        ASSERT_EQ(graphic.sprites.size(), before.size());
        // The render modes recorded around the sprites are checked at both ends of the draw: 8
        // first, 7 last.
        EXPECT_EQ(graphic.modes.front(), 8);
        EXPECT_EQ(graphic.modes.back(), 7);
        for (size_t i = 0; i < before.size(); ++i) {
            const auto& p = P(int(i));
            const auto& s = graphic.sprites[i];
            EXPECT_EQ(p.y, before[i].y + before[i].velocityY);
            EXPECT_EQ(s.x, p.x);
            EXPECT_EQ(s.y, p.y);
            EXPECT_EQ(s.texture, images[510 + p.variant]);
            EXPECT_EQ(s.frame, uint32_t(p.counter / p.divisor % 3));
            EXPECT_FLOAT_EQ(s.scaleX, p.size / 100.0f);
            EXPECT_FLOAT_EQ(s.scaleY, p.size / 100.0f);
            EXPECT_EQ(s.colour, 0xFFFFFFFFu);
            EXPECT_FALSE(s.hasRect);
        }
    }
}

// Kind 6 has no registered images, and kind 7's images are replaced by textures with no frames.
// Neither case may draw a sprite or report an exception.
TEST_F(FallingTest, ImagesNotLoadedOrWithoutFramesAreNotDrawn) {
    Start(6);  // no images for kind 6
    weather->Draw(0, 0, 0, 0);
    weather->Draw(0, 0, 0, 0);
    EXPECT_TRUE(graphic.sprites.empty());
    Start(7);
    manager.ClearCache();
    // A .tex file of no frames decodes into a texture without frames.
    Bytes empty;
    empty.header(20, 16, 0, 0, 0);
    for (int index : {530, 531, 532, 533}) {
        manager.DecodeTexture(Id(49, index), empty.b.data(), unsigned(empty.b.size()));
        CTextureInterface* texture = manager.GetTextureAsync(Id(49, index), CWeather::kImageKind, nullptr);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->GetFrameCount(), 0u);
    }
    weather->Draw(0, 0, 0, 0);
    weather->Draw(0, 0, 0, 0);
    EXPECT_TRUE(graphic.sprites.empty());
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

// With a lifetime of 3, 3 × 2 / 3 = 2, so kind 5 lives start at 152 or 153 and kind 7's at 2 or 3.
// After the starting Draw and four more, kind 5's Update draws each particle's landing image (515
// + variant) at its position and scale, while kind 7's Update draws nothing.
TEST_F(FallingTest, LandingImagesAreDrawnFromUpdateForLandingKindsOnly) {
    for (int kind : {5, 7}) {
        SCOPED_TRACE(kind);
        Start(kind);
        weather->SetLifetime(3);  // two thirds: 2, so lives 152..153 (kind 5) or 2..3
        for (int draw = 0; draw < 5; ++draw) weather->Draw(0, 0, 0, 0);
        graphic.Clear();
        weather->Update(0, 0, 0, 0);
        if (kind == 7) {
            EXPECT_TRUE(graphic.sprites.empty());
            continue;
        }
        ASSERT_EQ(graphic.sprites.size(), size_t(weather->GetParticleCount()));
        for (int i = 0; i < weather->GetParticleCount(); ++i) {
            EXPECT_EQ(graphic.sprites[i].texture, images[515 + P(i).variant]);
            EXPECT_EQ(graphic.sprites[i].x, P(i).x);
            EXPECT_EQ(graphic.sprites[i].y, P(i).y);
            EXPECT_FLOAT_EQ(graphic.sprites[i].scaleX, P(i).size / 100.0f);
            EXPECT_LT(P(i).life, 149);
        }
    }
}

TEST_F(FallingTest, AtTheBottomAParticleWaits) {
    // A particle that reaches the bottom waits with a negative life. The bounds fit −100 plus a
    // value below the density: density 100 gives −100 to −1, density 50 gives −100 to −51, and
    // density 0 gives exactly −100.
    for (auto [density, low, high] : {std::tuple{100, -100, -1}, {0, -100, -100}, {50, -100, -51}}) {
        SCOPED_TRACE(density);
        // A window only 5 pixels high makes every particle reach the bottom within the six draws,
        // hence the count of at least one end each.
        Start(7, 800, 5);
        weather->SetLifetime(10000);
        weather->SetDensity(density);
        weather->Draw(0, 0, 0, 0);
        int ended = 0;
        for (int draw = 0; draw < 6; ++draw) {
            std::vector<int> before;
            for (int i = 0; i < weather->GetParticleCount(); ++i) before.push_back(P(i).life);
            weather->Draw(0, 0, 0, 0);
            for (int i = 0; i < weather->GetParticleCount(); ++i) {
                if (before[i] <= 0 || P(i).life > 0) continue;
                ++ended;
                EXPECT_GE(P(i).y, 5);
                EXPECT_GE(P(i).life, low);
                EXPECT_LE(P(i).life, high);
            }
        }
        EXPECT_GE(ended, weather->GetParticleCount());  // each at least once
    }
}

// Below 2 there is no random part left, so life is lifetime × 2 / 3 + 150 with truncation toward
// zero: 1 gives 150 and −7 gives −4 + 150 = 146. The expected value is computed in 64 bits so
// INT_MIN cannot overflow.
TEST_F(FallingTest, ALifetimeBelowTwoHasNoRandomTerm) {
    for (int lifetime : {1, 0, -7, INT_MIN}) {
        SCOPED_TRACE(lifetime);
        Start(5);
        weather->SetLifetime(lifetime);
        weather->Draw(0, 0, 0, 0);
        const int64_t expected = std::max<int64_t>(int64_t{lifetime} * 2 / 3 + 150, INT_MIN);
        for (int i = 0; i < weather->GetParticleCount(); ++i) EXPECT_EQ(P(i).life, expected);
        // Kind 7 is drawn with the same small lifetimes only to check that nothing is reported as
        // an exception.
        Start(7);
        weather->SetLifetime(lifetime);
        for (int draw = 0; draw < 3; ++draw) weather->Draw(0, 0, 0, 0);
    }
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

// Kind 10 particles start at y 0 with x from −256 up to the width, a life of 32 and a divisor of
// 2. At width 1024 the size range is scaled by 1.2, so 60–130 becomes 72–156.
TEST_F(FallingTest, TopEdgeAnimationsStayAtTheTop) {
    for (int width : {800, 1024}) {
        Start(10, width, 600);
        weather->Draw(0, 0, 0, 0);
        for (int i = 0; i < weather->GetParticleCount(); ++i) {
            EXPECT_GE(P(i).x, -256);
            EXPECT_LT(P(i).x, width);
            EXPECT_EQ(P(i).y, 0);
            EXPECT_EQ(P(i).life, 32);
            EXPECT_EQ(P(i).divisor, 2);
            EXPECT_GE(P(i).size, width > 900 ? 72 : 60);
            EXPECT_LE(P(i).size, width > 900 ? 156 : 130);
        }
        graphic.Clear();
        // Three draws keep y at 0, count life down from 32 to 29 and show frame 3 / 2 % 3 = 1 of
        // image 570.
        for (int draw = 1; draw <= 3; ++draw) weather->Draw(0, 0, 0, 0);
        ASSERT_EQ(graphic.sprites.size(), 3u * weather->GetParticleCount());
        const auto& last = graphic.sprites.back();
        EXPECT_EQ(last.texture, images[570]);
        EXPECT_EQ(last.y, 0);
        EXPECT_EQ(last.frame, 3u / 2 % 3);
        EXPECT_EQ(P(0).life, 29);
    }
}

// ---- Clouds -------------------------------------------------------------------------------------------

class CloudTest : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        ASSERT_TRUE(weather->Init(800, 600));
        // Both cloud layers need all four images, 501–504, each with four frames.
        for (int i = 0; i < 4; ++i) clouds[i] = AddImage(Id(49, 501 + i), 4);
    }
    CTextureInterface* clouds[4] = {};
};

// Brightness is clamped: INT_MAX draws like 100 (190) and INT_MIN like −100 (110). The Draw
// arguments pass straight through as tileX, tileY, x and y, and the colour stays 0xFFEFEFEF until
// SetColor replaces it.
TEST_F(CloudTest, StaticLayerPassesBrightnessColourAndFog) {
    weather->SetWeather(2);
    for (auto [brightness, level] : {std::pair{0, 155}, {-100, 110}, {100, 190}, {20, 175}, {INT_MAX, 190},
                                     {INT_MIN, 110}}) {
        weather->SetCloudBrightness(brightness);
        graphic.Clear();
        weather->Draw(3, 4, 5, 6);
        ASSERT_EQ(graphic.clouds.size(), 1u);
        const auto& c = graphic.clouds[0];
        EXPECT_EQ(c.level, level) << brightness;
        EXPECT_EQ(c.fog, 1);
        EXPECT_EQ(c.colour, 0xFFEFEFEFu);
        EXPECT_EQ(c.tileX, 3);
        EXPECT_EQ(c.tileY, 4);
        EXPECT_EQ(c.x, 5);
        EXPECT_EQ(c.y, 6);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.textures[i], clouds[i]);
    }
    weather->SetColor(0xFF112233u);
    graphic.Clear();
    weather->Draw(0, 0, 0, 0);
    ASSERT_EQ(graphic.clouds.size(), 1u);
    EXPECT_EQ(graphic.clouds[0].colour, 0xFF112233u);
    // With the graphics object's skipped flag set, no cloud layer is recorded.
    graphic.skipped = 1;
    graphic.Clear();
    weather->Draw(0, 0, 0, 0);
    EXPECT_TRUE(graphic.clouds.empty());
}

// At the default speed the layer advances one unit per millisecond and wraps at 2048: after 2500
// ms the level is 2500 − 2048 = 452.
TEST_F(CloudTest, ScrollingLayerAdvancesWithTheTicksAndWraps) {
    weather->SetWeather(3);
    auto level = [&] {
        graphic.Clear();
        weather->Draw(0, 0, 0, 0);
        EXPECT_EQ(graphic.clouds.size(), 1u);
        EXPECT_EQ(graphic.clouds.back().fog, 0);
        EXPECT_EQ(graphic.clouds.back().colour, 0xFFC8AA70u);
        return graphic.clouds.back().level;
    };
    EXPECT_EQ(level(), 0);
    tick += 1000;  // 10 pixels a second at speed 10... x 0.1 per millisecond
    EXPECT_EQ(level(), 1000);
    tick += 1500;
    EXPECT_EQ(level(), 2500 - 2048);
}

// Fractional movement builds up across draws: 20 steps of 5 ms at 0.1 pixel per ms add up to 10,
// even though each step moves only half a pixel. At −20 the position goes back 2000 per second but
// stays within 0 to 2047. After five seconds it is fmod(10 − 10000 + 10240, 2048) = 250.
TEST_F(CloudTest, SlowAndNegativeSpeedsScrollSmoothlyWithinTheLayer) {
    weather->SetWeather(3);
    weather->SetCloudSpeed(-90);  // 1.0: 0.1 pixel a millisecond
    weather->Draw(0, 0, 0, 0);
    for (int step = 0; step < 20; ++step) {
        tick += 5;  // half a pixel each
        weather->Draw(0, 0, 0, 0);
    }
    EXPECT_EQ(graphic.clouds.back().level, 10);
    weather->SetCloudSpeed(-300);  // -20
    for (int step = 0; step < 5; ++step) {
        tick += 1000;  // 2,000 pixels back each
        weather->Draw(0, 0, 0, 0);
        EXPECT_GE(graphic.clouds.back().level, 0);
        EXPECT_LT(graphic.clouds.back().level, 2048);
    }
    EXPECT_NEAR(weather->GetCloudPosition(), std::fmod(10.0 - 5 * 2000.0 + 5 * 2048.0, 2048.0), 1e-6);
}

// With the cache cleared, neither the static nor the scrolling layer finds its images.
TEST_F(CloudTest, WithoutEveryCloudImageNothingIsDrawn) {
    manager.ClearCache();
    weather->SetWeather(2);
    weather->Draw(0, 0, 0, 0);
    weather->SetWeather(3);
    weather->Draw(0, 0, 0, 0);
    EXPECT_TRUE(graphic.clouds.empty());
}

// ---- Read back from the software device --------------------------------------------------------------

class WeatherPixelTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        drawtest::DrawTest::SetUp();
        // A fixed tick of 1000 makes every tick-based value repeat from run to run. TearDown
        // removes the hook so other tests see the real clock again.
        platform::SetTickCountHook([] { return 1000u; });
    }
    void TearDown() override {
        manager.ClearCache();
        platform::SetTickCountHook(nullptr);
        drawtest::DrawTest::TearDown();
    }
    CTexManager manager{nullptr};
};

TEST_F(WeatherPixelTest, AFallingImageShowsAtItsParticle) {
    // An opaque red square for every variant of kind 7.
    for (int index : {530, 531, 532, 533}) {
        sTexEncodeOptions_t options;
        std::string error;
        const auto bytes = EncodeTex({MakePicture(10, 10, [](int, int) { return 0xFF0000FFu; })}, options, &error);
        manager.DecodeTexture(Id(49, index), bytes.data(), unsigned(bytes.size()));
    }
    // One particle of kind 7: the first Draw starts it, and only the second Draw, between Begin
    // and End, reaches the device.
    CWeather weather(graphic.get(), &manager, nullptr);
    ASSERT_TRUE(weather.Init(kWidth, kHeight));
    weather.SetWeather(7);
    weather.SetParticleCount(0);
    weather.SetParticleCount(1);
    weather.Draw(0, 0, 0, 0);  // starts
    Begin();
    weather.Draw(0, 0, 0, 0);  // falls and draws
    End();
    const auto& p = weather.GetParticle(0);
    // The 10-pixel picture is scaled by size / 100, so a size of 100 gives a 10-pixel side.
    const int side = 10 * p.size / 100;
    ASSERT_GE(p.x, 0);
    ASSERT_LT(p.x + side / 2, kWidth);
    EXPECT_EQ(Pixel(p.x + side / 2, p.y + side / 2), 0xFFFF0000u);
    // Nothing outside the scaled square (a pixel of filtering allowed).
    const int changed = ChangedPixels();
    // The lower bound takes the smaller of side − 1 and the room to the right edge, because a
    // particle near the edge is clipped. The equality then requires every changed pixel to lie in
    // the square grown by one pixel on the top and left and two on the right and bottom.
    EXPECT_GE(changed, (side - 1) * std::min(side - 1, kWidth - p.x - 1));
    EXPECT_EQ(changed, ChangedPixels(std::max(p.x - 1, 0), std::max(p.y - 1, 0), std::min(p.x + side + 2, kWidth),
                                     p.y + side + 2));
}

}  // namespace
