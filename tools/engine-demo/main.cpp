// engine-demo: loads the engine the way a game client does and drives it.
//
//   engine-demo [--library PATH] [--client DIR] [--out DIR] [--window] [--seconds N]
//               [--frames N,M,...] [--scene day|night|dark|fog|weather] [--screenshot FILE]
//
// --scene draws the night (lights, clouds and waves), the same night without
// its lights, fog over the scene, or the weather reel; --screenshot saves one
// after a second, and with --window F12 saves out/demo/screenshot-NNNN.jpg.
//
// Frames of the scene run headless unless --window asks for a real window;
// the last one is written as frame.png into the output folder (default
// out/demo), or with --frames the frames named (frame-NNNN.png). --scene
// weather plays the weather reel over the map (DemoWeather.h).
//
// The library (libEngine.so.MAJOR) is looked for next to the executable, in
// the library folder beside it (../lib, in the build tree and when installed),
// then through the loader's own search path, unless --library names it. No
// build folder is compiled in, so an installed demo finds the installed
// engine.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DemoAudio.h"
#include "DemoClient.h"
#include "DemoFrames.h"
#include "DemoHost.h"
#include "DemoNight.h"
#include "DemoScreenshot.h"
#include "DemoText.h"
#include "DemoTextures.h"
#include "DemoWeather.h"
#include "engine/AudioInterface.h"
#include "engine/EngineInterface.h"
#include "engine/FontInterface.h"
#include "engine/Version.h"
#include "tools/cli/CommandLine.h"

namespace {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string folder(path);
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// The name hosts of this boundary load: the SONAME, which carries the major
// version (a changed slot makes another library).
const std::string kEngineLibrary = "libEngine.so." + std::to_string(ENGINE_VERSION_MAJOR);

void* LoadEngine(const std::string& requested) {
    std::vector<std::string> candidates;
    if (!requested.empty()) {
        candidates.push_back(requested);
    } else {
        const std::string folder = ExecutableFolder();
        candidates = {folder + "/" + kEngineLibrary, folder + "/" + ENGINE_DEMO_LIBRARY_FOLDER + "/" + kEngineLibrary,
                      kEngineLibrary};
    }
    for (const std::string& candidate : candidates) {
        // A bare name goes to the loader, which searches its own path.
        const bool searched = candidate.find('/') == std::string::npos;
        if (!searched && access(candidate.c_str(), R_OK) != 0) continue;
        if (void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            std::printf("engine-demo: loaded %s\n", candidate.c_str());
            return library;
        }
        std::fprintf(stderr, "engine-demo: %s\n", dlerror());
    }
    return nullptr;
}

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: engine-demo [--library PATH] [--client DIR] [--out DIR] [--window] [--seconds N]\n"
                 "                   [--frames N,M,...] [--scene day|night|dark|fog|weather] [--screenshot FILE]\n");
}

void Usage() { PrintUsage(stderr); }

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "A sample game-client host: makes a sample client folder, loads libEngine.so\n"
        "with dlopen, plays a scripted scene with sound and text, and releases the\n"
        "engine. Runs headless unless --window is given.\n"
        "\n"
        "  --library PATH     the engine library to load (default: libEngine.so.%d next\n"
        "                     to the program, in its library folder, then the loader's path)\n"
        "  --client DIR       the sample client folder to make and use (out/demo/client)\n"
        "  --out DIR          where frames, the audio output and screenshots go (out/demo)\n"
        "  --window           a real window at the paced frame rate; F12 saves a screenshot\n"
        "  --seconds N        how long the scene plays (default 3)\n"
        "  --frames N,M,...   writes those frames as frame-NNNN.png and stops after the last\n"
        "  --scene KIND       day (default), night, dark, fog or the weather reel\n"
        "  --screenshot FILE  saves a JPEG screenshot after the first second\n"
        "  -h, --help         this help\n"
        "  --version          the engine version the demo was built with\n"
        "\n"
        "Exit status: 0 when everything ran as made, 1 on a failure, 2 for a usage error.\n",
        ENGINE_VERSION_MAJOR);
}

