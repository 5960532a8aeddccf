/*
 * Writes the sample texture package and then checks that the engine can load its four sample
 * images. MakeSampleTextures recreates Data/Texture2.qar from scratch and fills it in this order:
 * four sunset samples in different encodings, the scene, weather and night images with duplicates
 * dropped, and finally a key catalogue beside it. RunDemoTextures fetches the odd-numbered samples
 * at once and the even ones through the loader thread, polling until they arrive. It prints each
 * texture's size, frame count and block bytes and returns nonzero on any miss.
 */
#include "DemoTextures.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "DemoNight.h"
#include "DemoScene.h"
#include "DemoWeather.h"
#include "package/Qar.h"
#include "tools/textool/TexWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLibrary = 16;  // "items"

// One sunset sample: its image number in library 16, a label for the report, the encoder format
// (below zero selects the older encoder) and whether blocks are zlib-compressed.
struct sSample_t {
    int index;
    const char* what;
    int format;  // -1: older layout
    bool zlib;
};
// Odd indices are fetched at once and even ones through the loader, so renumbering changes which
// path each encoding exercises.
const sSample_t kSamples[] = {
    {1, "32-bit, zlib", 0, true},
    {2, "4:4:4:4", 1, false},
    {3, "DXT3", 5, false},
    {4, "older layout, colour runs", -1, false},
};

// A small sunset: a sky gradient over a dark sea, with a round sun.
sPicture_t SamplePicture(int width, int height, int frame) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* d = &p.rgba[(size_t(y) * width + x) * 4];
            // The frame term raises the sun by four pixels per frame: dy is zero at y = height/2 -
            // 4*frame, so frame 1's centre sits at row 56 of 120 instead of 60.
            const int dx = x - width / 2, dy = y - height / 2 + frame * 4;
            // The radius is height/5, which is 24 pixels at height 120.
            const bool sun = dx * dx + dy * dy < (height / 5) * (height / 5);
            // Rows past two thirds (y > 80 at height 120) are sea; the sun is tested first, so it
            // covers both sky and sea.
            const bool sea = y > height * 2 / 3;
            d[0] = uint8_t(sun ? 255 : sea ? 20 : 200 - y * 100 / height);
            d[1] = uint8_t(sun ? 200 : sea ? 40 + (x % 7) * 4 : 80 + y * 60 / height);
            d[2] = uint8_t(sun ? 60 : sea ? 90 : 120);
            d[3] = 255;
        }
    }
    return p;
}

std::string SampleName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    return name;
}

}  // namespace

