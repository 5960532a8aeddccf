#include "DemoFrames.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/EngineInterface.h"
#include "engine/GraphicInterface.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"

namespace {

// A colour that drifts through the hues over a few seconds.
D3DCOLOR CycleColour(double seconds) {
    auto channel = [&](double phase) {
        const double value = 0.5 + 0.5 * std::sin(seconds * 1.7 + phase);
        return static_cast<D3DCOLOR>(40 + value * 200);
    };
    return 0xFF000000u | (channel(0.0) << 16) | (channel(2.1) << 8) | channel(4.2);
}

}  // namespace

int RunDemoFrames(CEngineInterface* engine, const DemoFrameOptions& options) {
    CGraphicInterface* graphic = engine->GetGraphicInterface();
    if (!graphic) {
        std::fprintf(stderr, "engine-demo: the engine has no graphics object\n");
        return 1;
    }

    platform::WindowCreateInfo info;
    info.title = "engine-demo";
    info.clientWidth = options.width;
    info.clientHeight = options.height;
    info.presenter = options.realWindow ? platform::PresenterKind::Sdl : platform::PresenterKind::Headless;
    HWND window = platform::CreateHostWindow(info);
    if (!window) {
        std::fprintf(stderr, "engine-demo: cannot open the window: %s\n", platform::GetWindowError().c_str());
        return 1;
    }

    int status = 0;
    if (!graphic->Create(window, options.width, options.height, 0, 1, false)) {
        std::fprintf(stderr, "engine-demo: the graphics device could not be created\n");
        status = 1;
    } else {
        char report[kDeviceReportBufferSize];
        graphic->GetDeviceReport(report);
        std::printf("engine-demo: device on %s", report);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int drawn = 0;
        for (;;) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= options.seconds || !platform::ProcessWindowMessages()) break;
            if (!graphic->CheckDevice()) {
                Sleep(10);
                continue;
            }
            if (!graphic->UpdateFrameTimer()) {
                Sleep(1);
                continue;
            }
            if (options.onFrame) options.onFrame(elapsed);
            graphic->BeginFrame();
            graphic->Clear(CycleColour(elapsed));
            if (options.onDraw) options.onDraw(elapsed);
            graphic->EndFrame(nullptr);
            ++drawn;
        }
        // The engine measures over whole seconds, so a short run may not have
        // a figure yet: the rate printed is the one this loop saw.
        const double ran = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("engine-demo: %d frames in %.1f s, %.1f frames per second", drawn, ran, ran > 0 ? drawn / ran : 0.0);
        if (graphic->GetMeasuredFps() > 0) std::printf(" (engine measured %d)", graphic->GetMeasuredFps());
        std::printf("\n");

        std::error_code error;
        std::filesystem::create_directories(options.outFolder, error);
        const std::string png = options.outFolder + "/frame.png";
        if (platform::WritePresentedImagePng(window, png)) {
            std::printf("engine-demo: last frame written to %s\n", png.c_str());
        } else {
            std::fprintf(stderr, "engine-demo: cannot write %s\n", png.c_str());
            status = 1;
        }
    }
    graphic->ReleaseDevice(true);
    DestroyWindow(window);
    return status;
}
