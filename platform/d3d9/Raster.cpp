// The rasteriser: triangle set-up, spans, sampling, stage combining, alpha
// test, blending and the unscaled sprite blit. See Raster.h for the
// conventions. Inner loops take no state lookups: everything that depends on
// the device states is chosen once per draw as a function pointer.
#include "platform/d3d9/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/RasterKernels.h"

namespace platform::d3d9 {
namespace {

// Spans are worked in pieces of at most 256 pixels so that RunSpan's buffers can live on the
// stack; a 600-pixel span runs as 256 + 256 + 88.
constexpr int kChunk = 256;  // pixels per span chunk (stack buffers)
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Adds the four bytes separately, each saturating at 255: 0x80FF0010 + 0x80020005 gives
// 0xFFFF0015.
inline uint32_t AddSat(uint32_t x, uint32_t y) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= std::min<uint32_t>(255, ((x >> s) & 255) + ((y >> s) & 255)) << s;
    return out;
}

// ---- Sampling ------------------------------------------------------------------

enum Address { kWrapPow2, kWrap, kClamp };

// Maps an integer texel coordinate into 0..size-1. WrapPow2 masks, which is only right when size
// is a power of two. Wrap takes the remainder and lifts negative results, so -1 with size 5 gives
// 4. Clamp pins the value to the edges.
template <int A>
inline int Addr(int64_t i, int size) {
    if constexpr (A == kWrapPow2) {
        return static_cast<int>(i & (size - 1));
    } else if constexpr (A == kWrap) {
        int64_t r = i % size;
        return static_cast<int>(r < 0 ? r + size : r);
    } else {
        return static_cast<int>(i < 0 ? 0 : (i >= size ? size - 1 : i));
    }
}

// (a * (256 - f) + b * f) / 256 on all four channels, f in 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t g = 256 - f;
    // Red and blue are handled together, and likewise alpha and green, each pair in one multiply.
    // A channel times at most 256 fits in 16 bits, so the pairs never spill into each other.
    // Example: a=0, b=0xFF, f=128 gives (0xFF*128)>>8 = 0x7F.
    uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// u and v are 16.16 texel coordinates, and du, dv are steps per pixel; count ARGB texels go to
// `out`. Point sampling takes the texel that holds the coordinate. Linear sampling blends the 2x2
// neighbours with 8-bit weights taken from the fraction.
template <bool Linear, int AU, int AV>
void Sample(const Texture2D& t, int64_t u, int64_t v, int64_t du, int64_t dv, uint32_t* out, int count) {
    const uint32_t* texels = t.texels;
    const int w = t.width, h = t.height;
    if constexpr (!Linear) {
        if (dv == 0) {
            const uint32_t* row = texels + static_cast<size_t>(Addr<AV>(v >> 16, h)) * w;
            for (int i = 0; i < count; ++i, u += du) out[i] = row[Addr<AU>(u >> 16, w)];
            return;
        }
        for (int i = 0; i < count; ++i, u += du, v += dv)
            out[i] = texels[static_cast<size_t>(Addr<AV>(v >> 16, h)) * w + Addr<AU>(u >> 16, w)];
    } else {
        // The half-texel shift puts texel centres on integers. u = 0x18000 (1.5 texels) becomes
        // 0x10000, so fu is 0 and texel 1 comes back unblended.
        u -= 0x8000;
        v -= 0x8000;
        if (dv == 0) {
            // Rows fixed along the span (axis-aligned stretches): one vertical weight.
            int64_t iv = v >> 16;
            // The weight is the top 8 bits of the fraction, 0..255. When it is 0 the second row is
            // not blended in at all.
            uint32_t fv = static_cast<uint32_t>((v >> 8) & 255);
            const uint32_t* r0 = texels + static_cast<size_t>(Addr<AV>(iv, h)) * w;
            const uint32_t* r1 = texels + static_cast<size_t>(Addr<AV>(iv + 1, h)) * w;
            for (int i = 0; i < count; ++i, u += du) {
                int64_t iu = u >> 16;
                uint32_t fu = static_cast<uint32_t>((u >> 8) & 255);
                int x0 = Addr<AU>(iu, w), x1 = Addr<AU>(iu + 1, w);
                uint32_t top = Lerp(r0[x0], r0[x1], fu);
                out[i] = fv ? Lerp(top, Lerp(r1[x0], r1[x1], fu), fv) : top;
            }
            return;
        }
        for (int i = 0; i < count; ++i, u += du, v += dv) {
            int64_t iu = u >> 16, iv = v >> 16;
            uint32_t fu = static_cast<uint32_t>((u >> 8) & 255), fv = static_cast<uint32_t>((v >> 8) & 255);
            int x0 = Addr<AU>(iu, w), x1 = Addr<AU>(iu + 1, w);
            const uint32_t* r0 = texels + static_cast<size_t>(Addr<AV>(iv, h)) * w;
            const uint32_t* r1 = texels + static_cast<size_t>(Addr<AV>(iv + 1, h)) * w;
            uint32_t top = fu ? Lerp(r0[x0], r0[x1], fu) : r0[x0];
            uint32_t bottom = fu ? Lerp(r1[x0], r1[x1], fu) : r1[x0];
            out[i] = fv ? Lerp(top, bottom, fv) : top;
        }
    }
}

// PickU and PickV turn the runtime address kinds into one of nine template instances per filter,
// so the per-pixel loop never branches on the address mode.
template <bool Linear, int AU>
SampleFn PickV(int av) {
    switch (av) {
    case kWrapPow2: return &Sample<Linear, AU, kWrapPow2>;
    case kWrap: return &Sample<Linear, AU, kWrap>;
    default: return &Sample<Linear, AU, kClamp>;
    }
}

template <bool Linear>
SampleFn PickU(int au, int av) {
    switch (au) {
    case kWrapPow2: return PickV<Linear, kWrapPow2>(av);
    case kWrap: return PickV<Linear, kWrap>(av);
    default: return PickV<Linear, kClamp>(av);
    }
}

int AddressKind(uint32_t mode, int size) {
    // Mirror is treated as wrap. Sizes that are powers of two mask (256 gives WrapPow2), other
    // sizes take a remainder (100 gives Wrap), and every other mode clamps.
    if (mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_MIRROR) return (size & (size - 1)) == 0 ? kWrapPow2 : kWrap;
    return kClamp;
}

SampleFn PickSampler(uint32_t filter, uint32_t addressU, uint32_t addressV, int width, int height) {
    // Anisotropic filtering is treated as linear; any other filter value samples the nearest
    // texel.
    bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
    int au = AddressKind(addressU, width), av = AddressKind(addressV, height);
    return linear ? PickU<true>(au, av) : PickU<false>(au, av);
}

// ---- Stage combining -------------------------------------------------------------

enum CombineOp { kSel1, kSel2, kMod, kAdd, kPass };

// kPass, produced by DISABLE, hands on the incoming current value untouched.
inline uint32_t Apply(int op, uint32_t a, uint32_t b, uint32_t current) {
    switch (op) {
    case kSel1: return a;
    case kSel2: return b;
    case kMod: return Modulate(a, b);
    case kAdd: return AddSat(a, b);
    default: return current;
    }
}

// A stride of 1 reads a per-pixel array and a stride of 0 re-reads one constant, so a single loop
// serves both. The output takes RGB from the colour op's result and the top byte from the alpha
// op's result.
template <int COP, int AOP>
void CombineT(uint32_t* out, const uint32_t* c1, int s1, const uint32_t* c2, int s2, const uint32_t* a1, int sa1,
              const uint32_t* a2, int sa2, const uint32_t* cur, int scur, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t current = cur[i * scur];
        uint32_t colour = Apply(COP, c1[i * s1], c2[i * s2], current);
        uint32_t alpha = Apply(AOP, a1[i * sa1], a2[i * sa2], current);
        out[i] = (colour & 0x00FFFFFFu) | (alpha & 0xFF000000u);
    }
}

