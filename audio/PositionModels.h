// Levels and the positional models. Volumes and pans are hundredths of a
// decibel: volume -10000..0, pan -10000 (left)..10000 (right). A level
// 0..100 becomes truncate(-2000 x L(level)) with L(k) = log10(100 / k) and
// L(0) = 4. Positions are the host's map units, the listener at (x0, y0) and
// the source at (x1, y1); the arithmetic is 64-bit, so no coordinate overflows.
#pragma once

#include <cstdint>
#include <optional>

// L(level), level clamped to 0..100.
double LevelCurve(int level);
// truncate(-2000 x L(level)).
int LevelToVolume(int level);

struct sPlacement_t {
    int volume;
    int pan;
};

// The distance model for every category but the environment (PlayEx):
// always audible.
sPlacement_t AttenuationVol(int soundLevel, int x0, int x1, int y0, int y1);
// The update model of UpdateSoundPosition.
sPlacement_t UpdateVol(int soundLevel, int x0, int x1, int y0, int y1);
// The environment model (category 9) with radius R: a source on the right pans
// right; the pan stays within -10000..10000; the volume is scaled by the sound
// level as at distance 0. Nothing when the source is out of reach.
std::optional<sPlacement_t> EnvironmentVol(int soundLevel, int radius, int x0, int x1, int y0, int y1);
