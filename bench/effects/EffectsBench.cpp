// bench-effects: the light map, the cloud layer and screenshots at 1024 x 768.
//
//   (a) CLight::Render with 64 additive lights (and the background light)
//       into the 256 x 256 map and the multiply of the map over the view,
//       against pixman doing the same: ADD of the same light pictures, scaled
//       bilinear and tinted through a solid component-alpha mask, into a
//       256 x 256 map cleared to the ambient colour, then the map stretched
//       4 x 3 (nearest) over the 1024 x 768 frame, each frame colour times the
//       map's (the device's destination-times-source blend): pixman's
//       IN_REVERSE with the map as a component-alpha mask, whose combiner has
//       SIMD paths (its MULTIPLY runs on the generic C path).
//   (b) DrawCloudTexture per call, averaged over its seven-call cycle (one
//       rebuild of the octaves, six reuses), with fog and without, against
//       pixman compositing the same kind of 256 x 256 picture scaled 8 x
//       bilinear, repeated, with SCREEN over the frame: once, as the engine
//       draws the fog layer, and twice (the figure for a layer drawn twice).
//   (c) the writer's conversion of X8R8G8B8 rows, JPEG encoding (quality 95,
//       2 x 2 chroma subsampling) and write of the file through its temporary
//       name, against libjpeg encoding the same X8R8G8B8 frame (its
//       JCS_EXT_BGRX input, converted by libjpeg) with the same settings into
//       a file (no rename);
//       and the request on the rendering thread (present again, copy, lock,
//       hand-over; the writer's work is waited for outside the timing)
//       against one plain clear-and-present frame.
// After the runs the ratios engine / baseline are printed.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "core/TrigTables.h"
#include "graphics/GraphicD3D.h"
#include "graphics/Light.h"
#include "graphics/ScreenshotWriter.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/win/Window.h"
#include "testing/GraphicsSetup.h"
#include "texture/TexManager.h"
#include "tools/textool/TexWriter.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

std::string TempName(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// A frame with gradients and noise, as a game picture has both.
std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t noise = (seed >> 27) & 0x0F;
            pixels[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | ((x / 4 + noise) & 0xFF) << 16 |
                                                          ((y / 3 + noise) & 0xFF) << 8 | ((x + y) / 8 & 0xFF);
        }
    return pixels;
}

void BM_C_Writer(benchmark::State& state) {
    const std::vector<uint32_t> frame = Frame();
    std::vector<uint8_t> buffer(static_cast<size_t>(kWidth) * kHeight * 3);
    CScreenshotWriter writer;
    writer.Start();
    sScreenshotRequest_t request;
    request.fileName = TempName("bench-effects-writer.jpg");
    request.x8r8g8b8 = true;
    request.width = kWidth;
    request.height = kHeight;
    request.pixels = reinterpret_cast<const uint8_t*>(frame.data());
    request.pitch = kWidth * 4;
    request.buffer = buffer.data();
    request.bufferSize = buffer.size();
    for (auto _ : state) {
        writer.Submit(request);
        writer.WaitIdle();
    }
    writer.Stop();
    if (writer.LastOutcome() != eScreenshotOutcome::Written) state.SkipWithError("the writer failed");
    std::remove(request.fileName.c_str());
}

