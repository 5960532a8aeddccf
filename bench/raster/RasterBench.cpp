// bench-raster: the software device drawing sprites into a 1024 x 768
// X8R8G8B8 back buffer, against pixman compositing the same sprites and a
// plain copy of the same bytes (the memory-bandwidth bound).
//
// The device decodes a texture once into 32-bit texels and keeps a copy
// premultiplied by alpha for blended blits; it never reads the A4R4G4B4 bits
// while drawing. pixman therefore composites the same premultiplied 32-bit
// pixels (for the A4R4G4B4 sprite: its 4-bit channels widened, then
// premultiplied), so both sides start from the pixels they draw from.
//
//   (a) 64 x 64 sprites (A8R8G8B8 and A4R4G4B4), unscaled at whole-pixel
//       positions, alpha blended (source alpha / inverse source alpha);
//       pixman: OVER with the same sprites; copy: memcpy of the sprite's
//       32-bit rows.
//   (b) the same sprites scaled 1.5x and rotated by 30 degrees, bilinear;
//       pixman: OVER through a bilinear affine transform over the rotated
//       quad's own bounding box.
//   (c) a frame: opaque 64 x 32 tiles covering the screen plus 100, 300,
//       1,000 or 3,000 alpha blended sprites; pixman: the same scene with
//       OVER.
//   (d) a game frame through the engine's drawing slots against the same
//       frame through the device directly (GameFrame.h), and the engine's
//       whole frame with its present, as frames per second.
// After the runs the ratios engine / baseline are printed.
//
// The device blits unscaled sprites with AVX2 where the processor has it;
// Debian's pixman has SSE2 and SSSE3 paths only. ENGINE_CPU=sse2 holds the
// device to its SSE2 path: the like-for-like comparison with pixman
// (scripts/run-benchmarks.sh runs this program both ways).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "testing/SoftwareDevice.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSprite = 64;
constexpr int kSpritesPerIteration = 500;
constexpr float kScale = 1.5f;
constexpr float kAngle = 0.5235988f;  // 30 degrees

struct Position {
    int x, y;
};

std::vector<Position> Positions(int count, int margin) {
    std::vector<Position> out;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i)
        out.push_back(Position{static_cast<int>(next() % (kWidth - margin)), static_cast<int>(next() % (kHeight - margin))});
    return out;
}

