// sGlyphGamma_t: the tables that shape TrueType coverage before it becomes
// alpha. Fixed point with scale 16384: a contrast curve A over the coverage,
// a transfer table B and its inverse, and a one-entry memo, because runs of
// equal coverage (empty or fully inked pixels) are the common case.
#pragma once

#include <cstdint>

constexpr int kGammaScale = 16384;

struct sGlyphGamma_t {
    int32_t curve[256] = {};
    int32_t transfer[257] = {};
    uint8_t inverse[4097] = {};
    int memoCoverage = 0;
    int memoResult = 0;

    // Rebuilds the tables; returns the rebuilt transfer value B[255].
    int Build(float gamma, float contrast, float exponent, int transferMode);
    // Alpha 0..255 for a coverage value; values outside 0..255 are clamped.
    int Lookup(int coverage);
};