void BM_C_Libjpeg(benchmark::State& state) {
    const std::vector<uint32_t> frame = Frame();
    // X8R8G8B8 in memory on a little-endian machine: B, G, R, X.
    const uint8_t* bgrx = reinterpret_cast<const uint8_t*>(frame.data());
    const std::string name = TempName("bench-effects-libjpeg.jpg");
    for (auto _ : state) {
        FILE* file = std::fopen(name.c_str(), "wb");
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<uint8_t*>(&bgrx[static_cast<size_t>(info.next_scanline) * kWidth * 4]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(file);
    }
    std::remove(name.c_str());
}

// The graphics object on the software device, windowed at 1024 x 768.
struct sDevice_t {
    HWND window = nullptr;
    CGraphicD3D graphic;
    sDevice_t() {
        platform::d3d9::SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
        window = testsupport::OpenSoftwareWindow(kWidth, kHeight);
        graphic.Create(window, kWidth, kHeight, 0, 1, false);
    }
    ~sDevice_t() { graphic.ReleaseDevice(false); }
};

void BM_C_Request(benchmark::State& state) {
    sDevice_t device;
    const std::string name = TempName("bench-effects-request.jpg");
    for (auto _ : state) {
        device.graphic.SetFrameDue(1);
        device.graphic.SaveScreenshot(name.c_str(), nullptr);
        state.PauseTiming();
        device.graphic.WaitScreenshot();
        state.ResumeTiming();
    }
    if (device.graphic.GetLastScreenshotOutcome() != eScreenshotOutcome::Written)
        state.SkipWithError("the request failed");
    std::remove(name.c_str());
}

void BM_C_PlainFrame(benchmark::State& state) {
    sDevice_t device;
    for (auto _ : state) {
        device.graphic.SetFrameDue(1);
        device.graphic.BeginFrame();
        device.graphic.Clear(0xFF204060u);
        device.graphic.EndFrame(nullptr);
    }
}

// ---- (a) and (b): pictures, the device with its texture manager ---------------------------

constexpr int kLights = 64;
constexpr int kBlob = 64;  // light picture side
constexpr float kLightScale = 2.0f;  // 128 view pixels
constexpr uint32_t kAmbient = 0xFF182038u;
constexpr uint32_t kLightColour = 0xFFFFC070u;

// 0xAARRGGBB pixels (premultiplied where the picture is translucent).
using Pixels = std::vector<uint32_t>;

Pixels Make(int width, int height, const std::function<uint32_t(int, int)>& f) {
    Pixels p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[static_cast<size_t>(y) * width + x] = f(x, y);
    return p;
}

uint32_t Grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

Pixels Radial(int side) {
    return Make(side, side, [side](int x, int y) {
        const double half = side / 2.0;
        const double t = std::max(0.0, 1.0 - std::hypot(x + 0.5 - half, y + 0.5 - half) / half);
        return Grey(static_cast<int>(255 * t * t));
    });
}

Pixels Noise(int side, int seed) {
    return Make(side, side, [seed](int x, int y) {
        uint32_t h = static_cast<uint32_t>(x / 4) * 0x9E3779B1u ^ static_cast<uint32_t>(y / 4) * 0x85EBCA77u ^
                     static_cast<uint32_t>(seed) * 0xC2B2AE3Du;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        return Grey(static_cast<int>((h ^ (h >> 13)) % 256));
    });
}

sPicture_t ToPicture(const Pixels& pixels, int width, int height) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        p.rgba[i * 4] = static_cast<uint8_t>(pixels[i] >> 16);
        p.rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        p.rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
        p.rgba[i * 4 + 3] = static_cast<uint8_t>(pixels[i] >> 24);
    }
    return p;
}

// Light positions spread over the view, the same for both sides.
struct sLightSpot_t {
    int x, y;
};
std::vector<sLightSpot_t> Spots() {
    std::vector<sLightSpot_t> spots;
    for (int i = 0; i < kLights; ++i) spots.push_back({(i % 8) * 128 + (i / 8) * 7, (i / 8) * 96 + (i % 8) * 5});
    return spots;
}

constexpr int32_t kBlobId = 49 * 65536 + 10;
constexpr int32_t kCloudId = 49 * 65536 + 501;

// The graphics object with a texture manager holding the pictures: the
// background light, a light blob and four cloud octaves of four frames each.
struct sEffectDevice_t : sDevice_t {
    CTexManager manager{nullptr};
    CTextureInterface* clouds[4] = {};
    sEffectDevice_t() {
        FillTrigTables();
        Add(CLight::kBackgroundImage, {ToPicture(Radial(256), 256, 256)}, 128, 128);
        Add(kBlobId, {ToPicture(Radial(kBlob), kBlob, kBlob)}, kBlob / 2, kBlob / 2);
        for (int octave = 0; octave < 4; ++octave) {
            const int side = 32 << octave;
            std::vector<sPicture_t> frames;
            for (int f = 0; f < 4; ++f) frames.push_back(ToPicture(Noise(side, octave * 4 + f), side, side));
            clouds[octave] = Add(kCloudId + octave, frames, 0, 0);
        }
        graphic.SetFrameDue(1);
        graphic.BeginFrame();
        graphic.Clear(0xFF406080u);
    }
    ~sEffectDevice_t() {
        graphic.EndFrame(nullptr);
        manager.ClearCache();
    }
    CTextureInterface* Add(int32_t id, const std::vector<sPicture_t>& frames, int anchorX, int anchorY) {
        sTexEncodeOptions_t options;
        options.format = 0;
        options.anchorX = anchorX;
        options.anchorY = anchorY;
        std::string error;
        const std::vector<uint8_t> bytes = EncodeTex(frames, options, &error);
        manager.DecodeTexture(id, bytes.data(), static_cast<unsigned>(bytes.size()));
        return manager.GetTextureAsync(id, CLight::kImageKind, nullptr);
    }
    bool Ready() const {
        for (CTextureInterface* cloud : clouds)
            if (!cloud) return false;
        return graphic.IsDrawing();
    }
};

