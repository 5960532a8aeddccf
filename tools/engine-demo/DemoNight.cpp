#include "DemoNight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "DemoPictures.h"
#include "engine/EngineInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/LightInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "tools/textool/TexWriter.h"

namespace {

using demo::Hash;
using demo::Picture;
using demo::Rgba;

constexpr int kLibrary = 49;  // "effect"
constexpr int kLightKind = 11;

enum eNightImage : int {
    kBackground = 4,  // 256 x 256 about its centre: the light around the view's middle
    kBlob = 10,       // a round light, about its centre
    kBeam = 11,       // a lantern's cone, its tip at the anchor
    kCloud = 501,     // 501..504: noise octaves, four frames each
    kWave = 550,
};
constexpr int kCloudOctaves = 4;

constexpr int32_t Id(int index) { return kLibrary * 65536 + index; }

// Grey falling from white at the centre to black at 'radius' (smoothly).
int Falloff(double distance, double radius) {
    const double t = std::max(0.0, 1.0 - distance / radius);
    return int(255 * t * t * (3 - 2 * t));
}

sPicture_t Background() {
    return Picture(256, 256, [](int x, int y) {
        const int v = Falloff(std::hypot(x - 127.5, y - 127.5), 128.0);
        return Rgba(v, v, v);
    });
}

sPicture_t Blob() {
    return Picture(128, 128, [](int x, int y) {
        const int v = Falloff(std::hypot(x - 63.5, y - 63.5), 64.0);
        return Rgba(v, v, v);
    });
}

// A cone opening to the right from its tip at (0, 32), fading with distance.
sPicture_t Beam() {
    return Picture(128, 64, [](int x, int y) {
        const double across = std::abs(y - 31.5) / (4.0 + x * 0.35);
        if (across >= 1.0) return Rgba(255, 255, 255, 0);
        const double along = 1.0 - x / 128.0;
        return Rgba(255, 255, 255, int(230 * along * (1.0 - across * across)));
    });
}

// Noise that tiles: smoothed values on an 8-pixel lattice wrapping at the
// picture's size; each frame has its own values.
sPicture_t Noise(int size, int seed) {
    const int cells = size / 8;
    return Picture(size, size, [=](int x, int y) {
        const double fx = (x + 0.5) / 8.0 - 0.5, fy = (y + 0.5) / 8.0 - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double tx = fx - x0, ty = fy - y0;
        auto at = [&](int cx, int cy) {
            return double(Hash(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed) % 256);
        };
        auto smooth = [](double t) { return t * t * (3 - 2 * t); };
        const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * smooth(tx);
        const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * smooth(tx);
        const int v = int(top + (bottom - top) * smooth(ty));
        return Rgba(v, v, v);
    });
}

// A breaking wave: the tide quad shows the upper half, whose top edge trails
// and whose middle (row 32) is the crest.
sPicture_t Wave() {
    return Picture(64, 64, [](int x, int y) {
        if (y >= 32) return Rgba(255, 255, 255, 0);
        const double crest = y / 31.0;
        const double ripple = 0.8 + 0.2 * std::sin(x * 0.4);
        return Rgba(210, 235, 255, int(255 * crest * crest * ripple));
    });
}

std::string ImagePath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "effect\\%03d\\%05d.tex", index / 100, index);
    return name;
}

CTextureInterface* Image(CEngineInterface* engine, int index) {
    CTexManagerInterface* textures = engine->GetTexManagerInterface();
    return textures ? textures->GetTextureNow(kLibrary, index, kLightKind, nullptr) : nullptr;
}

// Eight waves running out from a round islet, breathing in size and strength.
void DrawWaves(CGraphicInterface* g, CTextureInterface* wave, uint32_t frame, int centreX, int centreY) {
    static constexpr float kDirections[8][2] = {{0.0f, -1.0f}, {0.7071f, -0.7071f}, {1.0f, 0.0f},
                                                {0.7071f, 0.7071f}, {0.0f, 1.0f}, {-0.7071f, 0.7071f},
                                                {-1.0f, 0.0f}, {-0.7071f, -0.7071f}};
    const double phase = frame * 0.08;
    for (int direction = 0; direction < 8; ++direction) {
        const double run = std::fmod(phase + direction * 0.125, 1.0);
        const float distance = float(40 + 50 * run);
        const float size = float(80 + 40 * run);
        const int alpha = int(255 * (1.0 - run));
        const int x = centreX + int(kDirections[direction][0] * distance);
        const int y = centreY + int(kDirections[direction][1] * distance);
        g->DrawTideTexture(x, y, wave, size, direction, D3DCOLOR(alpha) << 24 | 0xFFFFFFu);
    }
}