// A round sprite: opaque core, soft rim, transparent corners; straight alpha.
std::vector<uint32_t> SpritePixels() {
    std::vector<uint32_t> px(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            double d = std::hypot(x - 31.5, y - 31.5);
            int a = d < 26 ? 255 : d > 31 ? 0 : static_cast<int>(255 * (31 - d) / 5);
            uint32_t r = static_cast<uint32_t>(x * 4), g = static_cast<uint32_t>(y * 4), b = 160;
            px[y * kSprite + x] = static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

uint16_t To4444(uint32_t c) {
    return static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                                 ((c >> 4) & 0x000F));
}

// A4R4G4B4 back to 32 bits the way the device widens it (each nibble n to n * 17).
uint32_t Expand4444(uint16_t c) {
    auto widen = [c](int shift) { return ((static_cast<uint32_t>(c) >> shift) & 15u) * 17u; };
    return widen(12) << 24 | widen(8) << 16 | widen(4) << 8 | widen(0);
}

uint32_t Premultiply(uint32_t c) {
    uint32_t a = c >> 24;
    auto m = [a](uint32_t v) { return (v * a + 127) / 255; };
    return a << 24 | m((c >> 16) & 255) << 16 | m((c >> 8) & 255) << 8 | m(c & 255);
}

// The device's unscaled blit path as ENGINE_CPU and the processor choose it.
const char* BlitPath() {
#if defined(__x86_64__) || defined(__i386__)
    const char* cap = bench::EngineCpuSetting();
    if (cap && std::strcmp(cap, "sse2") == 0) return "SSE2";
    return __builtin_cpu_supports("avx2") ? "AVX2" : "SSE2";
#else
    return "portable";
#endif
}

// ---- The engine's device -------------------------------------------------------------

struct Engine {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* sprite8888 = nullptr;
    IDirect3DTexture9* sprite4444 = nullptr;
    IDirect3DTexture9* tile = nullptr;

    Engine() {
        testsupport::UseFixedAdapter();
        platform::d3d9::SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device = testsupport::CreateDevice(d3d, kWidth, kHeight, D3DFMT_X8R8G8B8);
        std::vector<uint32_t> px = SpritePixels();
        sprite8888 = Upload(D3DFMT_A8R8G8B8, kSprite, kSprite, px);
        sprite4444 = Upload(D3DFMT_A4R4G4B4, kSprite, kSprite, px);
        std::vector<uint32_t> tilePx(64 * 32);
        for (size_t i = 0; i < tilePx.size(); ++i) tilePx[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10307u);
        tile = Upload(D3DFMT_A8R8G8B8, 64, 32, tilePx);
        // The engine's render mode 0 and its stage set-up.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1, 0);
    }

    ~Engine() {
        tile->Release();
        sprite4444->Release();
        sprite8888->Release();
        device->Release();
        d3d->Release();
    }

    // Through a system-memory staging texture, as the texture pools do.
    IDirect3DTexture9* Upload(D3DFORMAT format, int w, int h, const std::vector<uint32_t>& px) {
        IDirect3DTexture9* staging = nullptr;
        IDirect3DTexture9* texture = nullptr;
        device->CreateTexture(w, h, 1, 0, format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
        device->CreateTexture(w, h, 1, 0, format, D3DPOOL_DEFAULT, &texture, nullptr);
        D3DLOCKED_RECT locked;
        staging->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < w; ++x) {
                if (format == D3DFMT_A4R4G4B4) reinterpret_cast<uint16_t*>(row)[x] = To4444(px[y * w + x]);
                else reinterpret_cast<uint32_t*>(row)[x] = px[y * w + x];
            }
        }
        staging->UnlockRect(0);
        device->UpdateTexture(staging, texture);
        staging->Release();
        return texture;
    }

    void SetFilter(uint32_t filter) {
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// The rotated quad's bounding box inside the 140 x 140 box: whole pixels
// from the floor of its least corner to the ceiling of its greatest.
struct Box {
    int x, y, w, h;
};

D3D9SpriteTransform Rotated(int x, int y);

Box RotatedBox() {
    D3D9SpriteTransform t = Rotated(0, 0);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float sx : {0.0f, static_cast<float>(kSprite)})
        for (float sy : {0.0f, static_cast<float>(kSprite)}) {
            float px = sx * t.m11 + sy * t.m21 + t.dx, py = sx * t.m12 + sy * t.m22 + t.dy;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    int bx = static_cast<int>(std::floor(x0)), by = static_cast<int>(std::floor(y0));
    return Box{bx, by, static_cast<int>(std::ceil(x1)) - bx, static_cast<int>(std::ceil(y1)) - by};
}

D3D9SpriteTransform Rotated(int x, int y) {
    // Scale and rotate about the sprite's centre, placed at the centre of a
    // 140 x 140 box at (x, y).
    float c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
    float half = kSprite / 2.0f;
    D3D9SpriteTransform t{c, s, -s, c, 0, 0};
    t.dx = x + 70.0f - (half * t.m11 + half * t.m21);
    t.dy = y + 70.0f - (half * t.m12 + half * t.m22);
    return t;
}

// ---- pixman ----------------------------------------------------------------------------

// Both sprites as premultiplied A8R8G8B8, the pixels the device blends from:
// `sprite4444` holds the A4R4G4B4 texture's texels as the device decodes them.
struct Pixman {
    std::vector<uint32_t> frame;
    std::vector<uint32_t> src8888;
    std::vector<uint32_t> src4444;
    std::vector<uint32_t> tilePx;
    pixman_image_t* dst = nullptr;
    pixman_image_t* sprite8888 = nullptr;
    pixman_image_t* sprite4444 = nullptr;
    pixman_image_t* tile = nullptr;

    Pixman() : frame(kWidth * kHeight, 0xFF202020u) {
        std::vector<uint32_t> px = SpritePixels();
        for (uint32_t c : px) {
            src8888.push_back(Premultiply(c));
            src4444.push_back(Premultiply(Expand4444(To4444(c))));
        }
        tilePx.resize(64 * 32);
        for (size_t i = 0; i < tilePx.size(); ++i) tilePx[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10307u);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
        sprite8888 = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, src8888.data(), kSprite * 4);
        sprite4444 = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, src4444.data(), kSprite * 4);
        tile = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 32, tilePx.data(), 64 * 4);
    }

    ~Pixman() {
        pixman_image_unref(tile);
        pixman_image_unref(sprite4444);
        pixman_image_unref(sprite8888);
        pixman_image_unref(dst);
    }

    // Bilinear affine transform: destination box pixel -> sprite texel.
    void SetRotated(pixman_image_t* image, bool on) {
        if (!on) {
            pixman_image_set_transform(image, nullptr);
            pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
            return;
        }
        double c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
        // Forward (row vectors as the sprite): dst = (sx*c - sy*s, sx*s + sy*c) + t.
        double half = kSprite / 2.0;
        double tx = 70.0 - (half * c - half * s), ty = 70.0 - (half * s + half * c);
        double det = c * c + s * s;
        // Inverse: src = R^-1 (dst - t).
        double a = c / det, b = s / det, d = -s / det, e = c / det;
        pixman_transform_t m;
        m.matrix[0][0] = pixman_double_to_fixed(a);
        m.matrix[0][1] = pixman_double_to_fixed(b);
        m.matrix[0][2] = pixman_double_to_fixed(-(a * tx + b * ty));
        m.matrix[1][0] = pixman_double_to_fixed(d);
        m.matrix[1][1] = pixman_double_to_fixed(e);
        m.matrix[1][2] = pixman_double_to_fixed(-(d * tx + e * ty));
        m.matrix[2][0] = 0;
        m.matrix[2][1] = 0;
        m.matrix[2][2] = pixman_fixed_1;
        pixman_image_set_transform(image, &m);
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
    }
};