void BM_A_LightRender(benchmark::State& state) {
    sEffectDevice_t device;
    if (!device.Ready() || !device.graphic.GetRenderTextureA()) {
        state.SkipWithError("no device, pictures or light map");
        return;
    }
    CLight light(&device.graphic, &device.manager);
    light.SetEnabled(1);
    light.SetAmbient(kAmbient);
    const std::vector<sLightSpot_t> spots = Spots();
    for (auto _ : state) {
        light.BeginLights();
        for (const sLightSpot_t& spot : spots)
            light.AddLight(spot.x, spot.y, kBlobId, kLightScale, kLightScale, kLightColour);
        light.Render();
    }
    // The lights must have reached the map: somewhere it is far above the ambient.
    int width = 0, height = 0;
    uint32_t brightest = 0;
    for (uint32_t texel : platform::d3d9::ReadTexture(device.graphic.GetRenderTextureA(), &width, &height))
        brightest = std::max(brightest, texel >> 16 & 0xFF);
    if (brightest < (kAmbient >> 16 & 0xFF) + 100) state.SkipWithError("the lights did not reach the map");
}

pixman_image_t* Solid(uint32_t argb) {
    auto wide = [argb](int shift) { return static_cast<uint16_t>(((argb >> shift) & 0xFF) * 0x101); };
    const pixman_color_t colour{wide(16), wide(8), wide(0), wide(24)};
    pixman_image_t* image = pixman_image_create_solid_fill(&colour);
    pixman_image_set_component_alpha(image, 1);
    return image;
}

void Scale(pixman_image_t* image, double factor, pixman_filter_t filter) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / factor), pixman_double_to_fixed(1.0 / factor));
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, filter, nullptr, 0);
}

