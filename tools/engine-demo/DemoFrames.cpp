/*
 * Runs the demo's frame loop on a host window and saves frames as PNG files. RunDemoFrames opens
 * the window and creates the graphics device on it. Each pass then pumps messages, waits while the
 * device or the frame timer is not ready, calls onFrame, draws the scene between BeginFrame and
 * EndFrame with onDraw after it, and writes the frame if it was chosen. The loop ends after the
 * last chosen frame or, when none are chosen, after options.seconds. Once the window is open,
 * every path releases the device and destroys the window.
 */
#include "DemoFrames.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>

#include "DemoScene.h"

#include "engine/EngineInterface.h"
#include "engine/GraphicInterface.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"

namespace {

// Saves the image last presented to the window. The outcome is printed and returned so the caller
// can set the status.
bool WriteFrame(HWND window, const std::string& path) {
    if (platform::WritePresentedImagePng(window, path)) {
        std::printf("engine-demo: frame written to %s\n", path.c_str());
        return true;
    }
    std::fprintf(stderr, "engine-demo: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int RunDemoFrames(CEngineInterface* engine, const DemoFrameOptions& options) {
    // The engine pointer is used without a check, so the caller must pass one; only a missing
    // graphics object is handled.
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
    // If the device cannot be created, the loop is skipped, but the device release and window
    // destruction below still run.
    if (!graphic->Create(window, options.width, options.height, 0, 1, false)) {
        std::fprintf(stderr, "engine-demo: the graphics device could not be created\n");
        status = 1;
    } else {
        char report[kDeviceReportBufferSize];
        graphic->GetDeviceReport(report);
        std::printf("engine-demo: device on %s", report);

        std::error_code error;
        std::filesystem::create_directories(options.outFolder, error);
        // With frames {5, 30, 12}, lastWanted is 30, and the run stops after frame 30 whatever
        // options.seconds says.
        const int lastWanted = options.frames.empty() ? 0 : *std::max_element(options.frames.begin(), options.frames.end());
        // Chosen frames are written as soon as they are drawn; without a window
        // nobody watches, so they need not wait for the frame timer.
        if (lastWanted > 0 && !options.realWindow) graphic->SetFps(1000);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int drawn = 0;
        bool sceneMissing = false;
        for (;;) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const bool done = lastWanted > 0 ? drawn >= lastWanted : elapsed >= options.seconds;
            // Closing the window also ends the run, even if chosen frames have not been reached
            // yet.
            if (done || !platform::ProcessWindowMessages()) break;
            // While the device is not ready, the pass is skipped with a 10 ms pause; nothing is
            // drawn or counted.
            if (!graphic->CheckDevice()) {
                Sleep(10);
                continue;
            }
            // The frame timer sets the pace. When it is not yet time for a frame, wait 1 ms and
            // try again.
            if (!graphic->UpdateFrameTimer()) {
                Sleep(1);
                continue;
            }
            if (options.onFrame) options.onFrame(elapsed);
            graphic->BeginFrame();
            graphic->Clear(0xFF000000);
            // The scene receives the count of frames drawn so far, so it sees 0 on the first
            // frame. A missing image marks the run as failed, but drawing goes on.
            if (!DrawDemoScene(engine, static_cast<uint32_t>(drawn), options.width, options.height)) sceneMissing = true;
            if (options.onDraw) options.onDraw(elapsed);
            graphic->EndFrame(nullptr);
            ++drawn;
            // Frames are counted from 1 after drawing, so the first frame is saved as
            // frame-0001.png.
            if (std::find(options.frames.begin(), options.frames.end(), drawn) != options.frames.end()) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%04d.png", drawn);
                if (!WriteFrame(window, options.outFolder + name)) status = 1;
            }
        }
        if (sceneMissing) {
            std::fprintf(stderr, "engine-demo: images of the scene are missing\n");
            status = 1;
        }
        // The engine measures over whole seconds, so a short run may not have
        // a figure yet: the rate printed is the one this loop saw.
        const double ran = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("engine-demo: %d frames in %.1f s, %.1f frames per second", drawn, ran, ran > 0 ? drawn / ran : 0.0);
        if (graphic->GetMeasuredFps() > 0) std::printf(" (engine measured %d)", graphic->GetMeasuredFps());
        std::printf("\n");

        // When no frames were chosen, the last presented image is kept as frame.png.
        if (options.frames.empty() && !WriteFrame(window, options.outFolder + "/frame.png")) status = 1;
    }
    graphic->ReleaseDevice(true);
    DestroyWindow(window);
    return status;
}