bool MakeSampleTextures(const std::string& clientFolder) {
    const fs::path data = fs::path(clientFolder) / "Data";
    const std::string package = (data / "Texture2.qar").string();
    std::error_code ec;
    fs::create_directories(data, ec);
    // Removing the old package lets Create start empty; errors from both calls are only recorded
    // in ec.
    fs::remove(package, ec);
    CQar qar;
    // A failed Create does not return at once: ok carries the failure, and the && skips every
    // later add.
    bool ok = qar.Create(package.c_str(), 256 * 1024, false);
    for (const sSample_t& sample : kSamples) {
        // Every sample gets the same two 200 by 120 frames, so only the encoding differs;
        // RunDemoTextures relies on the width of 200.
        const std::vector<sPicture_t> frames = {SamplePicture(200, 120, 0), SamplePicture(200, 120, 1)};
        std::string error;
        std::vector<uint8_t> bytes;
        if (sample.format < 0) {
            sOldEncodeOptions_t options;
            options.colour = eOldColour::Runs;
            options.delay = 4;
            bytes = EncodeOldTex(frames, options, &error);
        } else {
            sTexEncodeOptions_t options;
            options.format = sample.format;
            options.zlib = sample.zlib;
            options.delay = 4;
            bytes = EncodeTex(frames, options, &error);
        }
        if (bytes.empty()) {
            std::fprintf(stderr, "engine-demo: %s: %s\n", SampleName(sample.index).c_str(), error.c_str());
            return false;
        }
        // A null result from AddFileFromMemory clears ok.
        ok = ok && qar.AddFileFromMemory(SampleName(sample.index).c_str(), bytes.data(), uint32_t(bytes.size()), false,
                                         false, false) != nullptr;
    }
    // The scene the frames play, its night and the weather reel's images.
    auto scene = MakeSceneImages();
    auto night = MakeNightImages();
    auto weather = MakeWeatherImages();
    // Any empty list means an encode failed. That fails the package, but the remaining files are
    // still added.
    ok = ok && !scene.empty() && !night.empty() && !weather.empty();
    // Weather files go in before the night's, so for a name both lists make, the copy kept by the
    // set below is the weather one.
    for (auto& file : weather) scene.push_back(std::move(file));
    scene.insert(scene.end(), night.begin(), night.end());
    // The weather reel and the night both make the cloud noise and the wave
    // (49/501-504, 49/550): the reel's go in, once.
    std::set<std::string> added;
    for (const auto& [name, bytes] : scene) {
        // insert reports false in .second for a repeated name, and that copy is skipped.
        if (!added.insert(name).second) continue;
        ok = ok && qar.AddFileFromMemory(name.c_str(), bytes.data(), uint32_t(bytes.size()), false, false, false) !=
                       nullptr;
    }
    // The catalogue is written only when everything before it succeeded.
    ok = ok && qar.WriteKeyCatalogue((data / "Texture2.qar.hash").string().c_str(), "");
    // Close runs whether or not ok is still true.
    qar.Close();
    if (!ok) std::fprintf(stderr, "engine-demo: the sample texture package could not be made\n");
    return ok;
}

int RunDemoTextures(CEngineInterface* engine) {
    // A null engine is treated like a missing texture manager.
    CTexManagerInterface* textures = engine ? engine->GetTexManagerInterface() : nullptr;
    if (!textures) {
        std::fprintf(stderr, "engine-demo: no texture manager\n");
        return 1;
    }
    int failures = 0;
    auto report = [&](const sSample_t& sample, CTextureInterface* texture, const char* how) {
        // A texture counts as loaded only when it is 200 pixels wide, matching SamplePicture's
        // width.
        if (!texture || texture->GetWidth() != 200) {
            std::printf("  %-24s %-26s (not loaded)\n", SampleName(sample.index).c_str(), sample.what);
            ++failures;
            return;
        }
        std::printf("  %-24s %-26s %s: %dx%d, %u frames, %u bytes of blocks\n", SampleName(sample.index).c_str(),
                    sample.what, how, texture->GetWidth(), texture->GetHeight(), texture->GetFrameCount(),
                    texture->GetMemorySize());
    };
    std::printf("engine-demo: textures\n");
    for (const sSample_t& sample : kSamples) {
        // Odd samples load on the spot. For even ones, the result of this first GetTexture is
        // dropped, so the request is already made before the polling loop below.
        if (sample.index % 2) report(sample, textures->GetTextureNow(kLibrary, sample.index, 5, nullptr), "now");
        else textures->GetTexture(kLibrary, sample.index, 5);
    }
    // The others come from the loader thread; a request collects what it posted.
    for (const sSample_t& sample : kSamples) {
        if (sample.index % 2) continue;
        CTextureInterface* texture = nullptr;
        // The loop polls at most 2000 times with a 1 ms sleep between tries, at least about two
        // seconds in all. A status other than 1 ends the wait early, and the sample is then
        // reported as not loaded.
        for (int tries = 0; tries < 2000 && !texture; ++tries) {
            texture = textures->GetTexture(kLibrary, sample.index, 5);
            if (!texture && textures->GetLastStatus() != 1) break;
            if (!texture) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        report(sample, texture, "loader");
    }
    std::printf("  %-24s %lld bytes\n", "cache", static_cast<long long>(textures->GetMemoryUsed()));
    // Returns 1 when any sample failed to load.
    return failures == 0 ? 0 : 1;
}
