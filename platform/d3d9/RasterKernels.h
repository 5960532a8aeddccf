// The rasteriser's per-pixel loops (blending and modulating rows), written
// once over a vector type `V` and compiled twice: four pixels at a time with
// SSE2 (Raster.cpp) and eight at a time with AVX2 (RasterAvx2.cpp, built with
// -mavx2). Every operation used works within 128-bit lanes, so both widths
// compute exactly the same pixels; the scalar tails are the same code too.
//
// Everything here has internal linkage: each including file gets its own
// copy, and no AVX2 instruction can leak into the SSE2 file's functions.
// RasterAvx2.cpp includes the standard headers first and this one under an
// AVX2 target pragma, so that only these loops are built for AVX2.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/D3D9.h"

namespace platform::d3d9 {
namespace {

// x * y / 255, rounded to nearest, exact for x or y = 0 or 255.
inline uint32_t Mul255(uint32_t x, uint32_t y) {
    uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t Modulate(uint32_t x, uint32_t y) {
    return Mul255(x >> 24, y >> 24) << 24 | Mul255((x >> 16) & 255, (y >> 16) & 255) << 16 |
           Mul255((x >> 8) & 255, (y >> 8) & 255) << 8 | Mul255(x & 255, y & 255);
}

// Four pixels in a 128-bit register.
struct Sse2 {
    using T = __m128i;
    static constexpr int kPixels = 4;
    static T Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Zero() { return _mm_setzero_si128(); }
    static T Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static T Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static bool AllEq32(T a, T b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
    static T Lo8(T a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    static T Hi8(T a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    static T Pack16(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T AddSat16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T AddSat8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T Mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T Shr16(T a, int n) { return _mm_srli_epi16(a, n); }
    static T Shr32(T a, int n) { return _mm_srli_epi32(a, n); }
    static T Shl32(T a, int n) { return _mm_slli_epi32(a, n); }
    // 16-bit word 3 of each pixel over the pixel's four words.
    static T SpreadWord3(T a) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    // Pixels 0, 1 (Lo) or 2, 3 (Hi) of each lane, a 32-bit value doubled.
    static T DupLo32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 0, 0)); }
    static T DupHi32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 2, 2)); }
};

#if defined(ENGINE_RASTER_AVX2)
// Eight pixels in a 256-bit register (two lanes of four).
struct Avx2 {
    using T = __m256i;
    static constexpr int kPixels = 8;
    static T Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static T Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static bool AllEq32(T a, T b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
    static T Lo8(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static T Hi8(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static T Pack16(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T AddSat16(T a, T b) { return _mm256_adds_epu16(a, b); }
    static T AddSat8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T Mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T Shr16(T a, int n) { return _mm256_srli_epi16(a, n); }
    static T Shr32(T a, int n) { return _mm256_srli_epi32(a, n); }
    static T Shl32(T a, int n) { return _mm256_slli_epi32(a, n); }
    static T SpreadWord3(T a) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    static T DupLo32(T a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 0, 0)); }
    static T DupHi32(T a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 2, 2)); }
};
#endif

// x * f / 255 rounded, per 16-bit word (x, f <= 255): (t + 128) * 257 >> 16.
template <class V>
inline typename V::T Mul255V(typename V::T x, typename V::T f) {
    return V::MulHi16(V::Add16(V::Mul16(x, f), V::Set16(128)), V::Set16(257));
}

// 255 - alpha of each pixel, over the pixel's four 16-bit words, for the
// low (Lo8) and high (Hi8) halves of a register of pixels.
template <class V>
inline void InverseAlphaWords(typename V::T s, typename V::T* lo, typename V::T* hi) {
    const typename V::T a32 = V::Shr32(s, 24);
    const typename V::T a16 = V::Or(a32, V::Shl32(a32, 16));
    *lo = V::Sub16(V::Set16(255), V::DupLo32(a16));
    *hi = V::Sub16(V::Set16(255), V::DupHi32(a16));
}

// ---- Blending with any factors ------------------------------------------------------

template <int F>
inline uint32_t Factor(uint32_t sc, uint32_t dc, uint32_t sa, uint32_t da) {
    if constexpr (F == D3DBLEND_ZERO) return 0;
    else if constexpr (F == D3DBLEND_ONE) return 255;
    else if constexpr (F == D3DBLEND_SRCCOLOR) return sc;
    else if constexpr (F == D3DBLEND_INVSRCCOLOR) return 255 - sc;
    else if constexpr (F == D3DBLEND_SRCALPHA) return sa;
    else if constexpr (F == D3DBLEND_INVSRCALPHA) return 255 - sa;
    else if constexpr (F == D3DBLEND_DESTALPHA) return da;
    else if constexpr (F == D3DBLEND_INVDESTALPHA) return 255 - da;
    else if constexpr (F == D3DBLEND_DESTCOLOR) return dc;
    else return 255 - dc;
}

// Factor F for the 16-bit words of pixels: sc, dc the colours, sa, da the
// alphas spread over each pixel's four words.
template <class V, int F>
inline typename V::T FactorV(typename V::T sc, typename V::T dc, typename V::T sa, typename V::T da) {
    const typename V::T c255 = V::Set16(255);
    if constexpr (F == D3DBLEND_ZERO) return V::Zero();
    else if constexpr (F == D3DBLEND_ONE) return c255;
    else if constexpr (F == D3DBLEND_SRCCOLOR) return sc;
    else if constexpr (F == D3DBLEND_INVSRCCOLOR) return V::Sub16(c255, sc);
    else if constexpr (F == D3DBLEND_SRCALPHA) return sa;
    else if constexpr (F == D3DBLEND_INVSRCALPHA) return V::Sub16(c255, sa);
    else if constexpr (F == D3DBLEND_DESTALPHA) return da;
    else if constexpr (F == D3DBLEND_INVDESTALPHA) return V::Sub16(c255, da);
    else if constexpr (F == D3DBLEND_DESTCOLOR) return dc;
    else return V::Sub16(c255, dc);
}

template <class V, int SF, int DF>
inline typename V::T BlendWords(typename V::T s, typename V::T d) {
    const typename V::T sa = V::SpreadWord3(s), da = V::SpreadWord3(d);
    typename V::T out = V::Zero();
    if constexpr (SF != D3DBLEND_ZERO) out = Mul255V<V>(s, FactorV<V, SF>(s, d, sa, da));
    if constexpr (DF != D3DBLEND_ZERO) out = V::AddSat16(out, Mul255V<V>(d, FactorV<V, DF>(s, d, sa, da)));
    return out;
}

template <class V, int SF, int DF>
void BlendGeneric(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int count, uint32_t orMask) {
    int i = 0;
    if (!mask) {
        const typename V::T orv = V::Set32(orMask);
        for (; i + V::kPixels <= count; i += V::kPixels) {
            const typename V::T s = V::Load(src + i), d = V::Load(dst + i);
            const typename V::T lo = BlendWords<V, SF, DF>(V::Lo8(s), V::Lo8(d));
            const typename V::T hi = BlendWords<V, SF, DF>(V::Hi8(s), V::Hi8(d));
            V::Store(dst + i, V::Or(V::Pack16(lo, hi), orv));
        }
    }
    for (; i < count; ++i) {
        if (mask && !mask[i]) continue;
        uint32_t s = src[i], d = dst[i], sa = s >> 24, da = d >> 24, out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
            uint32_t v = Mul255(sc, Factor<SF>(sc, dc, sa, da)) + Mul255(dc, Factor<DF>(sc, dc, sa, da));
            out |= std::min<uint32_t>(v, 255) << shift;
        }
        dst[i] = out | orMask;
    }
}