using CombineFn = void (*)(uint32_t*, const uint32_t*, int, const uint32_t*, int, const uint32_t*, int,
                           const uint32_t*, int, const uint32_t*, int, int);

template <int COP>
CombineFn PickCombineA(int aop) {
    switch (aop) {
    case kSel1: return &CombineT<COP, kSel1>;
    case kSel2: return &CombineT<COP, kSel2>;
    case kMod: return &CombineT<COP, kMod>;
    case kAdd: return &CombineT<COP, kAdd>;
    default: return &CombineT<COP, kPass>;
    }
}

CombineFn PickCombine(int cop, int aop) {
    switch (cop) {
    case kSel1: return PickCombineA<kSel1>(aop);
    case kSel2: return PickCombineA<kSel2>(aop);
    case kMod: return PickCombineA<kMod>(aop);
    case kAdd: return PickCombineA<kAdd>(aop);
    default: return PickCombineA<kPass>(aop);
    }
}

// Every op other than the four listed is computed as modulate.
int OpKind(uint32_t op) {
    switch (op) {
    case D3DTOP_SELECTARG1: return kSel1;
    case D3DTOP_SELECTARG2: return kSel2;
    case D3DTOP_ADD: return kAdd;
    case D3DTOP_DISABLE: return kPass;
    default: return kMod;  // modulate and the variants we do not have
    }
}

// ---- Alpha test -------------------------------------------------------------------

template <int F>
bool AlphaTestSpan(const uint32_t* src, uint8_t* mask, int count, uint32_t ref) {
    // Writes a 1 or 0 per pixel into `mask` and answers whether any pixel passed, which lets
    // RunSpan skip a chunk that fails entirely. Any function value not listed, ALWAYS included,
    // passes every pixel.
    bool any = false;
    for (int i = 0; i < count; ++i) {
        uint32_t a = src[i] >> 24;
        bool pass;
        if constexpr (F == D3DCMP_NEVER) pass = false;
        else if constexpr (F == D3DCMP_LESS) pass = a < ref;
        else if constexpr (F == D3DCMP_EQUAL) pass = a == ref;
        else if constexpr (F == D3DCMP_LESSEQUAL) pass = a <= ref;
        else if constexpr (F == D3DCMP_GREATER) pass = a > ref;
        else if constexpr (F == D3DCMP_NOTEQUAL) pass = a != ref;
        else if constexpr (F == D3DCMP_GREATEREQUAL) pass = a >= ref;
        else pass = true;
        mask[i] = pass;
        any |= pass;
    }
    return any;
}