Pixman& ThePixman() {
    static Pixman pixman;
    return pixman;
}

void SetRates(benchmark::State& state, int64_t sprites, int64_t pixelsPerSprite) {
    state.SetItemsProcessed(state.iterations() * sprites);
    state.counters["sprites/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * sprites), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * sprites * pixelsPerSprite), benchmark::Counter::kIsRate);
}

// ---- (a) unscaled ------------------------------------------------------------------------

void BM_A_Engine(benchmark::State& state) {
    Engine& e = TheEngine();
    IDirect3DTexture9* texture = state.range(0) == 0 ? e.sprite8888 : e.sprite4444;
    e.SetFilter(D3DTEXF_POINT);
    auto positions = Positions(kSpritesPerIteration, kSprite);
    for (auto _ : state) {
        for (const Position& p : positions) {
            D3D9SpriteTransform t{1, 0, 0, 1, static_cast<float>(p.x), static_cast<float>(p.y)};
            e.device->DrawSpriteQuad(texture, nullptr, t, 0xFFFFFFFF);
        }
    }
    SetRates(state, kSpritesPerIteration, kSprite * kSprite);
}

void BM_A_Pixman(benchmark::State& state) {
    Pixman& p = ThePixman();
    pixman_image_t* src = state.range(0) == 0 ? p.sprite8888 : p.sprite4444;
    auto positions = Positions(kSpritesPerIteration, kSprite);
    for (auto _ : state) {
        for (const Position& q : positions)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, p.dst, 0, 0, 0, 0, q.x, q.y, kSprite, kSprite);
    }
    benchmark::DoNotOptimize(p.frame.data());
    SetRates(state, kSpritesPerIteration, kSprite * kSprite);
}