// ---- Source alpha / inverse source alpha ----------------------------------------------

// out = (s * a + d * (255 - a)) / 255 on every channel, rounded.
inline uint32_t BlendAlphaPixel(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24, na = 255 - a;
    uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * na + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

template <class V>
void BlendAlpha(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int count, uint32_t orMask) {
    int i = 0;
    if (!mask) {
        const typename V::T zero = V::Zero(), c255 = V::Set16(255), c128 = V::Set16(128);
        const typename V::T orv = V::Set32(orMask), alphaMask = V::Set32(0xFF000000u);
        for (; i + V::kPixels <= count; i += V::kPixels) {
            const typename V::T s = V::Load(src + i);
            const typename V::T sa = V::And(s, alphaMask);
            if (V::AllEq32(sa, alphaMask)) {
                V::Store(dst + i, V::Or(s, orv));
                continue;
            }
            if (V::AllEq32(sa, zero)) continue;
            const typename V::T d = V::Load(dst + i);
            typename V::T naLo, naHi;
            InverseAlphaWords<V>(s, &naLo, &naHi);
            const typename V::T aLo = V::Sub16(c255, naLo), aHi = V::Sub16(c255, naHi);
            typename V::T tLo = V::Add16(V::Mul16(V::Lo8(s), aLo), V::Mul16(V::Lo8(d), naLo));
            typename V::T tHi = V::Add16(V::Mul16(V::Hi8(s), aHi), V::Mul16(V::Hi8(d), naHi));
            tLo = V::Add16(tLo, c128);
            tHi = V::Add16(tHi, c128);
            tLo = V::Shr16(V::Add16(tLo, V::Shr16(tLo, 8)), 8);
            tHi = V::Shr16(V::Add16(tHi, V::Shr16(tHi, 8)), 8);
            V::Store(dst + i, V::Or(V::Pack16(tLo, tHi), orv));
        }
    }
    for (; i < count; ++i) {
        if (mask && !mask[i]) continue;
        uint32_t s = src[i], a = s >> 24;
        if (a == 255) dst[i] = s | orMask;
        else if (a != 0) dst[i] = BlendAlphaPixel(s, dst[i]) | orMask;
    }
}

// Premultiplied source over the destination: out = s + d * (255 - a) / 255.
// Equal to BlendAlpha on source texels premultiplied once (one rounding on
// each term).
template <class V>
void BlendPremultipliedOver(uint32_t* dst, const uint32_t* src, int count, uint32_t orMask) {
    int i = 0;
    const typename V::T zero = V::Zero(), c128 = V::Set16(128), c257 = V::Set16(257);
    const typename V::T orv = V::Set32(orMask), alphaMask = V::Set32(0xFF000000u);
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const typename V::T s = V::Load(src + i);
        if (V::AllEq32(V::And(s, alphaMask), alphaMask)) {
            V::Store(dst + i, V::Or(s, orv));
            continue;
        }
        if (V::AllEq32(s, zero)) continue;
        const typename V::T d = V::Load(dst + i);
        typename V::T naLo, naHi;
        InverseAlphaWords<V>(s, &naLo, &naHi);
        const typename V::T tLo = V::MulHi16(V::Add16(V::Mul16(V::Lo8(d), naLo), c128), c257);
        const typename V::T tHi = V::MulHi16(V::Add16(V::Mul16(V::Hi8(d), naHi), c128), c257);
        V::Store(dst + i, V::Or(V::AddSat8(V::Pack16(tLo, tHi), s), orv));
    }
    for (; i < count; ++i) {
        uint32_t s = src[i], a = s >> 24;
        if (a == 255) {
            dst[i] = s | orMask;
        } else if (s != 0) {
            uint32_t d = dst[i], na = 255 - a, out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= std::min<uint32_t>(255, ((s >> shift) & 255) + Mul255((d >> shift) & 255, na)) << shift;
            dst[i] = out | orMask;
        }
    }
}