bool RunAlphaTest(uint32_t func, const uint32_t* src, uint8_t* mask, int count, uint32_t ref) {
    switch (func) {
    case D3DCMP_NEVER: return AlphaTestSpan<D3DCMP_NEVER>(src, mask, count, ref);
    case D3DCMP_LESS: return AlphaTestSpan<D3DCMP_LESS>(src, mask, count, ref);
    case D3DCMP_EQUAL: return AlphaTestSpan<D3DCMP_EQUAL>(src, mask, count, ref);
    case D3DCMP_LESSEQUAL: return AlphaTestSpan<D3DCMP_LESSEQUAL>(src, mask, count, ref);
    case D3DCMP_GREATER: return AlphaTestSpan<D3DCMP_GREATER>(src, mask, count, ref);
    case D3DCMP_NOTEQUAL: return AlphaTestSpan<D3DCMP_NOTEQUAL>(src, mask, count, ref);
    case D3DCMP_GREATEREQUAL: return AlphaTestSpan<D3DCMP_GREATEREQUAL>(src, mask, count, ref);
    default: return AlphaTestSpan<D3DCMP_ALWAYS>(src, mask, count, ref);
    }
}

// ---- Blending -----------------------------------------------------------------------

void BlendCopy(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int count, uint32_t orMask) {
    // With neither a mask nor an OR mask, the whole chunk is one memcpy. Otherwise only masked-in
    // pixels are written, with orMask ORed in; PrepareDraw sets orMask to force alpha 0xFF on
    // X8R8G8B8 targets.
    if (!mask && !orMask) {
        std::memcpy(dst, src, static_cast<size_t>(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (!mask || mask[i]) dst[i] = src[i] | orMask;
}

BlendFn PickBlend(const RowKernels& kernels, bool enabled, uint32_t sf, uint32_t df) {
    // Blending off, or ONE/ZERO, is a plain copy. SRCALPHA/INVSRCALPHA has a dedicated kernel, and
    // every other pair comes from the kernel set's factor lookup.
    if (!enabled || (sf == D3DBLEND_ONE && df == D3DBLEND_ZERO)) return &BlendCopy;
    if (sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA) return kernels.blendAlpha;
    return kernels.blendFactors(sf, df);
}

// ---- The rasteriser path -------------------------------------------------------------

constexpr RowKernels kSse2Kernels = MakeKernels<Sse2>();

bool CpuHasAvx2() {
    __builtin_cpu_init();  // may run before the library's constructors
    return __builtin_cpu_supports("avx2") != 0;
}

// The path at start-up: ENGINE_CPU when it names one the processor has,
// else the best.
RasterPath StartupPath() {
    // Only the value "sse2" is recognised. Any other value, or none, picks AVX2 when the processor
    // has it, so asking for AVX2 on a processor without it still yields SSE2.
    const char* wanted = std::getenv("ENGINE_CPU");
    if (wanted && std::strcmp(wanted, "sse2") == 0) return RasterPath::Sse2;
    return CpuHasAvx2() ? RasterPath::Avx2 : RasterPath::Sse2;
}

// Read by every draw's set-up on the drawing thread; switched only by tests
// and benchmarks between draws.
RasterPath g_path = StartupPath();

// PrepareDraw calls this once per draw, so a path change made by SetRasterPath applies from the
// next draw on.
const RowKernels& CurrentKernels() { return g_path == RasterPath::Avx2 ? Avx2Kernels() : kSse2Kernels; }

// ---- Spans -------------------------------------------------------------------------

// What varies along a span: the vertex colour and the texture coordinates.
struct SpanInput {
    // When all vertices share one colour, `color` is used as is and c/dc are ignored.
    bool flatColor = true;
    uint32_t color = kWhite;
    // Channel values are c >> 16, clamped to 0..255 in ShadeChunk.
    int64_t c[4] = {0, 0, 0, 0};   // a, r, g, b in 16.16 at the first pixel
    int64_t dc[4] = {0, 0, 0, 0};  // per pixel
    int64_t u[2] = {0, 0}, v[2] = {0, 0}, du[2] = {0, 0}, dv[2] = {0, 0};  // texel units, 16.16
    // When set, stage 0 reads its texels from here instead of sampling, and the pointer moves
    // forward by each chunk's length.
    const uint32_t* stage0Texels = nullptr;  // blit: texels already in place
};

// Answers the array an argument reads and its stride, after dropping the modifier bits above
// D3DTA_SELECTMASK. TFACTOR is one constant with stride 0, and unknown sources read a constant
// zero.
const uint32_t* ArgPointer(uint32_t arg, const uint32_t* diffuse, int ds, const uint32_t* current, int cs,
                           const uint32_t* texture, int ts, const uint32_t* factor, int* stride) {
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: *stride = ds; return diffuse;
    case D3DTA_CURRENT: *stride = cs; return current;
    case D3DTA_TEXTURE: *stride = ts; return texture;
    case D3DTA_TFACTOR: *stride = 0; return factor;
    default: {
        static const uint32_t kZero = 0;
        *stride = 0;
        return &kZero;
    }
    }
}

// Shades `count` (<= kChunk) pixels into `out`; answers the colours to
// blend (may point into the texture for an unmodulated blit).
const uint32_t* ShadeChunk(const DrawContext& ctx, SpanInput& in, int count, uint32_t* out, uint32_t* diffuseBuf,
                           uint32_t* texBuf0, uint32_t* texBuf1) {
    const uint32_t* diffuse;
    int ds;
    // Diffuse is either the single flat colour with stride 0, or a per-pixel interpolated array
    // with stride 1.
    if (in.flatColor) {
        diffuse = &in.color;
        ds = 0;
    } else {
        int64_t a = in.c[0], r = in.c[1], g = in.c[2], b = in.c[3];
        for (int i = 0; i < count; ++i) {
            auto ch = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v >> 16, 0, 255)); };
            diffuseBuf[i] = ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
            a += in.dc[0];
            r += in.dc[1];
            g += in.dc[2];
            b += in.dc[3];
        }
        // Moves the colour on to the first pixel of the next chunk: after 256 pixels, c grows by
        // 256 * dc, the same as stepping one pixel at a time.
        for (int k = 0; k < 4; ++k) in.c[k] += in.dc[k] * count;
        diffuse = diffuseBuf;
        ds = 1;
    }
    // With no enabled stage the diffuse colour is the output. A flat colour is widened to count
    // copies, because the blend functions read one colour per pixel.
    if (ctx.stages == 0) {
        if (ds == 1) return diffuse;
        for (int i = 0; i < count; ++i) out[i] = in.color;
        return out;
    }
    const uint32_t* current = diffuse;
    int cs = ds;
    uint32_t* texBufs[2] = {texBuf0, texBuf1};
    for (int s = 0; s < ctx.stages; ++s) {
        const StageSetup& st = ctx.stage[s];
        // A stage that reads its texture but has no texels bound reads constant white instead.
        const uint32_t* tex = &kWhite;
        int ts = 0;
        if (st.usesTexture) {
            if (s == 0 && in.stage0Texels) {
                tex = in.stage0Texels;
                ts = 1;
                in.stage0Texels += count;
            } else if (st.texture.texels) {
                st.sample(st.texture, in.u[s], in.v[s], in.du[s], in.dv[s], texBufs[s], count);
                tex = texBufs[s];
                ts = 1;
            }
            // The coordinates move on by the chunk length whichever branch ran, so the next chunk
            // starts at its own first pixel.
            in.u[s] += in.du[s] * count;
            in.v[s] += in.dv[s] * count;
        }
        int s1, s2, sa1, sa2;
        const uint32_t* c1 = ArgPointer(st.colorArg1, diffuse, ds, current, cs, tex, ts, &ctx.textureFactor, &s1);
        const uint32_t* c2 = ArgPointer(st.colorArg2, diffuse, ds, current, cs, tex, ts, &ctx.textureFactor, &s2);
        const uint32_t* a1 = ArgPointer(st.alphaArg1, diffuse, ds, current, cs, tex, ts, &ctx.textureFactor, &sa1);
        const uint32_t* a2 = ArgPointer(st.alphaArg2, diffuse, ds, current, cs, tex, ts, &ctx.textureFactor, &sa2);
        int cop = OpKind(st.colorOp), aop = OpKind(st.alphaOp);
        // Modulating by constant white changes nothing: select the other argument.
        if (cop == kMod && s2 == 0 && *c2 == kWhite) cop = kSel1;
        else if (cop == kMod && s1 == 0 && *c1 == kWhite) cop = kSel2;
        if (aop == kMod && sa2 == 0 && *a2 == kWhite) aop = kSel1;
        else if (aop == kMod && sa1 == 0 && *a1 == kWhite) aop = kSel2;
        // The colour and the alpha both come straight from one array.
        if (cop == kSel1 && aop == kSel1 && c1 == a1 && s1 == 1) {
            // A result that is exactly one per-pixel array is passed on by pointer, without
            // copying. This is how a blit can return texture memory itself as the colours to
            // blend.
            current = c1;
            cs = 1;
            continue;
        }
        if (cop == kSel2 && aop == kSel2 && c2 == a2 && s2 == 1) {
            current = c2;
            cs = 1;
            continue;
        }
        // Tried only when colour and alpha use the same arguments with the same strides. The row
        // kernels then multiply all four channels at once, and any other mix of strides goes to
        // the general combine.
        if (cop == kMod && aop == kMod && c1 == a1 && c2 == a2 && s1 == sa1 && s2 == sa2) {
            // Both parts modulate the same two arguments: a whole-pixel multiply.
            if (s1 == 1 && s2 == 0) ctx.kernels->modulateRow(out, c1, count, *c2);
            else if (s1 == 0 && s2 == 1) ctx.kernels->modulateRow(out, c2, count, *c1);
            else if (s1 == 1 && s2 == 1) ctx.kernels->modulateRows(out, c1, c2, count);
            else PickCombine(cop, aop)(out, c1, s1, c2, s2, a1, sa1, a2, sa2, current, cs, count);
        } else {
            PickCombine(cop, aop)(out, c1, s1, c2, s2, a1, sa1, a2, sa2, current, cs, count);
        }
        // Each combining stage writes into `out`, so the next stage can take `out` as its current
        // input. CombineT reads element i of every input before it writes out[i].
        current = out;
        cs = 1;
    }
    // A result that is still one constant is widened to count pixels, as when a single stage
    // selects TFACTOR.
    if (cs == 0) {
        uint32_t value = *current;
        for (int i = 0; i < count; ++i) out[i] = value;
        return out;
    }
    return current;
}