// "N,M,..." of frame numbers 1..100000; false for anything else.
bool ParseFrames(const char* text, std::vector<int>* frames) {
    frames->clear();
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p || value < 1 || value > 100000 || (*end != ',' && *end != '\0')) return false;
        frames->push_back(static_cast<int>(value));
        p = *end == ',' ? end + 1 : end;
    }
    return !frames->empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string libraryPath;
    std::string clientFolder = "out/demo/client";
    DemoFrameOptions frames;
    bool weatherReel = false;
    eDemoNight night = eDemoNight::Off;
    std::string screenshotFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            cli::CCommandLine::PrintVersion("engine-demo");
            return 0;
        } else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            libraryPath = argv[++i];
        } else if (std::strcmp(argv[i], "--client") == 0 && i + 1 < argc) {
            clientFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            frames.outFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--window") == 0) {
            frames.realWindow = true;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            if (!ParseFrames(argv[++i], &frames.frames)) {
                Usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "weather") == 0) {
            weatherReel = true;
            ++i;
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            if (!ParseDemoNight(argv[++i], &night)) {
                Usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshotFile = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            frames.seconds = std::atof(argv[++i]);
            if (!(frames.seconds > 0.0 && frames.seconds <= 3600.0)) {
                Usage();
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }

    if (!MakeSampleClient(clientFolder) || !MakeSampleTextures(clientFolder) || !MakeSampleAudio(clientFolder) ||
        !MakeSampleFonts(clientFolder))
        return 1;
    const std::string audioRaw = PrepareAudioOutput(frames.outFolder, frames.realWindow);
    void* library = LoadEngine(libraryPath);
    if (!library) {
        std::fprintf(stderr, "engine-demo: %s not found\n", kEngineLibrary.c_str());
        return 1;
    }
    auto createInstance = reinterpret_cast<CreateInstanceFn>(dlsym(library, "CreateInstance"));
    auto releaseEngine = reinterpret_cast<ReleaseEngineFn>(dlsym(library, "ReleaseEngine"));
    if (!createInstance || !releaseEngine) {
        std::fprintf(stderr, "engine-demo: the library lacks CreateInstance or ReleaseEngine\n");
        dlclose(library);
        return 1;
    }

    DemoHost host(clientFolder);
    CEngineInterface* engine = createInstance(&host);
    std::printf("engine-demo: root object %p\n", static_cast<void*>(engine));
    std::printf("  stream manager   %p\n", static_cast<void*>(engine->GetStreamManagerInterface()));
    std::printf("  texture manager  %p\n", static_cast<void*>(engine->GetTexManagerInterface()));
    std::printf("  graphics         %p\n", static_cast<void*>(engine->GetGraphicInterface()));
    std::printf("  font             %p\n", static_cast<void*>(engine->GetFontInterface()));
    std::printf("  light            %p\n", static_cast<void*>(engine->GetLightInterface()));
    std::printf("  weather          %p\n", static_cast<void*>(engine->GetWeatherInterface()));
    std::printf("  audio            %p\n", static_cast<void*>(engine->GetAudioInterface()));

    const int resourcesStatus = RunDemoResources(engine);
    int texturesStatus = RunDemoTextures(engine);
    if (night != eDemoNight::Off && !PrepareDemoNight(engine)) texturesStatus = 1;
    CAudioInterface* audio = engine->GetAudioInterface();
    DemoScreenshot screenshots(engine->GetGraphicInterface(), frames.outFolder, screenshotFile);
    frames.onFrame = [audio, &screenshots](double elapsed) {
        RunAudioScript(audio, elapsed);
        screenshots.OnFrame(elapsed);
    };
    CFontInterface* font = engine->GetFontInterface();
    uint32_t nightFrame = 0;
    frames.onDraw = [font, engine, night, &nightFrame](double elapsed) {
        DrawDemoNight(engine, night, nightFrame++);
        DrawDemoText(font, elapsed);
    };
    int weatherStatus = 0;
    if (weatherReel) {
        weatherStatus = StartWeatherReel(engine, frames.width, frames.height) ? 0 : 1;
        frames.onDraw = [engine, font, &frames, drawn = uint32_t{0}](double elapsed) mutable {
            DrawWeatherReel(engine, drawn++, frames.width, frames.height);
            DrawDemoText(font, elapsed);
        };
    }
    int framesStatus = RunDemoFrames(engine, frames);
    if (screenshots.Finish() != 0) framesStatus = 1;
    if (weatherReel) std::printf("engine-demo: the host was told of %d sea tide ends\n", host.TideEndCount());

    releaseEngine();
    dlclose(library);
    FinishAudioOutput(audioRaw, frames.outFolder);
    std::printf("engine-demo: released\n");
    return host.ReportCount() == 0 && resourcesStatus == 0 && texturesStatus == 0 && framesStatus == 0 &&
                   weatherStatus == 0
               ? 0
               : 1;
}