// ---- Modulating ---------------------------------------------------------------------------

// out = texels x modulator, channel by channel (Modulate on every pixel).
template <class V>
void ModulateRow(uint32_t* out, const uint32_t* texels, int count, uint32_t modulator) {
    int i = 0;
    const typename V::T m = V::Lo8(V::Set32(modulator));
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const typename V::T s = V::Load(texels + i);
        V::Store(out + i, V::Pack16(Mul255V<V>(V::Lo8(s), m), Mul255V<V>(V::Hi8(s), m)));
    }
    for (; i < count; ++i) out[i] = Modulate(texels[i], modulator);
}

// out = a x b, channel by channel, for two arrays.
template <class V>
void ModulateRows(uint32_t* out, const uint32_t* a, const uint32_t* b, int count) {
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const typename V::T x = V::Load(a + i), y = V::Load(b + i);
        V::Store(out + i, V::Pack16(Mul255V<V>(V::Lo8(x), V::Lo8(y)), Mul255V<V>(V::Hi8(x), V::Hi8(y))));
    }
    for (; i < count; ++i) out[i] = Modulate(a[i], b[i]);
}

// ---- The set of loops for one width ------------------------------------------------------

template <class V, int SF>
BlendFn PickBlendD(uint32_t df) {
    switch (df) {
    case D3DBLEND_ZERO: return &BlendGeneric<V, SF, D3DBLEND_ZERO>;
    case D3DBLEND_ONE: return &BlendGeneric<V, SF, D3DBLEND_ONE>;
    case D3DBLEND_SRCCOLOR: return &BlendGeneric<V, SF, D3DBLEND_SRCCOLOR>;
    case D3DBLEND_INVSRCCOLOR: return &BlendGeneric<V, SF, D3DBLEND_INVSRCCOLOR>;
    case D3DBLEND_SRCALPHA: return &BlendGeneric<V, SF, D3DBLEND_SRCALPHA>;
    case D3DBLEND_INVSRCALPHA: return &BlendGeneric<V, SF, D3DBLEND_INVSRCALPHA>;
    case D3DBLEND_DESTALPHA: return &BlendGeneric<V, SF, D3DBLEND_DESTALPHA>;
    case D3DBLEND_INVDESTALPHA: return &BlendGeneric<V, SF, D3DBLEND_INVDESTALPHA>;
    case D3DBLEND_DESTCOLOR: return &BlendGeneric<V, SF, D3DBLEND_DESTCOLOR>;
    default: return &BlendGeneric<V, SF, D3DBLEND_INVDESTCOLOR>;
    }
}