// Copies the 32-bit texels the device blends from into the whole sprite
// area, for either texture format.
void BM_A_Copy(benchmark::State& state) {
    Pixman& p = ThePixman();
    const uint32_t* src = state.range(0) == 0 ? p.src8888.data() : p.src4444.data();
    auto positions = Positions(kSpritesPerIteration, kSprite);
    uint32_t* frame = p.frame.data();
    for (auto _ : state) {
        for (const Position& q : positions)
            for (int y = 0; y < kSprite; ++y)
                std::memcpy(frame + static_cast<size_t>(q.y + y) * kWidth + q.x, src + y * kSprite, kSprite * 4);
        benchmark::ClobberMemory();
    }
    SetRates(state, kSpritesPerIteration, kSprite * kSprite);
}

// ---- (b) scaled and rotated, bilinear ------------------------------------------------------------

const int64_t kRotatedPixels = static_cast<int64_t>(kSprite * kSprite * kScale * kScale);

void BM_B_Engine(benchmark::State& state) {
    Engine& e = TheEngine();
    IDirect3DTexture9* texture = state.range(0) == 0 ? e.sprite8888 : e.sprite4444;
    e.SetFilter(D3DTEXF_LINEAR);
    e.device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    e.device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    auto positions = Positions(kSpritesPerIteration, 140);
    for (auto _ : state) {
        for (const Position& p : positions) e.device->DrawSpriteQuad(texture, nullptr, Rotated(p.x, p.y), 0xFFFFFFFF);
    }
    e.SetFilter(D3DTEXF_POINT);
    SetRates(state, kSpritesPerIteration, kRotatedPixels);
}

void BM_B_Pixman(benchmark::State& state) {
    Pixman& p = ThePixman();
    pixman_image_t* src = state.range(0) == 0 ? p.sprite8888 : p.sprite4444;
    p.SetRotated(src, true);
    const Box box = RotatedBox();
    auto positions = Positions(kSpritesPerIteration, 140);
    for (auto _ : state) {
        for (const Position& q : positions)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, p.dst, box.x, box.y, 0, 0, q.x + box.x, q.y + box.y,
                                     box.w, box.h);
    }
    p.SetRotated(src, false);
    SetRates(state, kSpritesPerIteration, kRotatedPixels);
}

// ---- (c) a frame -------------------------------------------------------------------------------

void BM_C_Engine(benchmark::State& state) {
    Engine& e = TheEngine();
    e.SetFilter(D3DTEXF_POINT);
    auto positions = Positions(static_cast<int>(state.range(0)), kSprite);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += 32)
            for (int x = 0; x < kWidth; x += 64) {
                D3D9SpriteTransform t{1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y)};
                e.device->DrawSpriteQuad(e.tile, nullptr, t, 0xFFFFFFFF);
            }
        for (const Position& p : positions) {
            D3D9SpriteTransform t{1, 0, 0, 1, static_cast<float>(p.x), static_cast<float>(p.y)};
            e.device->DrawSpriteQuad(e.sprite4444, nullptr, t, 0xFFFFFFFF);
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_C_Pixman(benchmark::State& state) {
    Pixman& p = ThePixman();
    auto positions = Positions(static_cast<int>(state.range(0)), kSprite);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += 32)
            for (int x = 0; x < kWidth; x += 64)
                pixman_image_composite32(PIXMAN_OP_OVER, p.tile, nullptr, p.dst, 0, 0, 0, 0, x, y, 64, 32);
        for (const Position& q : positions)
            pixman_image_composite32(PIXMAN_OP_OVER, p.sprite4444, nullptr, p.dst, 0, 0, 0, 0, q.x, q.y, kSprite,
                                     kSprite);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_A_Engine)->Arg(0)->Arg(1)->ArgName("a4r4g4b4");