void LoadRow565(uint32_t* dst, const uint16_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Expand565(src[i]);
}

// Draws count pixels starting at (x, y), chunk by chunk; `in` carries the interpolation state from
// one chunk to the next. An R5G6B5 target is expanded to ARGB, blended, then packed back, dithered
// by screen position.
void RunSpan(DrawContext& ctx, int x, int y, int count, SpanInput& in) {
    uint32_t out[kChunk], diffuseBuf[kChunk], tex0[kChunk], tex1[kChunk], dst565[kChunk];
    uint8_t mask[kChunk];
    uint8_t* row = ctx.bits + static_cast<size_t>(y) * ctx.pitch;
    while (count > 0) {
        int n = std::min(count, kChunk);
        const uint32_t* src = ShadeChunk(ctx, in, n, out, diffuseBuf, tex0, tex1);
        const uint8_t* m = nullptr;
        bool draw = true;
        if (ctx.alphaTest) {
            // A chunk in which every pixel fails the alpha test writes nothing and adds nothing to
            // the pixel statistics.
            draw = RunAlphaTest(ctx.alphaFunc, src, mask, n, ctx.alphaRef);
            m = mask;
        }
        if (draw) {
            if (ctx.target565) {
                uint16_t* d16 = reinterpret_cast<uint16_t*>(row) + x;
                LoadRow565(dst565, d16, n);
                // The OR mask is 0 here because a 565 pixel has no alpha to force.
                ctx.blend(dst565, src, m, n, 0);
                StoreRow565(d16, dst565, n, ctx.dither, x, y);
            } else {
                ctx.blend(reinterpret_cast<uint32_t*>(row) + x, src, m, n, ctx.orMask);
            }
            ctx.stats->pixels += static_cast<uint64_t>(n);
        }
        x += n;
        count -= n;
    }
}

