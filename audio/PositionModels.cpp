/*
 * Turns levels 0..100 into attenuation values through a cached log table, and computes volume and
 * pan from the listener and source coordinates under three models. The distance and update models
 * derive a level from the larger of the horizontal distance and the weighted vertical distance,
 * and they share one pan formula. The environment model works within a radius and answers nothing
 * outside it.
 */
#include "audio/PositionModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// The curve as a table of 101 values, filled once.
const std::array<double, 101>& Curve() {
    static const std::array<double, 101> table = [] {
        std::array<double, 101> t{};
        t[0] = 4.0;
        // t[100] is 0 and t[1] is 2, so LevelToVolume maps 100 to 0, 10 to -2000, 1 to -4000 and 0
        // to -8000.
        for (int k = 1; k <= 100; ++k) t[k] = std::log10(100.0 / k);
        return t;
    }();
    return table;
}

// Pan of the distance and update models: truncate(sqrt|dx|) x dx x 220 or 140.
int DistancePan(int64_t dx) {
    int64_t a = std::llabs(dx);
    int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(a)));
    // Bound dx first: beyond this the product is past the limits anyway.
    int64_t bounded = std::clamp<int64_t>(dx, -100000, 100000);
    // The weight is 220 under 4 units and 140 beyond. dx 2 gives 1 x 2 x 220 = 440 and dx 9 gives
    // 3 x 9 x 140 = 3780, both within ±9000.
    int64_t pan = std::min<int64_t>(root, 1000) * bounded * (a < 4 ? 220 : 140);
    return static_cast<int>(std::clamp<int64_t>(pan, -9000, 9000));
}

int ClampLevel(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 100)); }

}  // namespace

double LevelCurve(int level) { return Curve()[std::clamp(level, 0, 100)]; }

int LevelToVolume(int level) { return static_cast<int>(-2000.0 * LevelCurve(level)); }

sPlacement_t AttenuationVol(int soundLevel, int x0, int x1, int y0, int y1) {
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    int64_t ady = std::llabs(dy);
    int64_t adx = std::llabs(dx);
    // Vertical distance under 12 units counts two thirds. Level 100 with dx 5 and dy 3 gives d 5,
    // level 60 and volume -443. A far source drops to level 0, which is raised to 9 (volume -2091)
    // when the sound level is at least 60.
    float d = static_cast<float>(ady) * (ady < 12 ? 0.666f : 1.0f);
    if (static_cast<float>(adx) > d) d = static_cast<float>(adx);
    int64_t v = soundLevel - std::min<int64_t>(static_cast<int64_t>(d), int64_t{1} << 40) * 8;
    if (v <= 0) v = 0;
    if (soundLevel >= 60 && v < 9) v = 9;
    return {LevelToVolume(ClampLevel(v)), DistancePan(dx)};
}

sPlacement_t UpdateVol(int soundLevel, int x0, int x1, int y0, int y1) {
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    double d = static_cast<double>(std::llabs(dy)) * 0.666;
    if (static_cast<double>(std::llabs(dx)) > d) d = static_cast<double>(std::llabs(dx));
    int64_t v = soundLevel - std::min<int64_t>(static_cast<int64_t>(d), int64_t{1} << 40) * 8;
    // Unlike AttenuationVol, the vertical distance is always weighted, and the floors are 3 and 7.
    if (v <= 0) v = 3;
    if (soundLevel >= 60 && v < 7) v = 7;
    return {LevelToVolume(ClampLevel(v)), DistancePan(dx)};
}

std::optional<sPlacement_t> EnvironmentVol(int soundLevel, int radius, int x0, int x1, int y0, int y1) {
    if (radius < 1 || radius > 12) return std::nullopt;
    int64_t dx = static_cast<int64_t>(x1) - x0;
    bool left = dx < 0;
    if (left) dx = -dx;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    // With the listener on the source, the sound plays at the full sound level, centred.
    if (dx == 0 && dy == 0) return sPlacement_t{LevelToVolume(soundLevel), 0};
    if (dx > radius || dy > radius || dy < -radius) return std::nullopt;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (r > radius) return std::nullopt;
    // The pan grows as the source moves sideways, and the volume falls with the distance rounded
    // down. Radius 10, dx 4 and dy 3 give r 5, p 60 and pan 1109; q is 50, so at level 100 the
    // volume is -602. A source with dx equal to the radius reaches the 10000 cap.
    int64_t p = std::min<int64_t>((radius - dx) * 100 / radius, 100);
    int magnitude = std::min(static_cast<int>(5000.0 * LevelCurve(ClampLevel(p))), 10000);
    int64_t q = std::clamp<int64_t>((radius - r) * 100 / radius, 0, 100);
    int64_t scaled = q * std::clamp(soundLevel, 0, 100) / 100;
    return sPlacement_t{LevelToVolume(ClampLevel(scaled)), left ? -magnitude : magnitude};
}