void BM_A_Pixman(benchmark::State& state) {
    Pixels frame = Make(kWidth, kHeight, [](int x, int y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8; });
    Pixels map(256 * 256);
    Pixels background = Radial(256), blob = Radial(kBlob);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    pixman_image_t* mapImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, map.data(), 256 * 4);
    pixman_image_t* backgroundImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, background.data(), 256 * 4);
    pixman_image_t* blobImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBlob, kBlob, blob.data(), kBlob * 4);
    pixman_image_t* backgroundTint = Solid(CLight::kBackgroundColour);
    pixman_image_t* lightTint = Solid(kLightColour);
    pixman_image_t* white = Solid(0xFFFFFFFFu);
    pixman_image_set_component_alpha(mapImage, 1);
    // The map's view of the lights: 1024 x 768 onto 256 x 256.
    const double mapX = 256.0 / kWidth, mapY = 256.0 / kHeight;
    pixman_transform_t blobScale;
    pixman_transform_init_scale(&blobScale, pixman_double_to_fixed(1.0 / (kLightScale * mapX)),
                                pixman_double_to_fixed(1.0 / (kLightScale * mapY)));
    pixman_image_set_transform(blobImage, &blobScale);
    pixman_image_set_filter(blobImage, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_transform_t stretch;
    pixman_transform_init_scale(&stretch, pixman_double_to_fixed(mapX), pixman_double_to_fixed(mapY));
    const int blobW = static_cast<int>(kBlob * kLightScale * mapX), blobH = static_cast<int>(kBlob * kLightScale * mapY);
    const pixman_color_t ambient{0x1818, 0x2020, 0x3838, 0xFFFF};
    const pixman_box32_t whole{0, 0, 256, 256};
    const std::vector<sLightSpot_t> spots = Spots();
    for (auto _ : state) {
        pixman_image_fill_boxes(PIXMAN_OP_SRC, mapImage, &ambient, 1, &whole);
        pixman_image_composite32(PIXMAN_OP_ADD, backgroundImage, backgroundTint, mapImage, 0, 0, 0, 0, 0, 0, 256, 256);
        for (const sLightSpot_t& spot : spots) {
            pixman_image_composite32(PIXMAN_OP_ADD, blobImage, lightTint, mapImage, 0, 0, 0, 0,
                                     static_cast<int>(spot.x * mapX), static_cast<int>(spot.y * mapY), blobW, blobH);
        }
        pixman_image_set_transform(mapImage, &stretch);
        pixman_image_set_filter(mapImage, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_IN_REVERSE, white, mapImage, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_set_transform(mapImage, nullptr);
        benchmark::DoNotOptimize(frame.data());
    }
    for (pixman_image_t* image : {dst, mapImage, backgroundImage, blobImage, backgroundTint, lightTint, white})
        pixman_image_unref(image);
}

void BM_B_Clouds(benchmark::State& state) {
    const int fog = static_cast<int>(state.range(0));
    sEffectDevice_t device;
    if (!device.Ready() || !device.graphic.GetEffectTarget(4)) {
        state.SkipWithError("no device, pictures or effect targets");
        return;
    }
    int tile = 0;
    for (auto _ : state) device.graphic.DrawCloudTexture(tile++ % 64, 0, 0, 0, device.clouds, 0xFF808890u, 120, fog);
    state.counters["calls"] = static_cast<double>(state.iterations());
}

void BM_B_Pixman(benchmark::State& state) {
    Pixels frame = Make(kWidth, kHeight, [](int x, int y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8; });
    Pixels picture = Noise(256, 1);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    pixman_image_t* layer = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, picture.data(), 256 * 4);
    Scale(layer, 8.0, PIXMAN_FILTER_BILINEAR);
    pixman_image_set_repeat(layer, PIXMAN_REPEAT_NORMAL);
    const int passes = static_cast<int>(state.range(0));
    int tile = 0;
    for (auto _ : state) {
        const int offset = (tile++ % 64) * 64;
        for (int pass = 0; pass < passes; ++pass)
            pixman_image_composite32(PIXMAN_OP_SCREEN, layer, nullptr, dst, offset, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(frame.data());
    }
    pixman_image_unref(layer);
    pixman_image_unref(dst);
}

BENCHMARK(BM_A_LightRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A_Pixman)->Unit(benchmark::kMillisecond);
// Multiples of seven calls: every run covers whole rebuild cycles.
BENCHMARK(BM_B_Clouds)->Arg(0)->Arg(1)->Iterations(7 * 30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_B_Pixman)->ArgName("passes")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Writer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Request)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_PlainFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-effects");
    bench::TimesReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run, wall-clock time per iteration; engine / baseline, lower is better):\n");
    bench::PrintRatio(reporter.times, "(a) light map, 64 lights vs pixman", "BM_A_LightRender", "BM_A_Pixman",
                      "time <= 1.0");
    std::printf("(b) the engine draws the fog layer in one pass; pixman composites it once (passes:1),\n"
                "    and twice (passes:2) for comparison with a layer drawn twice\n");
    bench::PrintRatio(reporter.times, "(b) cloud layer per call, no fog vs pixman x1", "BM_B_Clouds/0/iterations:210",
                      "BM_B_Pixman/passes:1", "time <= 1.0");
    bench::PrintRatio(reporter.times, "(b) cloud layer per call, no fog vs pixman x2", "BM_B_Clouds/0/iterations:210",
                      "BM_B_Pixman/passes:2", "time <= 1.0");
    bench::PrintRatio(reporter.times, "(b) cloud layer per call, fog vs pixman x1", "BM_B_Clouds/1/iterations:210",
                      "BM_B_Pixman/passes:1", "time <= 1.0");
    bench::PrintRatio(reporter.times, "(c) writer vs libjpeg, both from X8R8G8B8", "BM_C_Writer",
                      "BM_C_Libjpeg", "time <= 1.1");
    bench::PrintRatio(reporter.times, "(c) screenshot request vs plain frame", "BM_C_Request", "BM_C_PlainFrame",
                      "time <= 2.0");
    benchmark::Shutdown();
    return 0;
}