// ---- Triangle set-up ------------------------------------------------------------------

struct Fixed {
    int64_t x, y;  // 1/256 pixel
};

// Converts to 1/256-pixel units. Non-finite values become 0 and values beyond ±2^20 pixels are
// clamped; 10.5 becomes 2688.
inline int64_t Snap(float f) {
    double d = std::isfinite(f) ? std::clamp(static_cast<double>(f), -1048576.0, 1048576.0) : 0.0;
    return static_cast<int64_t>(std::llround(d * 256.0));
}

// Fixed-point conversion with a bound, so that spans of any length stay far
// from overflowing (absurd vertex data gives absurd but defined pixels).
constexpr double kColourLimit = 1099511627776.0;     // 2^40
constexpr double kCoordinateLimit = 70368744177664.0;  // 2^46
constexpr double kStepLimit = 1099511627776.0;        // 2^40
inline int64_t Fix(double value, double scale, double limit) {
    double v = value * scale;
    // NaN fails the comparison, so it lands on -limit, as the existing comment notes.
    if (!(v > -limit)) v = -limit;  // also NaN
    if (v > limit) v = limit;
    return static_cast<int64_t>(std::llround(v));
}

// Integer division truncates toward zero, which is already the ceiling for negative results, so
// only inexact positive results are bumped: 7/2 gives 4 and -7/2 gives -3.
inline int64_t CeilDiv(int64_t num, int64_t den) {  // den > 0
    int64_t q = num / den;
    if (num % den != 0 && num > 0) ++q;
    return q;
}

// First pixel column whose centre is at or right of edge p->q at row Y (1/256).
inline int64_t EdgeCeil(const Fixed& p, const Fixed& q, int64_t Y) {
    // At row Y the edge lies at x = p.x + (Y - p.y)(q.x - p.x)/dy in 1/256 units. Multiplying
    // through by dy and dividing by dy * 256 converts to pixels and rounds up. dy must be
    // positive.
    int64_t dy = q.y - p.y;
    return CeilDiv(p.x * dy + (Y - p.y) * (q.x - p.x), dy * 256);
}

}  // namespace

