#include "DemoWeather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "DemoPictures.h"
#include "engine/EngineInterface.h"
#include "engine/LightInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/WeatherInterface.h"
#include "tools/textool/TexWriter.h"

namespace {

using demo::Picture;
using demo::Rgba;

constexpr int kEffect = 49;     // "effect"
constexpr int kInterface = 3;   // "INTERFACE": the rain splash
constexpr int kImageKind = 11;  // the kind the weather asks for
// The rain takes the ambient colour: a light, half-transparent blue.
constexpr uint32_t kAmbient = 0xA0C8DCFFu;

// The reel: first frame of each kind.
struct sStage_t {
    int from;
    int kind;
    const char* what;
};
constexpr sStage_t kStages[] = {
    {0, 1, "rain"},
    {120, 5, "falling leaves with landing"},
    {480, 10, "top-edge animation"},
    {560, 2, "fog (static cloud layer)"},
    {640, 3, "scrolling clouds"},
};

// A leaf turning over four frames (its width swings), in one of four hues.
sPicture_t Leaf(int variant, int frame) {
    const double widths[4] = {1.0, 0.6, 0.2, 0.6};
    return Picture(32, 32, [=](int x, int y) {
        const double dx = (x - 15.5) / (12.0 * widths[frame] + 1.5), dy = (y - 15.5) / 14.0;
        const double r = dx * dx + dy * dy;
        if (r > 1.0) return Rgba(0, 0, 0, 0);
        const int vein = std::abs(x - 16) < 1 ? 40 : 0;
        return Rgba(230 - variant * 20 - vein, 120 + variant * 30 - vein, 30, r > 0.8 ? 160 : 255);
    });
}

// The leaf lying flat on the ground, a little darker, with a shadow.
sPicture_t LeafLanded(int variant) {
    return Picture(40, 24, [=](int x, int y) {
        const double dx = (x - 19.5) / 18.0, dy = (y - 11.5) / 8.0;
        const double r = dx * dx + dy * dy;
        if (r > 1.0) return Rgba(0, 0, 0, std::abs(y - 16) < 4 && std::abs(x - 20) < 16 ? 60 : 0);
        return Rgba(190 - variant * 20, 100 + variant * 25, 25);
    });
}

// A splash ring widening over four images.
sPicture_t Splash(int step) {
    return Picture(16, 8, [=](int x, int y) {
        const double r = std::hypot((x - 7.5) / 2.0, y - 3.5);
        return std::abs(r - 1.0 - step) < 0.8 ? Rgba(200, 220, 255, 200) : Rgba(0, 0, 0, 0);
    });
}

// The top-edge animation: icicle drips growing and falling over six frames.
sPicture_t Drip(int frame) {
    return Picture(48, 64, [=](int x, int y) {
        const int length = 10 + frame * 6;
        const int column = x % 16;
        if (std::abs(column - 8) <= std::max(1, 4 - y / 8) && y < length)
            return Rgba(210, 235, 255, 230 - y * 2);
        const int drop = length + frame * 4;
        if (std::hypot(column - 8, y - drop) < 2.5) return Rgba(230, 245, 255, 220);
        return Rgba(0, 0, 0, 0);
    });
}

// A wave crest: a white arc fading to the sides and to the back.
sPicture_t Wave() {
    return Picture(64, 64, [](int x, int y) {
        const double across = (x - 31.5) / 32.0;
        const double crest = 20 + 10 * across * across;
        const double d = std::abs(y - crest);
        const int alpha = int(std::max(0.0, 1.0 - d / 8.0) * (1.0 - across * across) * 255);
        return Rgba(235, 245, 255, alpha);
    });
}

// Cloud noise: soft grey blobs from a few sine layers, tiling at 256. The
// effect cross-fades through four frames of each octave.
sPicture_t Cloud(int octave, int frame) {
    const int layer = octave * 4 + frame;
    return Picture(256, 256, [=](int x, int y) {
        const double t = 2 * M_PI / 256;
        double v = std::sin(x * t * 2 + layer) * std::cos(y * t * 3 + layer * 2) +
                   0.5 * std::sin(x * t * 5 + y * t * 4 + layer * 3) + 0.25 * std::cos(x * t * 11 - y * t * 7);
        const int level = std::clamp(int((v + 0.4) * 150), 0, 255);
        return Rgba(level, level, level);
    });
}

std::string ImagePath(const char* folder, int index) {
    char name[48];
    std::snprintf(name, sizeof name, "%s\\%03d\\%05d.tex", folder, index / 100, index);
    return name;
}

// 32-bit, no frame delay.
std::vector<demo::sImage_t> Images() {
    std::vector<demo::sImage_t> images;
    for (int v = 0; v < 4; ++v) {
        std::vector<sPicture_t> frames;
        for (int f = 0; f < 4; ++f) frames.push_back(Leaf(v, f));
        images.push_back({ImagePath("effect", 510 + v), frames, 0, 16, 16, 0});
        images.push_back({ImagePath("effect", 515 + v), {LeafLanded(v)}, 0, 20, 12, 0});
    }
    std::vector<sPicture_t> drips;
    for (int f = 0; f < 6; ++f) drips.push_back(Drip(f));
    images.push_back({ImagePath("effect", 570), drips, 0, 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        images.push_back(
            {ImagePath("effect", 501 + i), {Cloud(i, 0), Cloud(i, 1), Cloud(i, 2), Cloud(i, 3)}, 0, 0, 0, 0});
    }
    images.push_back({ImagePath("effect", 550), {Wave()}, 0, 0, 0, 0});
    for (int i = 0; i < 4; ++i) images.push_back({ImagePath("INTERFACE", 800 + i), {Splash(i)}, 0, 8, 4, 0});
    return images;
}

// The shore: tides start along a line of map pixels, turning through all
// eight directions; the demo's host counts their ends.
void StartTides(CWeatherInterface::CSeaTideListInterface* tides, int frame, int mapLeft, int mapTop) {
    if (frame % 6 != 0) return;
    const int n = frame / 6;
    const int x = mapLeft + 120 + (n * 137) % 780;
    const int y = mapTop + 540 + (n * 53) % 120;
    tides->StartTide(n % 3 == 0 ? 0 : 1, 40, x, y, n % 8, n, frame);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeWeatherImages() { return demo::EncodeImages(Images()); }

bool StartWeatherReel(CEngineInterface* engine, int width, int height) {
    CWeatherInterface* weather = engine->GetWeatherInterface();
    CLightInterface* light = engine->GetLightInterface();
    CTexManagerInterface* textures = engine->GetTexManagerInterface();
    if (!weather || !light || !textures || !weather->Init(width, height)) {
        std::fprintf(stderr, "engine-demo: the weather reel cannot start\n");
        return false;
    }
    // The light starts with ambient 0, which would make the rain invisible.
    light->SetAmbient(kAmbient);
    // Loaded now, so the first frames show them; the weather asks for them
    // asynchronously and would draw them once the loader has them.
    int missing = 0;
    auto load = [&](int library, int index) {
        if (!textures->GetTextureNow(library * 65536 + index, kImageKind, nullptr)) ++missing;
    };
    for (int i : {501, 502, 503, 504, 510, 511, 512, 513, 515, 516, 517, 518, 550, 570}) load(kEffect, i);
    for (int i = 800; i < 804; ++i) load(kInterface, i);
    if (missing) std::fprintf(stderr, "engine-demo: %d weather images missing\n", missing);
    return missing == 0;
}

void DrawWeatherReel(CEngineInterface* engine, uint32_t frame, int width, int height) {
    CWeatherInterface* weather = engine->GetWeatherInterface();
    if (!weather) return;
    const int f = int(frame % kWeatherReelFrames);
    for (const sStage_t& stage : kStages) {
        if (stage.from != f) continue;
        weather->SetWeather(stage.kind);
        if (stage.kind == 3) weather->SetCloudSpeed(300);
        std::printf("engine-demo: frame %u weather %d, %s\n", frame + 1, stage.kind, stage.what);
    }
    // The demo map scrolls by (3, 1) pixels a frame; the weather takes the
    // view's map position as tile + pixel with cells of 64 x 32.
    const int mapX = int(frame) * 3, mapY = int(frame);
    const int tileX = mapX / 64, tileY = mapY / 32, pixelX = mapX % 64, pixelY = mapY % 32;
    weather->Update(tileX, tileY, pixelX, pixelY);  // one game tick, inside the open frame
    // The cloud layer's quad starts at the view's offset inside its cell.
    weather->Draw(tileX, tileY, -pixelX, -pixelY);
    CWeatherInterface::CSeaTideListInterface* tides = weather->GetSeaTideList();
    StartTides(tides, f, mapX, mapY);
    tides->UpdateAndDraw(tileX, tileY, mapX, mapY, width, height);
}
