// engine-soak: a host that runs the engine for a long time at full speed
// and fails when it does not stay steady.
//
//   engine-soak [--seconds N] [--client DIR] [--out DIR] [--library PATH]
//
// The run lasts N seconds (default: SOAK_SECONDS from the environment, else
// 600). The host loads libEngine.so with dlopen, as a game client does, plays
// the demo's scene with its night, weather and text in a headless window, and
// adds the churn of SoakWork.h. SoakMonitor.h samples the process once a
// second and judges it at the end. Exit status: 0 when steady, 1 when a
// figure grew past its allowance, a frame took more than ten times the
// median or the engine reported a failure, 2 for a usage error.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DemoAudio.h"
#include "DemoClient.h"
#include "DemoText.h"
#include "DemoTextures.h"
#include "SoakHost.h"
#include "SoakImages.h"
#include "SoakMonitor.h"
#include "SoakWork.h"
#include "engine/EngineInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/StreamManagerInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/Version.h"
#include "platform/win/Window.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Options {
    double seconds = 600;
    std::string client = "out/soak/client";
    std::string out = "out/soak";
    std::string library;
};

bool ParseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 1 && value <= 7 * 24 * 3600)) return false;
    *seconds = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    if (const char* env = std::getenv("SOAK_SECONDS"); env && *env && !ParseSeconds(env, &options->seconds)) {
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            if (!ParseSeconds(argv[++i], &options->seconds)) return false;
        } else if (std::strcmp(argv[i], "--client") == 0 && hasValue) {
            options->client = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            options->out = argv[++i];
        } else if (std::strcmp(argv[i], "--library") == 0 && hasValue) {
            options->library = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// The engine beside the program's folder, as the build tree lays it out
// (bin/ and lib/), unless --library names it.
void* LoadEngine(const std::string& requested) {
    std::string path = requested;
    if (path.empty()) {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        path = std::filesystem::path(self).parent_path().parent_path() / "lib" /
               ("libEngine.so." + std::to_string(ENGINE_VERSION_MAJOR));
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) std::fprintf(stderr, "soak: %s\n", dlerror());
    return library;
}

SoakCacheFigures CacheFigures(CEngineInterface* engine, SoakHost& host) {
    CTexManagerInterface* textures = engine->GetTexManagerInterface();
    SoakCacheFigures figures;
    figures.textureCacheBytes = textures->GetMemoryUsed();
    figures.textureOwnBytes = textures->GetOwnMemory();
    figures.loaderQueue = textures->GetQueueLength();
    figures.pendingDownloads = engine->GetStreamManagerInterface()->GetPendingRequestCount();
    figures.downloadJobs = host.JobCount();
    return figures;
}

// The frames: 'work' before and inside each, a sample every second. False
// when the device could not be made.
bool RunFrames(CEngineInterface* engine, SoakHost& host, SoakWork& work, SoakMonitor& monitor, double seconds) {
    CGraphicInterface* graphic = engine->GetGraphicInterface();
    platform::WindowCreateInfo info;
    info.title = "engine-soak";
    info.clientWidth = kWidth;
    info.clientHeight = kHeight;
    info.presenter = platform::PresenterKind::Headless;
    HWND window = platform::CreateHostWindow(info);
    if (!window || !graphic->Create(window, kWidth, kHeight, 0, 1, false)) {
        std::fprintf(stderr, "soak: no window or device\n");
        if (window) DestroyWindow(window);
        return false;
    }
    // Full speed: the frame timer never holds a frame back.
    graphic->SetFps(1000);
    bool ok = work.Start();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    double nextSample = 0;
    for (uint32_t frame = 0; ok;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= nextSample) {
            monitor.Sample(elapsed, CacheFigures(engine, host));
            nextSample += 1;
        }
        if (elapsed >= seconds) break;
        if (!graphic->CheckDevice() || !graphic->UpdateFrameTimer()) continue;
        const Clock::time_point frameStart = Clock::now();
        work.Tick(elapsed);
        graphic->BeginFrame();
        graphic->Clear(0xFF000000);
        work.Draw(frame++, elapsed);
        graphic->EndFrame(nullptr);
        monitor.AddFrame(std::chrono::duration<double>(Clock::now() - frameStart).count(), elapsed);
    }
    work.Finish();
    graphic->ReleaseDevice(true);
    DestroyWindow(window);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: engine-soak [--seconds N] [--client DIR] [--out DIR] [--library PATH]\n"
                             "       (SOAK_SECONDS sets N too; 1 to 604800, default 600)\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    if (!MakeSampleClient(options.client) || !MakeSampleTextures(options.client) ||
        !MakeSampleAudio(options.client) || !MakeSampleFonts(options.client) || !soak::MakeSoakImages(options.client))
        return 1;
    // Sound goes through SDL's disk driver into nothing, at real-time pace.
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    setenv("SDL_DISKAUDIODELAY", "23", 0);
    // The block compressor (libsquish) encodes each image with an OpenMP
    // team that meets at a barrier; on cores shared with other work one
    // descheduled team thread holds the frame for seconds. One thread keeps
    // the frame times the engine's own; set OMP_NUM_THREADS to measure with
    // a team. Read when the engine (and libgomp with it) is loaded.
    setenv("OMP_NUM_THREADS", "1", 0);

    void* library = LoadEngine(options.library);
    if (!library) return 1;
    auto createInstance = reinterpret_cast<CreateInstanceFn>(dlsym(library, "CreateInstance"));
    auto releaseEngine = reinterpret_cast<ReleaseEngineFn>(dlsym(library, "ReleaseEngine"));
    if (!createInstance || !releaseEngine) {
        std::fprintf(stderr, "soak: the library lacks CreateInstance or ReleaseEngine\n");
        return 1;
    }
    // The server's images are encoded once, before the run: the network
    // thread only copies them into answers.
    std::vector<std::vector<uint8_t>> server;
    for (int i = 0; i < soak::kDownloadCount; ++i) server.push_back(soak::ImageBytes(soak::kDownloadFirst + i));
    SoakHost host(options.client, [&server](int index) {
        const int slot = index - soak::kDownloadFirst;
        return slot >= 0 && slot < soak::kDownloadCount ? server[slot] : std::vector<uint8_t>();
    });
    CEngineInterface* engine = createInstance(&host);
    if (!engine) return 1;
    host.StartNetwork(engine->GetStreamManagerInterface(), engine->GetTexManagerInterface());
    std::printf("soak: %.0f s at full speed, %dx%d, client folder %s\n", options.seconds, kWidth, kHeight,
                options.client.c_str());

    SoakMonitor monitor(options.seconds);
    SoakWork work(engine, &host, options.client, options.out, kWidth, kHeight);
    const bool ran = RunFrames(engine, host, work, monitor, options.seconds);
    host.StopNetwork();
    releaseEngine();
    dlclose(library);

    const bool steady = monitor.Summarise();
    const std::string plot = options.out + "/soak.png";
    if (monitor.WritePlot(plot)) std::printf("soak: resident memory, descriptors and threads plotted in %s\n", plot.c_str());
    if (host.ReportCount() > 0) std::printf("soak: FAIL: the engine reported %d failures\n", host.ReportCount());
    return ran && steady && host.ReportCount() == 0 ? 0 : 1;
}
