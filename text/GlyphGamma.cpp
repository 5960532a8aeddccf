#include "text/GlyphGamma.h"

#include <cmath>

namespace {

float TransferValue(int i, float x, float exponent, int mode) {
    if (mode < 0) return x;
    const float srgb = i <= 10 ? static_cast<float>(i) / 3294.6f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (mode == 1) return srgb;
    if (mode == 2) return (srgb + static_cast<float>(i) / 255.0f) / 2.0f;
    return std::pow(x, exponent);
}

// Caller-supplied parameters can push a value out of 0..1 or make it NaN
// (a negative exponent at coverage 0); tables keep to the scale.
int32_t Fixed(float value) {
    if (!(value >= 0.0f)) return 0;
    if (value > 1.0f) return kGammaScale;
    return static_cast<int32_t>(static_cast<float>(kGammaScale) * value);
}

}  // namespace

int sGlyphGamma_t::Build(float gamma, float contrast, float exponent, int transferMode) {
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) * (1.0f / 255.0f);
        const float g = std::pow(x, 1.0f / gamma);
        const float v = g < 0.5f ? std::pow(2.0f * g, contrast) / 2.0f : 1.0f - std::pow(2.0f * (1.0f - g), contrast) / 2.0f;
        curve[i] = Fixed(v);
        transfer[i] = Fixed(TransferValue(i, x, exponent, transferMode));
    }
    transfer[256] = kGammaScale;
    for (int k = 0; k <= 4096; ++k) {
        int j = 128;
        for (int step = 64; step >= 1; step /= 2) j += 4 * k < transfer[j] ? -step : step;
        if (4 * k < transfer[j]) --j;
        inverse[k] = static_cast<uint8_t>(j < 0 ? 0 : j);
    }
    memoCoverage = 0;
    memoResult = 0;
    return transfer[255];
}

int sGlyphGamma_t::Lookup(int coverage) {
    // Coverage outside 0..255 would index past the curve.
    if (coverage < 0) coverage = 0;
    if (coverage > 255) coverage = 255;
    if (coverage == memoCoverage) return memoResult;
    const int64_t a = curve[coverage];
    int result;
    if (a <= 0) {
        result = 0;
    } else if (a >= kGammaScale) {
        result = 255;
    } else {
        int64_t index = ((kGammaScale - a) * transfer[0] + a * transfer[255]) / 65536;
        // The blend of two transfer values can exceed the inverse table when
        // a transfer mode overshoots the scale.
        if (index < 0) index = 0;
        if (index > 4096) index = 4096;
        result = inverse[index];
    }
    memoCoverage = coverage;
    memoResult = result;
    return result;
}
