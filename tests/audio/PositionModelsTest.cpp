// The level curve, the three positional models and the fade steps.
#include <gtest/gtest.h>

#include "audio/PositionModels.h"
#include "audio/SoundOutput.h"

namespace {

TEST(LevelCurve, TruncatedHundredthsOfADecibel) {
    struct Case { int level; int volume; };
    for (const Case& c : {Case{100, 0}, Case{10, -2000}, Case{1, -4000}, Case{0, -8000}, Case{80, -193},
                          Case{56, -503}, Case{9, -2091}}) {
        EXPECT_EQ(LevelToVolume(c.level), c.volume) << c.level;
    }
}

TEST(PositionModels, DistanceModelExamples) {
    struct Case { int s, dx, dy, volume, pan; };
    const Case cases[] = {
        {80, 3, 2, -503, 660}, {80, 20, 0, -2091, 9000}, {50, 20, 0, -8000, 9000},
        {80, -3, 0, -503, -660}, {80, 0, 0, -193, 0},
    };
    for (const Case& c : cases) {
        sPlacement_t p = AttenuationVol(c.s, 0, c.dx, 0, c.dy);
        EXPECT_EQ(p.volume, c.volume) << c.dx << "," << c.dy;
        EXPECT_EQ(p.pan, c.pan) << c.dx << "," << c.dy;
    }
    // Far coordinates do not overflow.
    sPlacement_t far = AttenuationVol(80, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX);
    EXPECT_EQ(far.volume, -2091);
    EXPECT_EQ(far.pan, 9000);
}

TEST(PositionModels, UpdateModelExamples) {
    sPlacement_t p = UpdateVol(80, 0, 0, 0, 20);  // d = 13.32 -> 13; v -> 3, raised to 7
    EXPECT_EQ(p.volume, LevelToVolume(7));
    EXPECT_EQ(UpdateVol(50, 0, 0, 0, 20).volume, LevelToVolume(3));
}

TEST(PositionModels, EnvironmentModel) {
    // Radius 5, dx 3, dy 4: r = 5, q = 0.
    auto edge = EnvironmentVol(80, 5, 0, 3, 0, 4);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->volume, -8000);
    EXPECT_FALSE(EnvironmentVol(80, 5, 0, 6, 0, 0));
    EXPECT_FALSE(EnvironmentVol(80, 0, 0, 1, 0, 0));
    EXPECT_FALSE(EnvironmentVol(80, 13, 0, 1, 0, 0));
    auto centre = EnvironmentVol(80, 5, 0, 0, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->volume, -193);
    EXPECT_EQ(centre->pan, 0);
    // A source on the right pans right, on the left left; at the radius the
    // pan stays within range instead of being refused.
    auto right = EnvironmentVol(100, 10, 0, 5, 0, 0);
    auto left = EnvironmentVol(100, 10, 0, -5, 0, 0);
    ASSERT_TRUE(right && left);
    EXPECT_EQ(right->pan, static_cast<int>(5000 * LevelCurve(50)));
    EXPECT_GT(right->pan, 0);
    EXPECT_EQ(left->pan, -right->pan);
    EXPECT_EQ(EnvironmentVol(100, 5, 0, 5, 0, 0)->pan, 10000);
    EXPECT_EQ(EnvironmentVol(100, 5, 0, -5, 0, 0)->pan, -10000);
    // The volume follows the sound level as at distance 0: q x S / 100.
    EXPECT_EQ(right->volume, LevelToVolume(50));
    EXPECT_EQ(EnvironmentVol(50, 10, 0, 5, 0, 0)->volume, LevelToVolume(25));
}

TEST(FadeStep, NeverRaisesNorFallsBelowSilence) {
    struct Case { int volume, step, next; };
    const Case cases[] = {
        {-500, -1000, -1500}, {-1500, -2000, -3500}, {-3500, -4000, -6000},
        {0, -1000, -1000},    {-8000, -1000, -9000}, {-9500, -4000, -10000},
        {-6000, -8000, -6000}, {-10000, -1000, -10000},
    };
    for (const Case& c : cases) EXPECT_EQ(NextFadeVolume(c.volume, c.step), c.next) << c.volume << " " << c.step;
}

}  // namespace
