// CWeatherRandom: the weather's own rand-like source, 0..32767. The weather
// formulas (rand x 20 / 32767, random n as rand modulo n) assume exactly that
// range, which the C library's rand does not have here; a source per object
// also lets tests seed it and replay a scene.
#pragma once

#include <cstdint>

class CWeatherRandom {
public:
    static constexpr int kMax = 32767;

    void Seed(uint32_t seed) { m_state = seed; }

    // The classic linear congruential step; the upper bits are the better ones.
    int Next() {
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

    // 0..n-1; 0 when n is not positive (no random term).
    int Below(int64_t n) { return n > 0 ? static_cast<int>(Next() % n) : 0; }

private:
    uint32_t m_state = 1;
};
