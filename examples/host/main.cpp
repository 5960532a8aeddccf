// engine-host: a small game-client host built outside the engine's tree
// against an installed engine (find_package(Engine) or pkg-config engine).
//
//   engine-host [FOLDER]     (default: engine-host-out)
//
// It writes a client folder into FOLDER/client, creates the engine, opens a
// headless window, draws a tiled map with a line of text, plays a beep,
// checks the picture against the checksum below, saves a screenshot and
// releases everything. Exit status 0 when all of it went as expected.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ClientFiles.h"
#include "ExampleHost.h"
#include "engine/AudioInterface.h"
#include "engine/EngineInterface.h"
#include "engine/FontInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/StreamManagerInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "engine/Version.h"
#include "platform/win/Window.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// FNV-1a (64 bits) of the presented picture's ARGB pixels, row by row: the
// tiles, the text and the black clear colour, exactly as drawn.
constexpr uint64_t kExpectedPicture = 0x49471316BCE7BC15ull;

uint64_t Checksum(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Headless, sound goes through SDL's disk driver into a file the example
// reads back; a driver the caller chose is left alone.
std::string RouteSoundToFile(const std::string& folder) {
    if (std::getenv("SDL_AUDIODRIVER")) return "";
    const std::string file = folder + "/sound.raw";
    std::filesystem::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    return file;
}

// The map: rows of grass and water tiles; then the text over it.
void DrawScene(CEngineInterface* engine, CTextureInterface* grass, CTextureInterface* water) {
    CGraphicInterface* graphic = engine->GetGraphicInterface();
    graphic->Clear(0xFF000000);
    for (int row = 0; row * kTileHeight < kHeight - 40; ++row) {
        for (int column = 0; column * kTileWidth < kWidth; ++column) {
            CTextureInterface* tile = (row + column) % 3 == 0 ? water : grass;
            graphic->DrawTextureNL(column * kTileWidth, row * kTileHeight, tile, 0xFFFFFFFF);
        }
    }
    engine->GetFontInterface()->DrawText(8, kHeight - 24, kSceneText, 0xFFFFE060, 0, 12, 0, 0, 0);
}

// The game loop: runs frames at the engine's pace until 'count' were drawn;
// false when that did not happen within ten seconds.
bool RunFrames(CEngineInterface* engine, CTextureInterface* grass, CTextureInterface* water, int count) {
    CGraphicInterface* graphic = engine->GetGraphicInterface();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int drawn = 0;
    while (drawn < count && std::chrono::steady_clock::now() < end) {
        if (!graphic->CheckDevice() || !graphic->UpdateFrameTimer()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A frame that is late runs (its count goes on) but draws nothing.
        const bool drawing = !graphic->IsFrameSkipped();
        graphic->BeginFrame();
        if (drawing) DrawScene(engine, grass, water);
        graphic->EndFrame(nullptr);
        if (drawing) ++drawn;
    }
    return drawn == count;
}

// Lets the beep play for half a second, calling the audio timer as a game
// loop would.
void PlayBeep(CAudioInterface* audio) {
    audio->Play(kBeepCategory, 0, 1, false, 0, 0, 0);
    for (int i = 0; i < 25; ++i) {
        audio->TimerHandler();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Fail(const char* message) {
    std::fprintf(stderr, "engine-host: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "engine-host-out";
    const std::string client = folder + "/client";
    if (!WriteClientFolder(client)) return 1;
    const std::string soundFile = RouteSoundToFile(folder);

    // The engine reads its fonts and sound table while it is created, so the
    // client folder comes first.
    ExampleHost host(client);
    CEngineInterface* engine = CreateInstance(&host);
    const unsigned version = engine->GetVersion();
    std::printf("engine-host: engine %u.%u.%u, built against %s\n", ENGINE_VERSION_GET_MAJOR(version),
                ENGINE_VERSION_GET_MINOR(version), ENGINE_VERSION_GET_PATCH(version), ENGINE_VERSION_TEXT);
    if (ENGINE_VERSION_GET_MAJOR(version) != ENGINE_VERSION_MAJOR) return Fail("the engine's major version differs");

    engine->GetStreamManagerInterface()->SetDownloadEnabled(true);
    engine->GetStreamManagerInterface()->LoadHashFiles();

    platform::WindowCreateInfo window;
    window.title = "engine-host";
    window.clientWidth = kWidth;
    window.clientHeight = kHeight;
    window.presenter = platform::PresenterKind::Headless;
    HWND hwnd = platform::CreateHostWindow(window);
    if (!hwnd) return Fail("no window");
    host.SetMainWindow(hwnd);
    CGraphicInterface* graphic = engine->GetGraphicInterface();
    if (!graphic->Create(hwnd, kWidth, kHeight, 0, 1, false)) return Fail("no graphics device");

    CTexManagerInterface* textures = engine->GetTexManagerInterface();
    CTextureInterface* grass = textures->GetTextureNow(kTileLibrary, 1, 0, nullptr);
    CTextureInterface* water = textures->GetTextureNow(kTileLibrary, 2, 0, nullptr);
    if (!grass || !water) return Fail("the tiles did not load from the client folder");

    PlayBeep(engine->GetAudioInterface());
    const bool drawn = RunFrames(engine, grass, water, 3);
    platform::PresentedImage picture;
    platform::GetPresentedImage(hwnd, &picture);
    const uint64_t checksum = Checksum(picture.pixels);
    std::printf("engine-host: %dx%d picture, checksum 0x%016llX (expected 0x%016llX)\n", picture.width,
                picture.height, static_cast<unsigned long long>(checksum),
                static_cast<unsigned long long>(kExpectedPicture));
    platform::WritePresentedImagePng(hwnd, folder + "/frame.png");

    const std::string screenshot = folder + "/screenshot.jpg";
    std::filesystem::remove(screenshot);
    graphic->SaveScreenshot(screenshot.c_str(), nullptr);
    // Releasing the device waits for the screenshot writer.
    graphic->ReleaseDevice(true);
    DestroyWindow(hwnd);
    ReleaseEngine();

    const std::vector<uint8_t> jpeg = ReadFile(screenshot);
    const std::vector<uint8_t> sound = ReadFile(soundFile);
    const bool heard = soundFile.empty() || std::any_of(sound.begin(), sound.end(), [](uint8_t b) { return b != 0; });
    int status = 0;
    if (!drawn) status = Fail("the frames were not drawn");
    if (checksum != kExpectedPicture) status = Fail("the picture is not the expected one (see frame.png)");
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) status = Fail("no JPEG screenshot");
    if (!heard) status = Fail("the beep was not heard");
    if (host.FailureCount() != 0) status = Fail("the engine reported failures");
    std::printf("engine-host: %s\n", status == 0 ? "everything as expected" : "FAILED");
    return status;
}
