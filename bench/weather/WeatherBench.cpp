// bench-weather: the weather's draws at 1024 x 768 on the software device.
//
//   (a) Draw of kind 5 with 2,000 falling particles, all of them in flight
//       and their images loaded (four variants of 32 x 32, four frames),
//       against the same 2,000 images drawn with DrawTextureFX at the same
//       positions, frames and scales.
//   (b) rain with 2,000 drops in flight against one DrawLineList of the same
//       segments and colours.
//   (c) UpdateAndDraw of 64 running tides against 64 DrawTideTexture calls
//       with the same positions, sizes, directions and greys.
//
// The baselines replay what the weather drew: a first pass records every
// draw call of a round (the graphics object forwards and keeps a copy), then
// the engine's rounds run with recording off. A round starts from the same
// seeded state, prepared outside the timing, so every timed draw holds all
// its particles (no particle reaches the bottom or its end within a round).
// After the runs the ratios engine / baseline are printed, then measured
// again with both sides drawn in turn, draw by draw (the steadier figure on a
// busy machine).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "core/TrigTables.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "platform/win/Window.h"
#include "testing/GraphicsSetup.h"
#include "testing/RecordingGraphic.h"
#include "texture/TexManager.h"
#include "tools/textool/TexWriter.h"
#include "weather/Weather.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kParticles = 2000;
constexpr int kTides = 64;
// Draws per round; the preparation leaves room for this many.
constexpr int kRound = 16;
constexpr int kStages = 90;

constexpr int32_t Id(int library, int index) { return library * 65536 + index; }

// What the weather drew in one draw: the baselines replay it.
struct sDraw_t {
    std::vector<RecordingGraphic::sSprite_t> sprites;
    std::vector<RecordingGraphic::sLines_t> lines;
    std::vector<RecordingGraphic::sTide_t> tides;
};

sPicture_t Flake(int side, uint32_t tint, int frame) {
    sPicture_t p;
    p.width = p.height = side;
    p.rgba.resize(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* d = &p.rgba[(size_t(y) * side + x) * 4];
            const double r = std::hypot(x - side / 2.0, y - side / 2.0) / (side / 2.0);
            d[0] = uint8_t(200 + frame * 10), d[1] = uint8_t(tint), d[2] = 255;
            d[3] = uint8_t(r < 0.6 ? 255 : r < 1.0 ? int(255 * (1.0 - r) / 0.4) : 0);
        }
    return p;
}

// The graphics object on a 1024 x 768 game area, the texture manager with
// the weather's images, the light and the weather drawing with them.
struct Scene {
    HWND window = nullptr;
    RecordingGraphic graphic;
    CTexManager manager{nullptr};
    CLight light{&graphic, &manager};
    std::unique_ptr<CWeather> weather;