// The light map: a dark blue ambient, torches by the scene's circling glows
// and along the walkers' road, and a lantern beam sweeping round. AddLight
// puts the blob's top-left corner at the point it is given, so the demo hands
// it the point less half the blob's scaled size to light around the point.
void AddLightAround(CLightInterface* light, int x, int y, float scale, uint32_t colour) {
    const int half = int(64 * scale);
    light->AddLight(x - half, y - half, Id(kBlob), scale, scale, colour);
}

void DrawLights(CLightInterface* light, uint32_t frame, bool withLights) {
    light->SetEnabled(1);
    light->SetAmbient(0xFF0C1020);
    light->BeginLights();
    if (withLights) {
        const int f = int(frame);
        for (int i = 0; i < 6; ++i) {
            const double a = f * 0.05 + i * 1.047;
            AddLightAround(light, int(520 + 180 * std::cos(a)), int(250 + 70 * std::sin(a)), 1.2f, 0xFFFFC070);
        }
        for (int i = 0; i < 4; ++i) {
            const float flicker = 1.6f + 0.15f * float(std::sin(f * 0.9 + i * 2.0));
            AddLightAround(light, 140 + i * 250, 400, flicker, 0xFFFF9840);
        }
        AddLightAround(light, 300, 260, 1.4f, 0xFF5070FF);
        light->AddLightEx(820, 620, Id(kBeam), 3.0f, 3.0f, 0xFFFFF0C0, float((f * 4) % 360));
    }
    light->Render();
}

void DrawClouds(CGraphicInterface* g, CTextureInterface** clouds, uint32_t frame, bool fog) {
    // The layer moves with the map (3 pixels right, 1 down a frame in the
    // scene): whole tiles through the tile numbers, the rest by position.
    const int scrollX = int(frame) * 3, scrollY = int(frame);
    const int tileX = scrollX / 64, tileY = scrollY / 64;
    const int x = -(scrollX % 64), y = -(scrollY % 64);
    if (fog) {
        g->DrawCloudTexture(tileX, tileY, x, y, clouds, 0xFFC8C8D0, 150, 1);
    } else {
        g->DrawCloudTexture(tileX, tileY, x, y, clouds, 0xFF181C28, int(frame * 2) % 2048, 0);
    }
}

}  // namespace

bool ParseDemoNight(const char* name, eDemoNight* mode) {
    static const struct {
        const char* name;
        eDemoNight mode;
    } kNames[] = {{"day", eDemoNight::Off}, {"night", eDemoNight::Night}, {"dark", eDemoNight::Dark},
                  {"fog", eDemoNight::Fog}};
    for (const auto& entry : kNames) {
        if (std::strcmp(name, entry.name) == 0) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeNightImages() {
    // 32-bit: the light levels need every step.
    std::vector<demo::sImage_t> images = {
        {ImagePath(kBackground), {Background()}, 0, 128, 128, 0},
        {ImagePath(kBlob), {Blob()}, 0, 64, 64, 0},
        {ImagePath(kBeam), {Beam()}, 0, 0, 32, 0},
        {ImagePath(kWave), {Wave()}, 0, 0, 0, 0},
    };
    for (int octave = 0; octave < kCloudOctaves; ++octave) {
        const int size = 32 << octave;
        std::vector<sPicture_t> frames;
        for (int frame = 0; frame < 4; ++frame) frames.push_back(Noise(size, octave * 4 + frame + 1));
        images.push_back({ImagePath(kCloud + octave), std::move(frames), 0, 0, 0, 0});
    }
    return demo::EncodeImages(images);
}

bool PrepareDemoNight(CEngineInterface* engine) {
    bool ok = true;
    for (int index : {int(kBackground), int(kBlob), int(kBeam), int(kWave)}) ok = Image(engine, index) && ok;
    for (int octave = 0; octave < kCloudOctaves; ++octave) ok = Image(engine, kCloud + octave) && ok;
    if (!ok) std::fprintf(stderr, "engine-demo: images of the night are missing\n");
    return ok;
}

void DrawDemoNight(CEngineInterface* engine, eDemoNight mode, uint32_t frame) {
    if (mode == eDemoNight::Off) return;
    CGraphicInterface* g = engine->GetGraphicInterface();
    CLightInterface* light = engine->GetLightInterface();
    if (!g || !light) return;
    CTextureInterface* clouds[kCloudOctaves];
    for (int octave = 0; octave < kCloudOctaves; ++octave) clouds[octave] = Image(engine, kCloud + octave);
    if (CTextureInterface* wave = Image(engine, kWave)) DrawWaves(g, wave, frame, 300, 260);
    if (mode == eDemoNight::Fog) {
        DrawClouds(g, clouds, frame, true);
        return;
    }
    DrawLights(light, frame, mode == eDemoNight::Night);
    DrawClouds(g, clouds, frame, false);
}