BENCHMARK(BM_A_Pixman)->Arg(0)->Arg(1)->ArgName("a4r4g4b4");
BENCHMARK(BM_A_Copy)->Arg(0)->Arg(1)->ArgName("a4r4g4b4");
BENCHMARK(BM_B_Engine)->Arg(0)->Arg(1)->ArgName("a4r4g4b4");
BENCHMARK(BM_B_Pixman)->Arg(0)->Arg(1)->ArgName("a4r4g4b4");
BENCHMARK(BM_C_Engine)->ArgName("sprites")->Arg(100)->Arg(300)->Arg(1000)->Arg(3000);
BENCHMARK(BM_C_Pixman)->ArgName("sprites")->Arg(100)->Arg(300)->Arg(1000)->Arg(3000);
BENCHMARK(gameframe::BM_D_Engine);
BENCHMARK(gameframe::BM_D_Device);
BENCHMARK(gameframe::BM_D_EngineFrame);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-raster");
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run):\n");
    std::printf("(CPU time per iteration; engine time / baseline time, lower is better)\n");
    std::printf("(unscaled blits: the device ran its %s path; pixman here has SSE2/SSSE3 paths only%s)\n",
                BlitPath(), std::strcmp(BlitPath(), "SSE2") == 0 ? ": like for like"
                                                                 : ", so run with ENGINE_CPU=sse2 for like for like");
    const Box box = RotatedBox();
    std::printf("(pixman composites premultiplied A8R8G8B8 for both formats)\n");
    char boxNote[160];
    std::snprintf(boxNote, sizeof boxNote,
                  "(b) pixman composites the quad's %d x %d box (%d pixels) where the device draws the quad's %d: "
                  "a transformed source covers a box, its best option",
                  box.w, box.h, box.w * box.h, static_cast<int>(kRotatedPixels));
    std::printf("%s\n", boxNote);
    for (int f = 0; f < 2; ++f) {
        const char* arg = f == 0 ? "/a4r4g4b4:0" : "/a4r4g4b4:1";
        const char* name = f == 0 ? "A8R8G8B8" : "A4R4G4B4";
        char label[96];
        auto key = [arg](const char* bench) { return std::string(bench).append(arg); };
        std::snprintf(label, sizeof(label), "(a) unscaled %s vs pixman OVER", name);
        bench::PrintRatio(reporter.times, label, key("BM_A_Engine"), key("BM_A_Pixman"), "time <= 1.0");
        std::snprintf(label, sizeof(label), "(a) unscaled %s vs plain copy", name);
        bench::PrintRatio(reporter.times, label, key("BM_A_Engine"), key("BM_A_Copy"), "time <= 3.0");
        std::snprintf(label, sizeof(label), "(b) 1.5x rotated %s vs pixman bilinear", name);
        bench::PrintRatio(reporter.times, label, key("BM_B_Engine"), key("BM_B_Pixman"), "time <= 2.0");
    }
    for (int sprites : {100, 300, 1000, 3000}) {
        char label[96];
        std::snprintf(label, sizeof label, "(c) tiles + %d sprites frame vs pixman", sprites);
        const std::string arg = "/sprites:" + std::to_string(sprites);
        bench::PrintRatio(reporter.times, label, "BM_C_Engine" + arg, "BM_C_Pixman" + arg, "time < 1.0");
        const auto frame = reporter.times.find("BM_C_Engine" + arg);
        if (frame != reporter.times.end())
            std::printf("%-44s %.2f ms per frame\n", "", frame->second / 1e6);
    }
    bench::PrintRatio(reporter.times, "(d) game frame: engine slots vs the device", "gameframe::BM_D_Engine",
                      "gameframe::BM_D_Device", "time <= 1.15");
    if (reporter.times.count("gameframe::BM_D_Engine")) {
        std::printf("(d) both ways draw the same pixels: %s\n", gameframe::DrawSamePixels() ? "yes" : "NO");
        const gameframe::sInterleaved_t pairs = gameframe::MeasureInterleaved(400);
        std::printf("%-44s engine time / baseline time = %6.2f  (%.0f / %.0f us, medians of 400 pairs)  target: "
                    "time <= 1.15\n",
                    "(d) the same, drawn in turn", pairs.engineNs / pairs.deviceNs, pairs.engineNs / 1e3,
                    pairs.deviceNs / 1e3);
    }
    const auto frame = reporter.times.find("gameframe::BM_D_EngineFrame");
    if (frame != reporter.times.end() && frame->second > 0) {
        std::printf("%-44s %.0f frames per second at 1024 x 768 on one core  target: >= 300\n",
                    "(d) the engine's whole frame, with present", 1e9 / frame->second);
    }
    gameframe::Shutdown();
    benchmark::Shutdown();
    return 0;
}