    Scene() {
        FillTrigTables();  // done at library load in the engine
        window = testsupport::OpenSoftwareWindow(kWidth, kHeight);
        graphic.recording = false;
        graphic.forward = true;
        if (!graphic.Create(window, kWidth, kHeight, 0, 1, false)) {
            std::fprintf(stderr, "bench-weather: the graphics object could not be created\n");
            std::exit(1);
        }
        light.SetAmbient(0xC0B0C8E0u);  // rain takes the ambient colour
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<sPicture_t> frames;
            for (int f = 0; f < 4; ++f) frames.push_back(Flake(32, 180 + variant * 20, f));
            Add(Id(CWeather::kImageLibrary, 510 + variant), frames);
        }
        Add(Id(CWeather::kImageLibrary, CWeather::CSeaTideList::kImage), {Flake(128, 220, 0)});
        weather = std::make_unique<CWeather>(&graphic, &manager, &light);
        graphic.SetFrameDue(1);
        graphic.BeginFrame();
        graphic.Clear(0xFF203040u);
    }
    ~Scene() {
        graphic.EndFrame(nullptr);
        weather.reset();
        manager.ClearCache();
        graphic.ReleaseDevice(false);
    }

    void Add(int32_t id, const std::vector<sPicture_t>& frames) {
        sTexEncodeOptions_t options;
        options.format = 0;
        options.anchorX = 16;
        options.anchorY = 16;
        std::string error;
        const std::vector<uint8_t> bytes = EncodeTex(frames, options, &error);
        manager.DecodeTexture(id, bytes.data(), unsigned(bytes.size()));
        if (!manager.GetTextureAsync(id, CWeather::kImageKind, nullptr)) {
            std::fprintf(stderr, "bench-weather: image %d not loaded (%s)\n", id, error.c_str());
            std::exit(1);
        }
    }

    // Kind 'kind' with 2,000 particles spread over the upper view: they are
    // started in stages with the drawing off, so each stage has fallen for
    // a different number of draws. The graphics object skips the frame
    // meanwhile, so nothing reaches the device.
    void PrepareParticles(int kind) {
        graphic.SetFrameDue(0);
        weather->SeedRandom(7);
        weather->Init(kWidth, kHeight);
        weather->SetWeather(kind);
        weather->SetParticleCount(0);
        weather->SetDensity(100);
        weather->SetLifetime(1000000);  // no particle ends within a round
        weather->SetSpeed(kind == 1 ? 5 : 4);
        weather->SetRainCounter(0);
        for (int stage = 1; stage <= kStages; ++stage) {
            weather->SetParticleCount(kParticles * stage / kStages);
            weather->Draw(0, 0, 0, 0);
        }
        weather->Draw(0, 0, 0, 0);  // the last stage starts
        graphic.SetFrameDue(1);
    }

    // 64 tides, both kinds and all eight directions, stepped to ages 10 to 80
    // with the drawing off.
    void PrepareTides() {
        graphic.SetFrameDue(0);
        CWeatherInterface::CSeaTideListInterface* tides = weather->GetSeaTideList();
        for (int i = 0; i < kTides; ++i) {
            tides->StartTide(i % 2, 40, 100 + (i * 97) % 820, 100 + (i * 61) % 560, i % 8, i, 0);
            if (i % 2 == 1) tides->UpdateAndDraw(0, 0, 0, 0, kWidth, kHeight);
        }
        graphic.SetFrameDue(1);
    }

    void TideStep() { weather->GetSeaTideList()->UpdateAndDraw(0, 0, 0, 0, kWidth, kHeight); }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

enum class eCase { Falling, Rain, Tides };

void Prepare(Scene& s, eCase which) {
    if (which == eCase::Falling) s.PrepareParticles(5);
    else if (which == eCase::Rain) s.PrepareParticles(1);
    else s.PrepareTides();
}

void Step(Scene& s, eCase which) {
    if (which == eCase::Tides) s.TideStep();
    else s.weather->Draw(0, 0, 0, 0);
}

// One recorded round per case, for the baselines.
const std::vector<sDraw_t>& Recorded(eCase which) {
    static std::vector<sDraw_t> rounds[3];
    std::vector<sDraw_t>& round = rounds[int(which)];
    if (round.empty()) {
        Scene& s = TheScene();
        Prepare(s, which);
        s.graphic.recording = true;
        for (int i = 0; i < kRound; ++i) {
            Step(s, which);
            round.push_back({s.graphic.sprites, s.graphic.lines, s.graphic.tides});
            s.graphic.Clear();
        }
        s.graphic.recording = false;
    }
    return round;
}

// The rain's drops in a draw: a segment each.
size_t Segments(const sDraw_t& draw) {
    size_t points = 0;
    for (const auto& list : draw.lines) points += list.points.size();
    return points / 2;
}

void RunEngine(benchmark::State& state, eCase which, size_t expected) {
    Scene& s = TheScene();
    const auto& recorded = Recorded(which);
    for (const auto& draw : recorded) {
        const size_t n = which == eCase::Falling ? draw.sprites.size()
                         : which == eCase::Rain  ? Segments(draw)
                                                 : draw.tides.size();
        if (n != expected) {
            state.SkipWithError("a recorded draw does not hold every particle");
            return;
        }
    }
    int step = 0;
    for (auto _ : state) {
        if (step % kRound == 0) {
            state.PauseTiming();
            Prepare(s, which);
            state.ResumeTiming();
        }
        Step(s, which);
        ++step;
    }
}

void BM_A_Weather(benchmark::State& state) { RunEngine(state, eCase::Falling, kParticles); }
void BM_B_Weather(benchmark::State& state) { RunEngine(state, eCase::Rain, kParticles); }
void BM_C_Weather(benchmark::State& state) { RunEngine(state, eCase::Tides, kTides); }