// Dithering adds a 4x4 ordered threshold (0..15) chosen by screen position before truncating. Red
// and blue get half of it (0..7, less than one 5-bit step of 8), and green gets a quarter (0..3,
// less than its 6-bit step of 4). Example: red 0x7C with threshold 12 becomes 0x82, which packs to
// 16 instead of 15.
void StoreRow565(uint16_t* dst, const uint32_t* src, int count, bool dither, int x, int y) {
    if (!dither) {
        for (int i = 0; i < count; ++i) dst[i] = Pack565(src[i]);
        return;
    }
    static const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const uint8_t* bayer = kBayer[y & 3];
    for (int i = 0; i < count; ++i) {
        uint32_t c = src[i], t = bayer[(x + i) & 3];
        uint32_t r = std::min<uint32_t>(255, ((c >> 16) & 255) + (t >> 1));
        uint32_t g = std::min<uint32_t>(255, ((c >> 8) & 255) + (t >> 2));
        uint32_t b = std::min<uint32_t>(255, (c & 255) + (t >> 1));
        dst[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

// Resolves the device state into ctx once per draw. It answers false, meaning nothing is drawn,
// when there is no render target, when the target is invalidated or not a render-target format, or
// when the viewport does not overlap the target. Stages count up to the first whose colour op is
// DISABLE, so disabling stage 0 also drops stage 1.
bool PrepareDraw(DeviceState& state, bool overrideStage0, IDirect3DTexture9* stage0, DrawContext& ctx) {
    Surface* target = state.renderTarget;
    if (!target) return false;
    SurfaceData* t = target->Data();
    if (t->invalid || !IsRenderTargetFormat(t->format)) return false;
    ctx.target = t;
    ctx.bits = t->bits.data();
    ctx.pitch = t->pitch;
    ctx.target565 = t->format == D3DFMT_R5G6B5;
    ctx.orMask = t->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    const uint32_t* rs = state.renderStates;
    ctx.dither = ctx.target565 && rs[D3DRS_DITHERENABLE] != 0;
    const D3DVIEWPORT9& vp = state.viewport;
    ctx.clipX0 = static_cast<int>(std::min(vp.X, t->width));
    ctx.clipY0 = static_cast<int>(std::min(vp.Y, t->height));
    // The sum is taken in 64 bits so X + Width cannot wrap: X=100 with Width=0xFFFFFFF0 clips to
    // the target width.
    ctx.clipX1 = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(vp.X) + vp.Width, t->width));
    ctx.clipY1 = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(vp.Y) + vp.Height, t->height));
    if (ctx.clipX0 >= ctx.clipX1 || ctx.clipY0 >= ctx.clipY1) return false;

    ctx.stages = 0;
    ctx.needUV = false;
    ctx.textureFactor = rs[D3DRS_TEXTUREFACTOR];
    for (int s = 0; s < 2; ++s) {
        const uint32_t* tss = state.stageStates[s];
        if (tss[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        StageSetup& st = ctx.stage[s];
        st.colorOp = tss[D3DTSS_COLOROP];
        st.colorArg1 = tss[D3DTSS_COLORARG1];
        st.colorArg2 = tss[D3DTSS_COLORARG2];
        st.alphaOp = tss[D3DTSS_ALPHAOP];
        st.alphaArg1 = tss[D3DTSS_ALPHAARG1];
        st.alphaArg2 = tss[D3DTSS_ALPHAARG2];
        // Reports whether an op consumes the given source: SELECTARG ops read one argument,
        // DISABLE reads none, and every other op reads both.
        auto reads = [](uint32_t op, uint32_t a1, uint32_t a2, uint32_t arg) {
            if (op == D3DTOP_DISABLE) return false;
            if (op == D3DTOP_SELECTARG1) return (a1 & D3DTA_SELECTMASK) == arg;
            if (op == D3DTOP_SELECTARG2) return (a2 & D3DTA_SELECTMASK) == arg;
            return (a1 & D3DTA_SELECTMASK) == arg || (a2 & D3DTA_SELECTMASK) == arg;
        };
        st.usesTexture = reads(st.colorOp, st.colorArg1, st.colorArg2, D3DTA_TEXTURE) ||
                         reads(st.alphaOp, st.alphaArg1, st.alphaArg2, D3DTA_TEXTURE);
        st.texture = Texture2D();
        // overrideStage0 supplies stage 0's texture without touching state.textures[0].
        IDirect3DBaseTexture9* bound = s == 0 && overrideStage0 ? stage0 : state.textures[s];
        // Only plain textures are sampled. Otherwise texels stays null and the stage reads white.
        if (st.usesTexture && bound && bound->GetType() == D3DRTYPE_TEXTURE) {
            SurfaceData* d = Impl(bound)->Level()->Data();
            st.texture.texels = d->Texels();
            st.texture.width = static_cast<int>(d->width);
            st.texture.height = static_cast<int>(d->height);
            st.texture.surface = d;
            const uint32_t* samp = state.samplerStates[s];
            st.sampleMag = PickSampler(samp[D3DSAMP_MAGFILTER], samp[D3DSAMP_ADDRESSU], samp[D3DSAMP_ADDRESSV],
                                       st.texture.width, st.texture.height);
            st.sampleMin = PickSampler(samp[D3DSAMP_MINFILTER], samp[D3DSAMP_ADDRESSU], samp[D3DSAMP_ADDRESSV],
                                       st.texture.width, st.texture.height);
            // The magnification sampler is the default; DrawTriangle switches to minification per
            // triangle when texels per pixel exceed one.
            st.sample = st.sampleMag;
            ctx.needUV = true;
        }
        ctx.stages = s + 1;
    }
    ctx.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    ctx.alphaFunc = rs[D3DRS_ALPHAFUNC];
    ctx.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    ctx.kernels = &CurrentKernels();
    ctx.blend = PickBlend(*ctx.kernels, rs[D3DRS_ALPHABLENDENABLE] != 0, rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND]);
    ctx.stats = &state.stats;
    // The target is marked changed before drawing so that its sampling copies are rebuilt the next
    // time it is read as a texture.
    t->MarkChanged();
    return true;
}

