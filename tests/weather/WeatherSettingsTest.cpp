// The weather's settings, kinds, scrolling and the particle passes, with a
// seeded random source and a graphics object that records.
#include <climits>
#include <cstdlib>

#include "WeatherSupport.h"

namespace {

using namespace weathertest;

// ---- Init and settings -----------------------------------------------------------------------------

TEST_F(WeatherTest, InitSetsTheDefaults) {
    // Each case sets density and kind before Init, so the checks show that Init resets them.
    // Widths up to 900 get 120 particles and wider views get 160 (900 → 120, 901 → 160). The
    // height does not enter the count here.
    struct Case {
        int width, height, count;
    } const cases[] = {{800, 600, 120}, {900, 600, 120}, {901, 600, 160}, {1024, 768, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        weather->SetDensity(3);
        weather->SetWeather(5);
        // Init runs again on the same object in every pass, so each pass also shows that a second
        // Init restores every default listed below.
        ASSERT_TRUE(weather->Init(c.width, c.height));
        EXPECT_EQ(weather->GetParticleCount(), c.count);
        EXPECT_EQ(weather->GetWeather(), 0);
        EXPECT_EQ(weather->GetLifetime(), 0);
        EXPECT_EQ(weather->GetDensity(), 20);
        EXPECT_EQ(weather->GetSpeed(), 45);
        int x = 0, y = 0;
        weather->GetDirection(&x, &y);
        EXPECT_EQ(x, -23);
        EXPECT_EQ(y, 120);
        weather->GetDrift(&x, &y);
        EXPECT_EQ(x, 2);
        EXPECT_EQ(y, 10);
        EXPECT_EQ(weather->GetFlakeSize(), 32);
        EXPECT_EQ(weather->GetColor(), 0xFFFFFFFFu);
        EXPECT_EQ(weather->GetCloudBrightness(), 0);
        EXPECT_FLOAT_EQ(weather->GetCloudSpeed(), 10.0f);
        // Live counts only particles with life above zero, so right after Init no particle is
        // running.
        EXPECT_EQ(Live(), 0);
    }
}

// Kind 1 at 800x600 leaves a known state (kind 1, 100 particles) that each refused Init must not
// touch.
TEST_F(WeatherTest, InitWithoutAreaIsRefusedAndKeepsTheState) {
    ASSERT_TRUE(weather->Init(800, 600));
    weather->SetWeather(1);
    // A zero or negative value on either axis, or on both, is refused; INT_MIN covers the far end
    // of the negative range.
    for (auto [width, height] : {std::pair{0, 600}, {800, 0}, {-1, 600}, {800, INT_MIN}, {0, 0}}) {
        EXPECT_FALSE(weather->Init(width, height)) << width << "x" << height;
        EXPECT_EQ(weather->GetWeather(), 1);
        // 100 is the count kind 1 chose, not Init's default of 120, so a refused Init did not
        // reset anything.
        EXPECT_EQ(weather->GetParticleCount(), 100);
    }
}

TEST_F(WeatherTest, WithoutAViewUpdateAndDrawDoNothing) {
    // Constructed, never initialised: kinds that start particles stay idle.
    for (int kind : {1, 4, 5, 7, 10}) {
        SCOPED_TRACE(kind);
        // Density 100 and a positive lifetime would start particles at once in an initialised
        // weather, so the zero-live expectation rests only on the missing view.
        weather->SetParticleCount(10);
        weather->SetWeather(kind);
        weather->SetDensity(100);
        weather->SetLifetime(50);
        weather->Draw(0, 0, 0, 0);
        weather->Update(0, 0, 0, 0);
        EXPECT_EQ(Live(), 0);
        // The rain counter also stays at zero, so Draw without a view does not even count frames.
        EXPECT_EQ(weather->GetRainCounter(), 0);
    }
    // Skipping work without a view is not reported to the host as an exception.
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

TEST_F(WeatherTest, DensityIsClamped) {
    // Values outside 0..100 go to the nearest end, INT_MIN included; values inside are stored as
    // given.
    for (auto [given, stored] : {std::pair{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {37, 37}, {INT_MIN, 0}}) {
        weather->SetDensity(given);
        EXPECT_EQ(weather->GetDensity(), stored) << given;
    }
}

TEST_F(WeatherTest, ParticleCountWithinBoundsOnly) {
    ASSERT_TRUE(weather->Init(800, 600));
    // 7 differs from every default, so a refused call visibly leaves 7 in place.
    weather->SetParticleCount(7);
    // Counts below zero or above kMaxWeatherParticles are ignored, not clamped to the nearest
    // bound.
    for (int refused : {-1, INT_MIN, kMaxWeatherParticles + 1, INT_MAX}) {
        weather->SetParticleCount(refused);
        EXPECT_EQ(weather->GetParticleCount(), 7) << refused;
    }
    // Both bounds are accepted, zero included.
    for (int accepted : {0, kMaxWeatherParticles, 3}) {
        weather->SetParticleCount(accepted);
        EXPECT_EQ(weather->GetParticleCount(), accepted);
    }
    // Changing the count starts no particle and reports nothing.
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

TEST_F(WeatherTest, CloudSpeedFormula) {
    // The pairs fit (n + 100) / 10 in integer division formed without overflow: -95 gives 5 / 10 =
    // 0, -90 gives 1, and INT_MIN gives -214748354, truncated toward zero. No floor at zero
    // applies.
    for (auto [n, speed] : {std::pair{0, 10.0f}, {100, 20.0f}, {-100, 0.0f}, {-95, 0.0f}, {-90, 1.0f},
                            {INT_MAX, 214748374.0f}, {INT_MIN, -214748354.0f}}) {
        weather->SetCloudSpeed(n);
        EXPECT_FLOAT_EQ(weather->GetCloudSpeed(), speed) << n;
    }
}

TEST_F(WeatherTest, KindsSetTheirTable) {
    // Kind 1 lifetime is height * 12 / 500 + 12 (600 → 26). Kinds 5 to 13 use height * 120 / 500
    // (600 → 144, 768 → 184). Kind 10 uses height * 12 / 500 (600 → 14, 768 → 18).
    struct Case {
        int kind, width, height, lifetime, speed, density, count;
        bool waiting;
    } const cases[] = {
        {1, 800, 600, 600 * 12 / 500 + 12, 45, 20, 100, false},
        {1, 1024, 768, 768 * 12 / 500 + 12, 45, 20, 150, false},
        {5, 800, 600, 144, 3, 100, 200, true},   {6, 1024, 768, 184, 3, 100, 280, true},
        {9, 800, 600, 144, 3, 100, 200, true},   {7, 800, 600, 144, 3, 100, 130, true},
        {8, 1024, 768, 184, 3, 100, 180, true},  {11, 800, 600, 144, 3, 100, 150, true},
        {13, 1024, 768, 184, 3, 100, 200, true}, {10, 800, 600, 14, 40, 100, 30, true},
        {10, 1024, 768, 18, 40, 100, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(weather->Init(c.width, c.height));
        weather->SetWeather(c.kind);
        EXPECT_EQ(weather->GetWeather(), c.kind);
        EXPECT_EQ(weather->GetLifetime(), c.lifetime);
        EXPECT_EQ(weather->GetSpeed(), c.speed);
        EXPECT_EQ(weather->GetDensity(), c.density);
        // This is an assertion because the loop below indexes particles up to the expected count.
        ASSERT_EQ(weather->GetParticleCount(), c.count);
        // Kinds that wait leave every particle at a life in -200..-1, so none is live yet. Rows
        // with waiting false skip the loop through its condition.
        for (int i = 0; i < c.count && c.waiting; ++i) {
            EXPECT_GE(weather->GetParticle(i).life, -200);
            EXPECT_LE(weather->GetParticle(i).life, -1);
        }
    }
    // Kinds 2, 3 and 4 change nothing but the kind.
    ASSERT_TRUE(weather->Init(800, 600));
    for (int kind : {2, 3, 4}) {
        weather->SetWeather(kind);
        // From the 800x600 defaults, 120 particles, lifetime 0 and density 20 all survive kinds 2,
        // 3 and 4.
        EXPECT_EQ(weather->GetParticleCount(), 120);
        EXPECT_EQ(weather->GetLifetime(), 0);
        EXPECT_EQ(weather->GetDensity(), 20);
    }
}

// Host values at the ends of the 32-bit range: every product and sum is
// formed in 64 bits and clamped (the sanitizers stop any overflow).
TEST_F(WeatherTest, ExtremeHostValuesStayInRange) {
    for (int kind : {1, 4, 5, 7, 10, 2, 3}) {
        for (int value : {INT_MAX, INT_MIN}) {
            const int other = value == INT_MAX ? INT_MIN : INT_MAX;
            SCOPED_TRACE(testing::Message() << kind << " " << value);
            // An INT_MAX height drives lifetime products such as height * 120 / 500 past 32 bits.
            // A positive lifetime shows the product was not wrapped.
            ASSERT_TRUE(weather->Init(INT_MAX, INT_MAX));
            weather->SetWeather(kind);
            if (kind == 1 || kind >= 5) {
                EXPECT_GT(weather->GetLifetime(), 0);
            }
            weather->SetDensity(100);
            // Every setter, Update and Draw get the same extreme, after density 100 makes sure
            // particles start.
            weather->SetSpeed(value);
            weather->SetDirection(value, value);
            weather->SetDrift(value, value);
            weather->SetFlakeSize(value);
            weather->SetCloudBrightness(value);
            weather->SetCloudSpeed(value);
            for (int i = 0; i < 4; ++i) {
                weather->Update(value, value, value, value);
                weather->Draw(value, value, value, value);
                // Update alternates its first and last arguments between INT_MAX and INT_MIN, so
                // the view jumps across the whole range between consecutive calls.
                weather->Update(other, value, value, other);
                weather->Draw(value, value, value, value);
            }
            // An extreme lifetime followed by two Draws exercises starting particles with it and
            // stepping them.
            weather->SetLifetime(value);
            weather->Draw(0, 0, 0, 0);
            weather->Draw(0, 0, 0, 0);
        }
    }
    ASSERT_TRUE(weather->Init(800, 600));
    weather->SetWeather(1);
    // At an ordinary height the formula gives 600 * 12 / 500 + 12 = 14 + 12 = 26.
    EXPECT_EQ(weather->GetLifetime(), 600 * 12 / 500 + 12);
    ASSERT_TRUE(weather->Init(800, INT_MAX));
    weather->SetWeather(1);
    // 2147483647 * 12 / 500 + 12 = 51539607 + 12 = 51539619. This fits in int, but the product
    // needs 64 bits.
    EXPECT_EQ(weather->GetLifetime(), int(int64_t{INT_MAX} * 12 / 500 + 12));
    weather->SetWeather(5);
    // 2147483647 * 120 / 500 = 515396075, again formed in 64 bits.
    EXPECT_EQ(weather->GetLifetime(), int(int64_t{INT_MAX} * 120 / 500));
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

// ---- Scroll ------------------------------------------------------------------------------------------------

class ScrollTest : public WeatherTest {
protected:
    // 4 live particles at known places.
    void Place() {
        weather->SetParticleCount(4);
        const int xs[4] = {100, 10, 750, 400};
        for (int i = 0; i < 4; ++i) {
            // GetParticle returns a const reference, and the test edits the particle in place to
            // set up known positions and lives.
            auto& p = const_cast<CWeather::sParticle_t&>(weather->GetParticle(i));
            p.x = xs[i];
            p.y = 50;
            // Life 20 keeps the first three live for the scroll checks. Life 0 makes the fourth
            // one that scrolling must skip.
            p.life = i == 3 ? 0 : 20;  // the last one is idle
        }
    }
    int X(int i) { return weather->GetParticle(i).x; }
    int Y(int i) { return weather->GetParticle(i).y; }
};

TEST_F(ScrollTest, FirstScrollOnlyRecordsAndTheSamePositionMovesNothing) {
    ASSERT_TRUE(weather->Init(800, 600));
    Place();
    weather->Scroll(500, 300);
    EXPECT_EQ(X(0), 100);
    weather->Scroll(500, 300);
    EXPECT_EQ(X(0), 100);
    EXPECT_EQ(Y(0), 50);
    // Moving the view by (+20, -10) moves live particles by (-20, +10): x 100 → 80 and y 50 → 60.
    weather->Scroll(520, 290);
    EXPECT_EQ(X(0), 80);
    EXPECT_EQ(Y(0), 60);
    EXPECT_EQ(X(3), 400);  // idle particles stay
    EXPECT_EQ(Y(3), 50);
    // Init forgets the position: the next Scroll only records again.
    ASSERT_TRUE(weather->Init(800, 600));
    Place();
    // If the position recorded at (520, 290) had survived Init, this Scroll would move particle 0.
    // It stays at 100.
    weather->Scroll(0, 0);
    EXPECT_EQ(X(0), 100);
}

// A recorded (0, 0) is not treated as unset: 0 → 30 shifts particles by -30, and 30 → 0 shifts
// them back.
TEST_F(ScrollTest, TheMapCornerIsAPositionLikeAnyOther) {
    ASSERT_TRUE(weather->Init(800, 600));
    Place();
    weather->Scroll(0, 0);
    weather->Scroll(30, 0);
    EXPECT_EQ(X(0), 70);
    weather->Scroll(0, 0);
    EXPECT_EQ(X(0), 100);
}

// A particle below 0 gains width + 32, and one above width + 32 (832 here) loses 832. x = 800 is
// not above 832, so particle 2 keeps it.
TEST_F(ScrollTest, ParticlesWrapWithA32PixelMargin) {
    ASSERT_TRUE(weather->Init(800, 600));
    Place();
    weather->Scroll(1000, 1000);
    weather->Scroll(1050, 1000);  // view moves right 50: x 10 -> -40 wraps to 792
    EXPECT_EQ(X(0), 50);
    EXPECT_EQ(X(1), -40 + 800 + 32);
    EXPECT_EQ(X(2), 700);
    weather->Scroll(950, 1000);  // back left 100: 792 + 100 = 892 wraps to 60
    EXPECT_EQ(X(1), 892 - 800 - 32);
    EXPECT_EQ(X(2), 800);  // not above 832: stays
}

// Kind 4 at density 0 starts no new particles over the placed ones. Zero velocity leaves only the
// scroll to move particle 0.
TEST_F(ScrollTest, UpdateScrollsToTheTileAndPixel) {
    ASSERT_TRUE(weather->Init(800, 600));
    weather->SetWeather(4);
    Place();
    weather->SetDensity(0);
    weather->Scroll(3 * 64 + 5, 2 * 32 + 1);
    auto& p = const_cast<CWeather::sParticle_t&>(weather->GetParticle(0));
    p.velocityX = p.velocityY = 0;
    // Judging by these numbers, Update takes tile x, tile y, pixel x and pixel y with 64x32 tiles.
    // The view is 3 * 64 + 15 = 207 against the recorded 197, so it moves 10 pixels right and x
    // goes 100 → 90.
    weather->Update(3, 2, 15, 1);  // 10 pixels right
    EXPECT_EQ(X(0), 90);
}

// ---- Rain ---------------------------------------------------------------------------------------------------

class RainTest : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        ASSERT_TRUE(weather->Init(800, 600));
        // Every rain test starts with 100 drops, lifetime 26, speed 45 and direction (-23, 120)
        // from Init and kind 1.
        weather->SetWeather(1);
    }
};

TEST_F(RainTest, AtFullDensityEveryIdleDropStartsAtTheTopEdge) {
    // At density 100 one Draw starts every idle drop in the same frame.
    weather->SetDensity(100);
    weather->Draw(0, 0, 0, 0);
    int x = 0, y = 0;
    weather->GetDirection(&x, &y);
    for (int i = 0; i < weather->GetParticleCount(); ++i) {
        const auto& p = weather->GetParticle(i);
        EXPECT_EQ(p.y, 0);
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 800);
        EXPECT_EQ(p.life, weather->GetLifetime());
        // streak = direction x r / 100 -/+ 1 with r in 0..99.
        EXPECT_LE(p.streakX, -1);
        // With r at most 99, -23 * 99 / 100 = -22, and the -1 gives -23. For y, 120 * 99 / 100 =
        // 118, and the +1 gives 119. The ±1 keeps a streak nonzero even when r is 0.
        EXPECT_GE(p.streakX, -23 * 99 / 100 - 1);
        EXPECT_GE(p.streakY, 1);
        EXPECT_LE(p.streakY, 120 * 99 / 100 + 1);
        // Velocity is speed * streak / 100 truncated toward zero; for example a streak of -23
        // gives 45 * -23 / 100 = -10.
        EXPECT_EQ(p.velocityX, 45 * p.streakX / 100);
        EXPECT_EQ(p.velocityY, 45 * p.streakY / 100);
    }
}

TEST_F(RainTest, DropsMoveByTheirVelocityAndAreDrawnAsStreaks) {
    weather->SetDensity(100);
    weather->Draw(0, 0, 0, 0);
    std::vector<CWeather::sParticle_t> before;
    for (int i = 0; i < weather->GetParticleCount(); ++i) before.push_back(weather->GetParticle(i));
    graphic.Clear();
    // The second Draw moves each drop by its velocity and takes one from its life. It records all
    // streaks in one line call: even points are the heads at the new position, odd points the head
    // plus the streak.
    weather->Draw(0, 0, 0, 0);
    ASSERT_EQ(graphic.lines.size(), 1u);
    const auto& lines = graphic.lines[0];
    ASSERT_EQ(lines.points.size(), 2 * before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const auto& p = weather->GetParticle(int(i));
        EXPECT_EQ(p.x, before[i].x + before[i].velocityX);
        EXPECT_EQ(p.y, before[i].y + before[i].velocityY);
        EXPECT_EQ(p.life, before[i].life - 1);
        EXPECT_EQ(lines.points[2 * i].x, p.x);
        EXPECT_EQ(lines.points[2 * i].y, p.y);
        EXPECT_EQ(lines.points[2 * i + 1].x, p.x + p.streakX);
        EXPECT_EQ(lines.points[2 * i + 1].y, p.y + p.streakY);
    }
    EXPECT_EQ(graphic.modes.front(), 0);
}

TEST_F(RainTest, DensityZeroStartsNone) {
    // With no drop running, Draw makes no line call at all, not even an empty one.
    weather->SetDensity(0);
    for (int i = 0; i < 50; ++i) weather->Draw(0, 0, 0, 0);
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(graphic.lines.empty());
}

TEST_F(RainTest, ADropReachingTheBottomEndsWithoutSplash) {
    // At height 40 with lifetime 1000, every drop reaches the bottom long before its life runs
    // out. Its life must then end at 0 or below, never in the splash range 1..12.
    ASSERT_TRUE(weather->Init(800, 40));
    weather->SetWeather(1);
    weather->SetLifetime(1000);
    weather->SetDensity(100);
    for (int draw = 0; draw < 30; ++draw) {
        weather->Draw(0, 0, 0, 0);
        weather->Update(0, 0, 0, 0);
        for (int i = 0; i < weather->GetParticleCount(); ++i) {
            const int life = weather->GetParticle(i).life;
            EXPECT_TRUE(life <= 0 || life > 12) << life;
        }
    }
}

TEST_F(RainTest, SplashCountdownRequestsTheSplashImages) {
    weather->SetDensity(100);
    // Lifetime 14 puts every drop at 12 after two Draws of falling. Twelve Updates then count the
    // splash phase down to zero. With no image added in this test, no sprite is recorded.
    weather->SetLifetime(14);
    weather->Draw(0, 0, 0, 0);   // start at 14
    weather->Draw(0, 0, 0, 0);   // 13
    weather->Draw(0, 0, 0, 0);   // 12: no longer falls
    for (int i = 0; i < weather->GetParticleCount(); ++i) ASSERT_EQ(weather->GetParticle(i).life, 12);
    for (int tick = 0; tick < 12; ++tick) weather->Update(0, 0, 0, 0);
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(graphic.sprites.empty());
}

TEST_F(RainTest, EveryThreeThousandAndFirstDrawChangesTheWeather) {
    // Density 0 and direction x 0 make the change visible: afterwards density and direction must
    // come from the random pick.
    weather->SetDensity(0);  // nothing starts; only the counter runs
    weather->SetDirection(0, 120);
    for (int draw = 0; draw < 3000; ++draw) weather->Draw(0, 0, 0, 0);
    EXPECT_EQ(weather->GetRainCounter(), 3000);
    EXPECT_EQ(weather->GetDensity(), 0);
    // Draw 3001 resets the counter and picks density 15..35 and a direction x of magnitude 8..18.
    // Seeds 2..200 reseed and rewind the counter to repeat that step with other random draws.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        if (seed > 1) {
            weather->SeedRandom(seed);
            weather->SetRainCounter(3000);
        }
        weather->Draw(0, 0, 0, 0);
        EXPECT_EQ(weather->GetRainCounter(), 0);
        int x = 0, y = 0;
        weather->GetDirection(&x, &y);
        EXPECT_GE(weather->GetDensity(), 15);
        EXPECT_LE(weather->GetDensity(), 35);
        EXPECT_GE(std::abs(x), 8) << seed;
        EXPECT_LE(std::abs(x), 18) << seed;
        EXPECT_EQ(y, 120);
    }
}

TEST_F(RainTest, ColoursFollowTheLight) {
    weather->SetDensity(100);
    // The Draw that starts the drops records no line call, so three Draws give the two calls
    // asserted below.
    weather->Draw(0, 0, 0, 0);
    // With the light's ambient set, every streak point takes the ambient colour. With the light
    // disabled, heads and tails alternate between two fixed colours.
    light.SetAmbient(0x80102030u);
    weather->Draw(0, 0, 0, 0);
    light.SetEnabled(0);
    weather->Draw(0, 0, 0, 0);
    ASSERT_EQ(graphic.lines.size(), 2u);
    for (size_t i = 0; i < graphic.lines[0].colours.size(); ++i)
        EXPECT_EQ(graphic.lines[0].colours[i], 0x80102030u);
    for (size_t i = 0; i < graphic.lines[1].colours.size(); ++i)
        EXPECT_EQ(graphic.lines[1].colours[i], i % 2 ? 0x77C8E7FFu : 0x33C8E7FFu);
}

// ---- Kind 4 -------------------------------------------------------------------------------------------------

TEST_F(WeatherTest, Kind4ParticlesMoveAndTurnButAreNotDrawn) {
    ASSERT_TRUE(weather->Init(800, 600));
    // Kind 4 particles start with life 500, an angle step of 2..21, and a size of 20..99 percent
    // of flake size 32 (6..31).
    weather->SetWeather(4);
    weather->SetDensity(100);
    weather->SetLifetime(500);
    weather->Draw(0, 0, 0, 0);
    for (int i = 0; i < weather->GetParticleCount(); ++i) {
        const auto& p = weather->GetParticle(i);
        EXPECT_EQ(p.life, 500);
        EXPECT_GE(p.angleStep, 2);
        EXPECT_LE(p.angleStep, 21);
        EXPECT_GE(p.size, 32 * 20 / 100);
        EXPECT_LE(p.size, 32 * 99 / 100);
    }
    // This is a copy taken before the Update and Draw, which both step the particle: y moves two
    // velocity steps, the angle moves two steps mod 360, and life drops by 2. Neither call records
    // a sprite or a line.
    const auto first = weather->GetParticle(0);
    weather->Update(0, 0, 0, 0);
    weather->Draw(0, 0, 0, 0);
    const auto& p = weather->GetParticle(0);
    EXPECT_EQ(p.y, first.y + 2 * first.velocityY);
    EXPECT_EQ(p.angle, 2 * first.angleStep % 360);
    EXPECT_EQ(p.life, 498);
    EXPECT_TRUE(graphic.sprites.empty());
    EXPECT_TRUE(graphic.lines.empty());
}

}  // namespace