// The blend function for enabled blending with factors sf, df (neither the
// copy nor the source-alpha pair, which the caller takes first).
template <class V>
BlendFn PickBlendFactors(uint32_t sf, uint32_t df) {
    if (sf < D3DBLEND_ZERO || sf > D3DBLEND_INVDESTCOLOR) sf = D3DBLEND_ONE;
    if (df < D3DBLEND_ZERO || df > D3DBLEND_INVDESTCOLOR) df = D3DBLEND_ZERO;
    switch (sf) {
    case D3DBLEND_ZERO: return PickBlendD<V, D3DBLEND_ZERO>(df);
    case D3DBLEND_ONE: return PickBlendD<V, D3DBLEND_ONE>(df);
    case D3DBLEND_SRCCOLOR: return PickBlendD<V, D3DBLEND_SRCCOLOR>(df);
    case D3DBLEND_INVSRCCOLOR: return PickBlendD<V, D3DBLEND_INVSRCCOLOR>(df);
    case D3DBLEND_SRCALPHA: return PickBlendD<V, D3DBLEND_SRCALPHA>(df);
    case D3DBLEND_INVSRCALPHA: return PickBlendD<V, D3DBLEND_INVSRCALPHA>(df);
    case D3DBLEND_DESTALPHA: return PickBlendD<V, D3DBLEND_DESTALPHA>(df);
    case D3DBLEND_INVDESTALPHA: return PickBlendD<V, D3DBLEND_INVDESTALPHA>(df);
    case D3DBLEND_DESTCOLOR: return PickBlendD<V, D3DBLEND_DESTCOLOR>(df);
    default: return PickBlendD<V, D3DBLEND_INVDESTCOLOR>(df);
    }
}

template <class V>
constexpr RowKernels MakeKernels() {
    RowKernels k;
    k.blendAlpha = &BlendAlpha<V>;
    k.blendFactors = &PickBlendFactors<V>;
    k.premultipliedOver = &BlendPremultipliedOver<V>;
    k.modulateRow = &ModulateRow<V>;
    k.modulateRows = &ModulateRows<V>;
    return k;
}

}  // namespace
}  // namespace platform::d3d9