// Pixel centres sit at integer coordinates. The triangle covers rows from ceil(top) to before
// ceil(bottom), and on each row the columns from ceil(left edge) to before ceil(right edge). With
// these half-open ranges, two triangles sharing an edge each fill a pixel on it only once.
void DrawTriangle(DrawContext& ctx, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const RasterVertex* v[3] = {&a, &b, &c};
    Fixed p[3];
    for (int i = 0; i < 3; ++i) p[i] = Fixed{Snap(v[i]->x), Snap(v[i]->y)};
    // Twice the signed area in units of 1/65536 square pixels. Only a zero area is rejected, so
    // both windings are drawn.
    int64_t area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (area == 0) return;

    // Attribute planes: value(x, y) = base + dx * (x - x0) + dy * (y - y0), pixels.
    const double x0 = p[0].x / 256.0, y0 = p[0].y / 256.0;
    const double e1x = (p[1].x - p[0].x) / 256.0, e1y = (p[1].y - p[0].y) / 256.0;
    const double e2x = (p[2].x - p[0].x) / 256.0, e2y = (p[2].y - p[0].y) / 256.0;
    const double det = e1x * e2y - e2x * e1y;
    // Solves the plane through three vertex values by Cramer's rule on the two edge vectors. det
    // is non-zero because the area check passed.
    auto gradient = [&](double a0, double a1, double a2, double* gx, double* gy) {
        *gx = ((a1 - a0) * e2y - (a2 - a0) * e1y) / det;
        *gy = ((a2 - a0) * e1x - (a1 - a0) * e2x) / det;
    };
    // Equal vertex colours skip interpolation and shade with a.color.
    bool flat = a.color == b.color && b.color == c.color;
    double cg[4][3] = {};  // base, dx, dy per channel (a, r, g, b)
    if (!flat) {
        for (int k = 0; k < 4; ++k) {
            int shift = 24 - 8 * k;
            double c0 = (a.color >> shift) & 255, c1 = (b.color >> shift) & 255, c2 = (c.color >> shift) & 255;
            cg[k][0] = c0;
            gradient(c0, c1, c2, &cg[k][1], &cg[k][2]);
        }
    }
    double ug[3] = {a.u, 0, 0}, vg[3] = {a.v, 0, 0};
    if (ctx.needUV) {
        gradient(a.u, b.u, c.u, &ug[1], &ug[2]);
        gradient(a.v, b.v, c.v, &vg[1], &vg[2]);
        for (int s = 0; s < ctx.stages; ++s) {
            StageSetup& st = ctx.stage[s];
            if (!st.texture.texels) continue;
            // Texels per pixel decides between the magnification and minification filter.
            double w = st.texture.width, h = st.texture.height;
            // Texels covered per pixel, as the area scale of the uv mapping. A 64x64 texture whose
            // uv runs 0..1 over 32 pixels has ug[1] * w = 2 on each axis, so jac is 4 and the
            // minification filter is chosen.
            double jac = std::fabs((ug[1] * w) * (vg[2] * h) - (ug[2] * w) * (vg[1] * h));
            st.sample = jac > 1.0 + 1e-9 ? st.sampleMin : st.sampleMag;
        }
    }

    // Sort by y (then x) for the scan.
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int i, int j) { return p[i].y < p[j].y || (p[i].y == p[j].y && p[i].x < p[j].x); });
    const Fixed& A = p[order[0]];
    const Fixed& B = p[order[1]];
    const Fixed& C = p[order[2]];

    // The rows are those whose integer y lies in [A.y, C.y) in pixels, clipped to the viewport
    // rows.
    int64_t yStart = std::max<int64_t>(CeilDiv(A.y, 256), ctx.clipY0);
    int64_t yEnd = std::min<int64_t>(CeilDiv(C.y, 256), ctx.clipY1);
    if (yStart >= yEnd) return;
    // Counts every triangle that reaches at least one clipped row, even when all of its spans turn
    // out empty.
    ctx.stats->triangles++;

    SpanInput in;
    in.flatColor = flat;
    in.color = a.color;
    for (int64_t y = yStart; y < yEnd; ++y) {
        int64_t Y = y * 256;
        int64_t xa = EdgeCeil(A, C, Y);
        // xb follows edge A→B above B and edge B→C from B down. Y ≥ A.y and Y < C.y always hold,
        // and Y < B.y implies B.y > A.y, so no EdgeCeil call here has a zero height.
        int64_t xb = Y < B.y ? EdgeCeil(A, B, Y) : EdgeCeil(B, C, Y);
        int64_t xl = std::max<int64_t>(std::min(xa, xb), ctx.clipX0);
        int64_t xr = std::min<int64_t>(std::max(xa, xb), ctx.clipX1);
        if (xl >= xr) continue;
        // Each row evaluates the planes afresh at (xl, y) relative to vertex 0 and then steps by
        // the x gradient along the span, so error never builds up from one row to the next.
        double px = static_cast<double>(xl) - x0, py = static_cast<double>(y) - y0;
        if (!flat) {
            for (int k = 0; k < 4; ++k) {
                in.c[k] = Fix(cg[k][0] + cg[k][1] * px + cg[k][2] * py, 65536.0, kColourLimit);
                in.dc[k] = Fix(cg[k][1], 65536.0, kColourLimit);
            }
        }
        if (ctx.needUV) {
            double u = ug[0] + ug[1] * px + ug[2] * py, vv = vg[0] + vg[1] * px + vg[2] * py;
            for (int s = 0; s < ctx.stages; ++s) {
                const StageSetup& st = ctx.stage[s];
                if (!st.texture.texels) continue;
                // uv are normalised, so scaling by the size times 65536 gives 16.16 texel units: u
                // = 0.5 on a 64-wide texture becomes 32.0, or 0x200000.
                double w = st.texture.width * 65536.0, h = st.texture.height * 65536.0;
                in.u[s] = Fix(u, w, kCoordinateLimit);
                in.v[s] = Fix(vv, h, kCoordinateLimit);
                in.du[s] = Fix(ug[1], w, kStepLimit);
                in.dv[s] = Fix(vg[1], h, kStepLimit);
            }
        }
        RunSpan(ctx, static_cast<int>(xl), static_cast<int>(y), static_cast<int>(xr - xl), in);
    }
}