// The baselines' draws: what the weather drew in one recorded draw.
void PlainA(Scene& s, const sDraw_t& draw) {
    s.graphic.SetRenderMode(8);
    for (const auto& sprite : draw.sprites) {
        sprite.texture->SetAnimated(false);
        sprite.texture->SelectFrame(sprite.frame);
        const float scale[2] = {sprite.scaleX, sprite.scaleY};
        s.graphic.CGraphicD3D::DrawTextureFX(sprite.x, sprite.y, sprite.texture, 0xFFFFFFFFu, nullptr, scale, 0.0f,
                                             0.0f, 0.0f);
    }
    s.graphic.SetRenderMode(7);
}

void PlainB(Scene& s, sDraw_t& draw) {
    s.graphic.SetRenderMode(0);
    for (auto& list : draw.lines) s.graphic.CGraphicD3D::DrawLineList(list.points, list.colours);
}

void PlainC(Scene& s, const sDraw_t& draw) {
    for (const auto& tide : draw.tides)
        s.graphic.CGraphicD3D::DrawTideTexture(tide.x, tide.y, tide.texture, tide.size, tide.direction, tide.colour);
}

void Plain(Scene& s, eCase which, sDraw_t& draw) {
    if (which == eCase::Falling) PlainA(s, draw);
    else if (which == eCase::Rain) PlainB(s, draw);
    else PlainC(s, draw);
}

void RunPlain(benchmark::State& state, eCase which) {
    Scene& s = TheScene();
    std::vector<sDraw_t> recorded = Recorded(which);
    size_t i = 0;
    for (auto _ : state) Plain(s, which, recorded[i++ % recorded.size()]);
}

void BM_A_Plain(benchmark::State& state) { RunPlain(state, eCase::Falling); }
void BM_B_Plain(benchmark::State& state) { RunPlain(state, eCase::Rain); }
void BM_C_Plain(benchmark::State& state) { RunPlain(state, eCase::Tides); }

// Both sides in turn, draw by draw: the weather's draw i of a prepared round
// and the replay of the same recorded draw, each timed on the thread's CPU
// clock, the order alternating. Medians per draw (nanoseconds); on a busy
// machine both sides see the same conditions.
std::pair<double, double> Interleaved(eCase which, int rounds) {
    Scene& s = TheScene();
    std::vector<sDraw_t> recorded = Recorded(which);
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    std::vector<double> engine, plain;
    for (int r = 0; r < rounds; ++r) {
        Prepare(s, which);
        for (int i = 0; i < kRound; ++i) {
            for (int side = 0; side < 2; ++side) {
                const bool engineSide = (side == 0) == ((r + i) % 2 == 0);
                const double start = now();
                if (engineSide) Step(s, which);
                else Plain(s, which, recorded[size_t(i)]);
                (engineSide ? engine : plain).push_back(now() - start);
            }
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return {median(engine), median(plain)};
}

BENCHMARK(BM_A_Weather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Weather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Weather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_Plain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-weather");
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run, CPU time per iteration; engine / baseline, lower is better):\n");
    bench::PrintRatio(reporter.times, "(a) kind 5, 2,000 falling images vs sprites", "BM_A_Weather", "BM_A_Plain",
                      "time <= 1.2");
    bench::PrintRatio(reporter.times, "(b) rain, 2,000 drops vs one line list", "BM_B_Weather", "BM_B_Plain",
                      "time <= 1.2");
    bench::PrintRatio(reporter.times, "(c) 64 tides vs 64 tide quads", "BM_C_Weather", "BM_C_Plain", "time <= 1.1");
    std::printf("\nThe same, both sides drawn in turn (medians of %d draws each, thread CPU time):\n", 10 * kRound);
    const struct {
        eCase which;
        const char* label;
        const char* target;
    } cases[] = {{eCase::Falling, "(a) kind 5, 2,000 falling images vs sprites", "time <= 1.2"},
                 {eCase::Rain, "(b) rain, 2,000 drops vs one line list", "time <= 1.2"},
                 {eCase::Tides, "(c) 64 tides vs 64 tide quads", "time <= 1.1"}};
    for (const auto& c : cases) {
        const auto [engine, plain] = Interleaved(c.which, 10);
        std::printf("%-44s engine %9.1f us, baseline %9.1f us, ratio %6.2f  target: %s\n", c.label, engine / 1000,
                    plain / 1000, plain > 0 ? engine / plain : 0.0, c.target);
    }
    benchmark::Shutdown();
    return 0;
}
