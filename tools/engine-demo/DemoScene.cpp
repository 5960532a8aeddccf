#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "DemoPictures.h"
#include "engine/EngineInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "tools/textool/TexWriter.h"

namespace {

using demo::Hash;
using demo::Picture;
using demo::Rgba;

constexpr int kLibrary = 16;  // "items"

// Image numbers of the scene in library 16.
enum eSceneImage : int {
    kGrass = 100,
    kWater = 101,
    kStone = 102,
    kWalker = 110,   // 4 frames
    kGlow = 111,
    kEmblem = 112,
    kBar = 120,      // three-part: caps of 16, middle of 16
    kWindow = 121,   // nine-part: pieces of 16
    kDial = 130,
    kShadow = 113,   // white around a grey ellipse: drawn multiplied
    kWorld = 140,    // minimap source, 256 x 256
    kRoundMask = 141,
};

constexpr int kTile = 64;

// Ground tiles with a little noise so the scrolling shows.
sPicture_t Ground(int kind) {
    return Picture(kTile, kTile, [kind](int x, int y) {
        const int n = int(Hash(x / 4, y / 4 + kind * 97) % 24);
        switch (kind) {
            case 0: return Rgba(50 + n, 120 + n * 2, 40 + n);                                     // grass
            case 1: return Rgba(30, 70 + n + int(8 * std::sin((x + y) * 0.3)), 140 + n * 2);      // water
            default: return Rgba(110 + n * 2, 105 + n * 2, 100 + n * 2);                           // stone
        }
    });
}

// A small walking figure, legs swinging over four frames; feet at the anchor.
sPicture_t Walker(int frame) {
    return Picture(32, 48, [frame](int x, int y) {
        const int swing = (frame % 2 ? 1 : -1) * (frame < 2 ? 4 : 2);
        const bool head = (x - 16) * (x - 16) + (y - 9) * (y - 9) < 36;
        const bool body = x >= 10 && x < 22 && y >= 15 && y < 32;
        const bool leftLeg = y >= 32 && y < 47 && std::abs(x - (12 + swing * (y - 32) / 15)) < 3;
        const bool rightLeg = y >= 32 && y < 47 && std::abs(x - (20 - swing * (y - 32) / 15)) < 3;
        if (head) return Rgba(240, 200, 160);
        if (body) return Rgba(200, 60, 50);
        if (leftLeg || rightLeg) return Rgba(50, 50, 120);
        return Rgba(0, 0, 0, 0);
    });
}

// A soft round glow: alpha falls off from the centre.
sPicture_t Glow() {
    return Picture(64, 64, [](int x, int y) {
        const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
        const int a = int(255 * std::max(0.0, 1.0 - d * d));
        return Rgba(255, 220, 120, a);
    });
}

// A walker's shadow for the multiply mode: white (no change) around a grey
// ellipse (darker ground).
sPicture_t Shadow() {
    return Picture(32, 12, [](int x, int y) {
        const double d = std::hypot((x - 15.5) / 16.0, (y - 5.5) / 6.0);
        const int v = d < 1 ? int(140 + 115 * d * d) : 255;
        return Rgba(v, v, v);
    });
}

// A shield-like emblem: a ring with a cross, turned and scaled in the scene.
sPicture_t Emblem() {
    return Picture(96, 96, [](int x, int y) {
        const double d = std::hypot(x - 47.5, y - 47.5);
        if (d > 46) return Rgba(0, 0, 0, 0);
        if (d > 40) return Rgba(230, 190, 60);
        if (std::abs(x - 48) < 6 || std::abs(y - 40) < 6) return Rgba(250, 240, 220);
        return Rgba(60, 80, 170, 230);
    });
}

// Frame pieces: a dark body with a light rim, cut in 16-pixel parts.
sPicture_t Panel(int width, int height) {
    return Picture(width, height, [=](int x, int y) {
        const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
        if (edge < 2) return Rgba(220, 200, 150);
        if (edge < 4) return Rgba(120, 90, 50);
        return Rgba(30, 30, 45, 210);
    });
}

// A dial: a bright disc with a darker rim, drawn as a sector.
sPicture_t Dial() {
    return Picture(64, 64, [](int x, int y) {
        const double d = std::hypot(x - 31.5, y - 31.5);
        if (d > 32) return Rgba(0, 0, 0, 0);
        return d > 28 ? Rgba(90, 200, 255) : Rgba(40, 120 + int(d * 3), 220, 200);
    });
}

// The world the minimap shows: islands in a sea.
sPicture_t World() {
    return Picture(256, 256, [](int x, int y) {
        const double h = std::sin(x * 0.05) * std::cos(y * 0.04) + 0.5 * std::sin((x + y) * 0.09);
        if (h > 0.6) return Rgba(120, 110, 90);
        if (h > 0.1) return Rgba(60, 150, 60);
        return Rgba(40, 80, 170);
    });
}

// White, opaque inside a circle: the minimap's outline.
sPicture_t RoundMask() {
    return Picture(128, 128, [](int x, int y) {
        const double d = std::hypot(x - 63.5, y - 63.5);
        return d < 62 ? Rgba(255, 255, 255) : Rgba(255, 255, 255, 0);
    });
}

std::string ImagePath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    return name;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeSceneImages() {
    return demo::EncodeImages({
        {ImagePath(kGrass), {Ground(0)}, 5, 0, 0, 0},
        {ImagePath(kWater), {Ground(1)}, 5, 0, 0, 0},
        {ImagePath(kStone), {Ground(2)}, 5, 0, 0, 0},
        {ImagePath(kWalker), {Walker(0), Walker(1), Walker(2), Walker(3)}, 1, 16, 47, 3},
        {ImagePath(kGlow), {Glow()}, 0, 32, 32, 0},
        {ImagePath(kEmblem), {Emblem()}, 1, 48, 48, 0},
        {ImagePath(kShadow), {Shadow()}, 1, 16, 6, 0},
        {ImagePath(kBar), {Panel(48, 16)}, 1, 0, 0, 0},
        {ImagePath(kWindow), {Panel(48, 48)}, 1, 0, 0, 0},
        {ImagePath(kDial), {Dial()}, 1, 0, 0, 0},
        {ImagePath(kWorld), {World()}, 5, 0, 0, 0},
        {ImagePath(kRoundMask), {RoundMask()}, 1, 0, 0, 0},
    });
}

bool DrawDemoScene(CEngineInterface* engine, uint32_t frame, int width, int height) {
    CGraphicInterface* g = engine->GetGraphicInterface();
    CTexManagerInterface* textures = engine->GetTexManagerInterface();
    if (!g || !textures) return false;
    auto image = [&](int index) { return textures->GetTextureNow(kLibrary, index, 0, nullptr); };
    CTextureInterface* ground[3] = {image(kGrass), image(kWater), image(kStone)};
    CTextureInterface* walker = image(kWalker);
    CTextureInterface* glow = image(kGlow);
    CTextureInterface* emblem = image(kEmblem);
    CTextureInterface* shadow = image(kShadow);
    CTextureInterface* bar = image(kBar);
    CTextureInterface* window = image(kWindow);
    CTextureInterface* dial = image(kDial);
    CTextureInterface* world = image(kWorld);
    CTextureInterface* roundMask = image(kRoundMask);
    if (!ground[0] || !ground[1] || !ground[2] || !walker || !glow || !emblem || !shadow || !bar || !window || !dial ||
        !world || !roundMask) {
        return false;
    }
    const int f = int(frame);
    g->SetRenderMode(0);

    // The map scrolls right and a little down; each tile picks its ground.
    const int scrollX = f * 3, scrollY = f;
    for (int ty = -1; ty <= height / kTile; ++ty) {
        for (int tx = -1; tx <= width / kTile; ++tx) {
            const int mapX = tx + scrollX / kTile, mapY = ty + scrollY / kTile;
            const uint32_t h = Hash(mapX / 3, mapY / 3);
            const int kind = h % 7 < 4 ? 0 : h % 7 < 6 ? 1 : 2;
            g->DrawTextureNL(tx * kTile - scrollX % kTile, ty * kTile - scrollY % kTile, ground[kind], 0xFFFFFFFF);
        }
    }

    // Walkers with shadows multiplied into the ground, and a row of
    // additive ghosts.
    auto walkerX = [&](int i) { return (i * 120 + f * (2 + i % 3)) % (width + 80) - 40; };
    g->SetRenderMode(4);
    for (int i = 0; i < 9; ++i) g->DrawTextureNL(walkerX(i), 360 + (i % 2) * 16, shadow, 0xFFFFFFFF);
    g->SetRenderMode(0);
    for (int i = 0; i < 9; ++i) g->DrawTextureNL(walkerX(i), 360 + (i % 2) * 16, walker, 0xFFFFFFFF);
    g->SetRenderMode(2);
    for (int i = 0; i < 9; ++i) g->DrawTextureNL(walkerX(8 - i) + 40, 470 + (i % 2) * 16, walker, 0xFF6070C0);
    // Glowing lights circling, additive by alpha.
    g->SetRenderMode(3);
    for (int i = 0; i < 6; ++i) {
        const double a = f * 0.05 + i * 1.047;
        g->DrawTextureNL(int(520 + 180 * std::cos(a)), int(250 + 70 * std::sin(a)), glow, 0xFFFFFFFF);
    }
    g->SetRenderMode(0);

    // The emblem turns about its centre, breathing in size, filtered.
    g->SetRenderMode(8);
    const float grow = 1.2f + 0.3f * float(std::sin(f * 0.07));
    const float scale[2] = {grow, grow};
    g->DrawTextureFX(width - 170, 160, emblem, 0xFFFFFFFF, nullptr, scale, 0.0f, 0.0f, float(f * 3 % 360));
    g->SetRenderMode(7);

    // A window panel with a health bar inside and a frame around a text box.
    g->DrawTextureNinePart(30, height - 200, window, 14, 8, 0, 0, 16, 16, 0xFFFFFFFF);
    g->DrawTextureThreePart(62, height - 168, bar, 10, 16, 0, 16, 0xFFFFFFFF);
    const int health = 20 + (f * 2) % 150;
    g->DrawFillRect(64, height - 164, health, 8, 0xFFD03030);
    g->DrawRectangleWithFrame(0xFFE0C080, 0x80102040, 46, height - 144, 238, height - 84, 2);
    for (int i = 0; i < 3; ++i) g->DrawLine(height - 130 + i * 16, 60, 160 + 20 * i, 0x80FFFFFF, 1);

    // A graph of the frame rate as a line list, a gradient rule and a marker.
    std::vector<POINT> points;
    std::vector<D3DCOLOR> colours;
    for (int i = 0; i < 40; ++i) {
        const int x = 300 + i * 8;
        const int y0 = height - 80 - int(30 * std::sin((f + i) * 0.2));
        const int y1 = height - 80 - int(30 * std::sin((f + i + 1) * 0.2));
        points.push_back({x, y0});
        points.push_back({x + 8, y1});
        colours.push_back(0xFF40FF80);
    }
    g->DrawLineList(points, colours);
    g->DrawGradientLine(300, height - 40, 620, height - 40, 0xFFFF4040, 0xFF4040FF);
    g->DrawTriangle(640, height - 100, 670, height - 80, 640, height - 60, 0xFFFFD040);
    g->DrawRect(290, height - 130, 350, 100, 0xFFA0A0A0, 1);

    // The minimap: a window of the world through the round mask, and a
    // cooldown dial filling clockwise.
    const RECT view{(f / 2) % 128, (f / 3) % 128, (f / 2) % 128 + 128, (f / 3) % 128 + 128};
    g->DrawTextureMM(width - 150, 20, world, &view, roundMask, 0xFFFFFFFF);
    const float sweep = float(1 + (f * 6) % 359);
    g->DrawArcTexture(width - 120, height - 120, dial, 0.0f, sweep, 0xFFFFFFFF);
    g->DrawArcTexture(width - 220, height - 120, dial, 360.0f, 360.0f - sweep, 0x80FFFFFF);
    return true;
}
