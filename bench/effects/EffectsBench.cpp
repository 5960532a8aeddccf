// bench-effects: screenshots at 1024 x 768.
//
//   (c) the writer's conversion of X8R8G8B8 rows, JPEG encoding (quality 95,
//       2 x 2 chroma subsampling) and write of the file through its temporary
//       name, against libjpeg encoding the same pixels from a ready RGB
//       buffer with the same settings into a file (no conversion, no rename);
//       and the request on the rendering thread (present again, copy, lock,
//       hand-over; the writer's work is waited for outside the timing)
//       against one plain clear-and-present frame.
// After the runs the ratios engine / baseline are printed.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/Ratio.h"
#include "graphics/GraphicD3D.h"
#include "graphics/ScreenshotWriter.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/win/Window.h"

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
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(frame[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(frame[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(frame[i]);
    }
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
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * kWidth * 3];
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
        platform::WindowCreateInfo info;
        info.clientWidth = kWidth;
        info.clientHeight = kHeight;
        window = platform::CreateHostWindow(info);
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

BENCHMARK(BM_C_Writer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Request)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_PlainFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run, wall-clock time per iteration; engine / baseline, lower is better):\n");
    bench::PrintRatio(reporter.times, "(c) writer: convert + encode + write vs libjpeg", "BM_C_Writer",
                      "BM_C_Libjpeg", "time <= 1.1");
    bench::PrintRatio(reporter.times, "(c) screenshot request vs plain frame", "BM_C_Request", "BM_C_PlainFrame",
                      "time <= 2.0");
    benchmark::Shutdown();
    return 0;
}