// Copies the source rectangle unscaled to (x, y), clipped to the viewport. The texel start moves
// with the clipping: x=-3 with clipX0=0 starts three texels into the source.
void DrawBlit(DrawContext& ctx, const RECT& source, int x, int y, uint32_t color) {
    const StageSetup& st = ctx.stage[0];
    int w = source.right - source.left, h = source.bottom - source.top;
    int x0 = std::max(x, ctx.clipX0), y0 = std::max(y, ctx.clipY0);
    int x1 = std::min(x + w, ctx.clipX1), y1 = std::min(y + h, ctx.clipY1);
    if (x0 >= x1 || y0 >= y1) return;
    // The common sprite: texels straight to blending (the stage takes the
    // texture modulated by white, or the texture alone), no alpha test, a
    // 32-bit target. Rows then go to the blend function without shading.
    // 0: the stage takes the texture alone; 1: texture x vertex colour;
    // -1: anything else.
    auto kind = [](uint32_t op, uint32_t a1, uint32_t a2) {
        a1 &= D3DTA_SELECTMASK;
        a2 &= D3DTA_SELECTMASK;
        if (op == D3DTOP_SELECTARG1) return a1 == D3DTA_TEXTURE ? 0 : -1;
        if (op == D3DTOP_SELECTARG2) return a2 == D3DTA_TEXTURE ? 0 : -1;
        if (op == D3DTOP_MODULATE &&
            ((a1 == D3DTA_TEXTURE && (a2 == D3DTA_DIFFUSE || a2 == D3DTA_CURRENT)) ||
             (a2 == D3DTA_TEXTURE && (a1 == D3DTA_DIFFUSE || a1 == D3DTA_CURRENT))))
            return 1;
        return -1;
    };
    const int colourKind = kind(st.colorOp, st.colorArg1, st.colorArg2);
    const int alphaKind = kind(st.alphaOp, st.alphaArg1, st.alphaArg2);
    if (ctx.stages == 1 && st.texture.texels && !ctx.alphaTest && !ctx.target565 && colourKind >= 0 &&
        alphaKind >= 0) {
        // What the texels are multiplied by, channel by channel.
        const uint32_t modulator = (alphaKind ? color | 0x00FFFFFFu : 0xFFFFFFFFu) &
                                   (colourKind ? color | 0xFF000000u : 0xFFFFFFFFu);
        // The premultiplied texels are used only for the standard alpha blend with a white
        // modulator, when the source surface is known.
        const bool premultiplied = modulator == kWhite && ctx.blend == ctx.kernels->blendAlpha && st.texture.surface;
        const uint32_t* base = premultiplied ? st.texture.surface->PremultipliedTexels() : st.texture.texels;
        const uint32_t* texels = base + static_cast<size_t>(source.top + y0 - y) * st.texture.width +
                                 (source.left + x0 - x);
        const int n = x1 - x0;
        uint32_t modulated[kChunk];
        for (int row = y0; row < y1; ++row, texels += st.texture.width) {
            uint32_t* dst = reinterpret_cast<uint32_t*>(ctx.bits + static_cast<size_t>(row) * ctx.pitch) + x0;
            if (premultiplied) {
                ctx.kernels->premultipliedOver(dst, texels, n, ctx.orMask);
            } else if (modulator == kWhite) {
                ctx.blend(dst, texels, nullptr, n, ctx.orMask);
            } else {
                // Modulation runs in kChunk pieces because the buffer lives on the stack.
                for (int off = 0; off < n; off += kChunk) {
                    int m = std::min(kChunk, n - off);
                    ctx.kernels->modulateRow(modulated, texels + off, m, modulator);
                    ctx.blend(dst + off, modulated, nullptr, m, ctx.orMask);
                }
            }
        }
        ctx.stats->pixels += static_cast<uint64_t>(n) * static_cast<uint64_t>(y1 - y0);
        return;
    }
    // The general path: each row points stage 0 at its source texels, and RunSpan does the
    // shading, alpha test, blending and 565 packing. No uv stepping is involved, since texels are
    // consumed in order.
    SpanInput in;
    in.flatColor = true;
    in.color = color;
    for (int row = y0; row < y1; ++row) {
        if (st.usesTexture && st.texture.texels)
            in.stage0Texels = st.texture.texels + static_cast<size_t>(source.top + row - y) * st.texture.width +
                              (source.left + x0 - x);
        else
            in.stage0Texels = nullptr;
        RunSpan(ctx, x0, row, x1 - x0, in);
    }
}

// The fill is clipped to the surface. A format that matches none of the branches gets no writes
// but is still marked changed. X8R8G8B8 gets alpha 0xFF, while 565 and 4444 pack by truncating.
void FillRect(SurfaceData& s, const RECT& r, uint32_t argb) {
    int x0 = std::max<int>(r.left, 0), y0 = std::max<int>(r.top, 0);
    int x1 = std::min<int>(r.right, static_cast<int>(s.width)), y1 = std::min<int>(r.bottom, static_cast<int>(s.height));
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = s.bits.data() + static_cast<size_t>(y) * s.pitch;
        if (s.format == D3DFMT_R5G6B5) {
            std::fill(reinterpret_cast<uint16_t*>(row) + x0, reinterpret_cast<uint16_t*>(row) + x1, Pack565(argb));
        } else if (s.format == D3DFMT_A4R4G4B4) {
            std::fill(reinterpret_cast<uint16_t*>(row) + x0, reinterpret_cast<uint16_t*>(row) + x1, Pack4444(argb));
        } else if (s.Is32()) {
            uint32_t value = s.format == D3DFMT_X8R8G8B8 ? (argb | 0xFF000000u) : argb;
            std::fill(reinterpret_cast<uint32_t*>(row) + x0, reinterpret_cast<uint32_t*>(row) + x1, value);
        }
    }
    s.MarkChanged();
}

RasterPath GetRasterPath() { return g_path; }

bool HasAvx2() { return CpuHasAvx2(); }

// Refuses AVX2 on a processor without it and keeps the current path; otherwise the change applies
// from the next PrepareDraw.
bool SetRasterPath(RasterPath path) {
    if (path == RasterPath::Avx2 && !CpuHasAvx2()) return false;
    g_path = path;
    return true;
}

}  // namespace platform::d3d9
