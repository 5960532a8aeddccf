/*
 * Builds one shared scene (a 1024 x 768 tile map, 300 animated sprites in three blend groups, a
 * nine-part panel, a three-part bar, lines, a line list and plain and outlined rectangles) and
 * draws the same frame two ways: through the graphics object's drawing calls, and straight through
 * the device with every texture and piece rectangle resolved in advance. The benchmarks time
 * either path inside one open frame, or a whole engine frame per iteration. MeasureInterleaved
 * alternates the two paths and returns the median thread CPU time of each, and DrawSamePixels
 * renders both into the back buffer and compares them. The scene is made on first use and lives
 * until Shutdown deletes it.
 */
#include "GameFrame.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/TrigTables.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/win/Window.h"
#include "testing/GraphicsSetup.h"
#include "testing/TextureSupport.h"
#include "texture/TexBlock.h"
#include "texture/TextureD3D.h"
#include "tools/textool/TexWriter.h"

namespace gameframe {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTileWidth = 64, kTileHeight = 32, kTileKinds = 4;
constexpr int kSprites = 300, kSpriteKinds = 6, kSpriteFrames = 4, kSpriteSide = 64;
constexpr int kSpriteAnchorX = 32, kSpriteAnchorY = 60;
constexpr int kPiece = 16;
constexpr int kPanelColumns = 12, kPanelRows = 6;
constexpr int kPanelX = 40, kPanelY = 560;
constexpr int kBarX = 600, kBarY = 700, kBarCount = 12;
constexpr int kLines = 32;
constexpr int kListPairs = 64;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// Red and green ramp four steps per pixel and wrap through uint8_t every 64 pixels, while blue is
// fixed per seed. With round, alpha is 255 inside 0.8 of the half-width from the centre and falls
// linearly to 0 at 1.0: at r = 0.9 it is 255 * 0.1 / 0.2 = 127.
sPicture_t Picture(int width, int height, uint32_t seed, bool round) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* d = &p.rgba[(size_t(y) * width + x) * 4];
            // The distance is scaled by the half-width only; every round picture here is square,
            // so this is the inscribed circle.
            const double r = std::hypot(x - width / 2.0, y - height / 2.0) / (width / 2.0);
            d[0] = uint8_t(x * 4 + seed * 40), d[1] = uint8_t(y * 4 + seed * 20), d[2] = uint8_t(120 + seed * 10);
            d[3] = uint8_t(!round ? 255 : r < 0.8 ? 255 : r < 1.0 ? int(255 * (1.0 - r) / 0.2) : 0);
        }
    return p;
}

// Encodes the frames with format 1 and the given anchor and per-frame delay, then decodes the
// result into a texture, so both draw paths use what the texture pipeline produces.
TexturePtr MakeTexture(const std::vector<sPicture_t>& frames, int anchorX, int anchorY, uint32_t delay) {
    sTexEncodeOptions_t options;
    options.format = 1;
    options.anchorX = anchorX;
    options.anchorY = anchorY;
    options.delay = delay;
    std::string error;
    return Decode(EncodeTex(frames, options, &error));
}

// The delay is 1 to 3 by kind. FrameOf moves to the next frame every 2 * delay counter ticks and
// wraps at four frames: kind 1 at counter 10 gives 10 / 4 = 2, then 2 % 4 = frame 2.
uint32_t Delay(int kind) { return uint32_t(1 + kind % 3); }
uint32_t FrameOf(uint32_t counter, int kind) { return counter / (2 * Delay(kind)) % kSpriteFrames; }

// One pre-resolved quad for the device path: the device texture, its source rectangle and its
// top-left screen position, drawn at unit scale.
struct sPiece_t {
    IDirect3DTexture9* texture;
    RECT rect;
    float x, y;
};

// The graphics object on a 1024 x 768 game area and the frame's textures;
// for the direct renderer, every device texture and piece resolved once.
struct Scene {
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
    IDirect3DDevice9* device = nullptr;
    TexturePtr tiles[kTileKinds];
    TexturePtr sprites[kSpriteKinds];
    TexturePtr panel;
    TexturePtr bar;
    // One kind per 64 x 32 cell in row-major order, 16 x 24 = 384 cells; both draw paths walk the
    // cells in this same order.
    std::vector<int> tileKinds;
    struct sSpot_t {
        int x, y;
    };
    // Anchor points: x lies in 32..991 and y in 60..763. Taking the anchor off leaves a top-left
    // of 0..959 and 0..703, so each 64-pixel sprite stays on screen.
    std::vector<sSpot_t> spots;
    // Line-list endpoints in pairs: pair i runs from x 300 + 8i to 306 + 8i, at random heights in
    // 500..539, with one colour per point.
    std::vector<POINT> points;
    std::vector<D3DCOLOR> colours;

    // Filled at the end of the constructor from the decoded textures, so the device path does no
    // lookups while it draws.
    IDirect3DTexture9* tileTextures[kTileKinds] = {};
    IDirect3DTexture9* spriteTextures[kSpriteKinds][kSpriteFrames] = {};
    std::vector<sPiece_t> panelPieces;

    // The window and graphics object must exist before any texture is resolved, because FirstBlock
    // needs the device. The process exits if Create fails, and the fixed seed gives the same
    // layout on every run.
    Scene() {
        FillTrigTables();  // done at library load in the engine
        window = testsupport::OpenSoftwareWindow(kWidth, kHeight);
        graphic = std::make_unique<CGraphicD3D>();
        if (!graphic->Create(window, kWidth, kHeight, 0, 1, false)) {
            std::fprintf(stderr, "bench-raster: the graphics object could not be created\n");
            std::exit(1);
        }
        device = graphic->GetDevice();

        for (int k = 0; k < kTileKinds; ++k) tiles[k] = MakeTexture({Picture(kTileWidth, kTileHeight, k, false)}, 0, 0, 0);
        for (int k = 0; k < kSpriteKinds; ++k) {
            std::vector<sPicture_t> frames;
            for (int f = 0; f < kSpriteFrames; ++f) frames.push_back(Picture(kSpriteSide, kSpriteSide, k + f, true));
            sprites[k] = MakeTexture(frames, kSpriteAnchorX, kSpriteAnchorY, Delay(k));
        }
        panel = MakeTexture({Picture(3 * kPiece, 3 * kPiece, 7, false)}, 0, 0, 0);
        bar = MakeTexture({Picture(3 * kPiece, kPiece, 8, false)}, 0, 0, 0);

        uint32_t seed = 777;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < (kWidth / kTileWidth) * (kHeight / kTileHeight); ++i) tileKinds.push_back(int(next() % 4));
        for (int i = 0; i < kSprites; ++i)
            spots.push_back({int(next() % (kWidth - 64)) + kSpriteAnchorX, int(next() % (kHeight - 64)) + kSpriteAnchorY});
        for (int i = 0; i < kListPairs * 2; ++i) {
            points.push_back({300 + 8 * (i / 2) + (i % 2) * 6, 500 + int(next() % 40)});
            colours.push_back(0xFF40FF80);
        }

        // What the direct renderer knows in advance.
        for (int k = 0; k < kTileKinds; ++k) tileTextures[k] = FirstBlock(*tiles[k], 0);
        for (int k = 0; k < kSpriteKinds; ++k)
            for (int f = 0; f < kSpriteFrames; ++f) spriteTextures[k][f] = FirstBlock(*sprites[k], f);
        IDirect3DTexture9* panelTexture = FirstBlock(*panel, 0);
        // Picks the first (0), middle (1) or last (2) third of the 48-pixel source: column 11 of
        // 12 gets ck = 2, source x 32..48.
        auto kind = [](int index, int count) { return index == 0 ? 0 : index == count - 1 ? 2 : 1; };
        for (int r = 0; r < kPanelRows; ++r)
            for (int c = 0; c < kPanelColumns; ++c) {
                const int ck = kind(c, kPanelColumns), rk = kind(r, kPanelRows);
                panelPieces.push_back({panelTexture, RECT{ck * kPiece, rk * kPiece, ck * kPiece + kPiece, rk * kPiece + kPiece},
                                       float(kPanelX + c * kPiece), float(kPanelY + r * kPiece)});
            }
        IDirect3DTexture9* barTexture = FirstBlock(*bar, 0);
        // The bar is a left cap one piece before kBarX, twelve middle pieces, then a right cap at
        // kBarX + 192, for 72 + 14 = 86 pieces in all.
        panelPieces.push_back({barTexture, RECT{0, 0, kPiece, kPiece}, float(kBarX - kPiece), float(kBarY)});
        for (int i = 0; i < kBarCount; ++i)
            panelPieces.push_back({barTexture, RECT{kPiece, 0, 2 * kPiece, kPiece}, float(kBarX + i * kPiece), float(kBarY)});
        panelPieces.push_back(
            {barTexture, RECT{2 * kPiece, 0, 3 * kPiece, kPiece}, float(kBarX + kBarCount * kPiece), float(kBarY)});
    }

    // Releases the textures, then the graphics object, then the window; keep that order when
    // adding members.
    ~Scene() {
        for (TexturePtr& t : tiles) t.reset();
        for (TexturePtr& t : sprites) t.reset();
        panel.reset();
        bar.reset();
        graphic.reset();
        DestroyWindow(window);
    }

    // Takes only block 0 of the frame and asks the device for its texture, so it is valid only
    // once device is set.
    IDirect3DTexture9* FirstBlock(CTextureD3D& texture, uint32_t frame) {
        return texture.GetFrame(frame)->blocks[0].GetDeviceTexture(device);
    }

    // ---- Through the engine's slots ----

    void DrawWithEngine(uint32_t counter) {
        CGraphicD3D& g = *graphic;
        g.SetFrameCounter(counter);
        g.SetRenderMode(0);
        size_t cell = 0;
        for (int y = 0; y < kHeight; y += kTileHeight)
            for (int x = 0; x < kWidth; x += kTileWidth) g.DrawTextureNL(x, y, tiles[tileKinds[cell++]].get(), kWhite);
        for (int i = 0; i < kSprites; ++i) {
            // Switches render mode at sprites 0, 100 and 200 (modes 0, 2 and 4); the device path
            // changes its blend pair at the same indices.
            if (i % 100 == 0) g.SetRenderMode(i == 0 ? 0 : i == 100 ? 2 : 4);
            g.DrawTextureNL(spots[i].x, spots[i].y, sprites[i % kSpriteKinds].get(), kWhite);
        }
        g.SetRenderMode(0);
        g.DrawTextureNinePart(kPanelX, kPanelY, panel.get(), kPanelColumns, kPanelRows, 0, 0, kPiece, kPiece, kWhite);
        g.DrawTextureThreePart(kBarX, kBarY, bar.get(), kBarCount, kPiece, 0, kPiece, kWhite);
        // The device path draws each of these lines as a one-pixel-high fill 300 wide, starting at
        // x 700 and y 20 + 4i.
        for (int i = 0; i < kLines; ++i) g.DrawLine(20 + i * 4, 700, 1000, 0x80FFFFFF, 1);
        g.DrawLineList(points, colours);
        for (int i = 0; i < 8; ++i) g.DrawFillRect(40 + i * 60, 40, 50, 20, 0xC0203040);
        for (int i = 0; i < 4; ++i) g.DrawRect(40 + i * 120, 80, 100, 40, 0xFFE0C080, 2);
    }

    // ---- The same frame through the device ----

    void Quad(IDirect3DTexture9* texture, const RECT& rect, float x, float y, float w, float h, D3DCOLOR colour) {
        // A 2 x 2 scale of w and h followed by a move to x, y: with w = h = 1 the source rectangle
        // lands at its own pixel size. Fill scales the white texture's unit rectangle to w x h, so
        // the colour alone paints the area.
        const D3D9SpriteTransform t{w, 0, 0, h, x, y};
        device->DrawSpriteQuad(texture, &rect, t, colour);
    }
    void Blend(uint32_t source, uint32_t destination) {
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
    }
    void Fill(int x, int y, int w, int h, D3DCOLOR colour) {
        Quad(graphic->GetWhiteTexture(), graphic->GetUnitSourceRect(), float(x), float(y), float(w), float(h), colour);
    }

    void DrawWithDevice(uint32_t counter, int* vertexBuffer) {
        const RECT tileRect{0, 0, kTileWidth, kTileHeight};
        const RECT spriteRect{0, 0, kSpriteSide, kSpriteSide};
        Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        size_t cell = 0;
        for (int y = 0; y < kHeight; y += kTileHeight)
            for (int x = 0; x < kWidth; x += kTileWidth)
                Quad(tileTextures[tileKinds[cell++]], tileRect, float(x), float(y), 1, 1, kWhite);
        for (int i = 0; i < kSprites; ++i) {
            if (i == 0) Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            if (i == 100) Blend(D3DBLEND_ONE, D3DBLEND_ONE);
            if (i == 200) Blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
            const int kind = i % kSpriteKinds;
            Quad(spriteTextures[kind][FrameOf(counter, kind)], spriteRect, float(spots[i].x - kSpriteAnchorX),
                 float(spots[i].y - kSpriteAnchorY), 1, 1, kWhite);
        }
        Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        for (const sPiece_t& p : panelPieces) Quad(p.texture, p.rect, p.x, p.y, 1, 1, kWhite);
        for (int i = 0; i < kLines; ++i) Fill(700, 20 + i * 4, 300, 1, 0x80FFFFFF);

        // Each line pair becomes one triangle, a, b and b moved two pixels right, at z 0.5 and rhw
        // 1: 64 triangles from 192 vertices.
        D3D9ScreenVertex batch[kListPairs * 3];
        for (int i = 0; i < kListPairs; ++i) {
            const POINT& a = points[2 * i];
            const POINT& b = points[2 * i + 1];
            batch[3 * i] = {float(a.x), float(a.y), 0.5f, 1.0f, colours[2 * i], 0, 0};
            batch[3 * i + 1] = {float(b.x), float(b.y), 0.5f, 1.0f, colours[2 * i + 1], 0, 0};
            batch[3 * i + 2] = {float(b.x + 2), float(b.y), 0.5f, 1.0f, colours[2 * i + 1], 0, 0};
        }
        *vertexBuffer = (*vertexBuffer + 1) % CGraphicD3D::kVertexBuffers;
        IDirect3DVertexBuffer9* buffer = graphic->GetVertexBuffer(*vertexBuffer);
        void* data = nullptr;
        buffer->Lock(0, sizeof batch, &data, 0);
        std::memcpy(data, batch, sizeof batch);
        buffer->Unlock();
        device->SetStreamSource(0, buffer, 0, sizeof(D3D9ScreenVertex));
        // The FVF is read here and set back after the draw, so the fills that follow see whatever
        // format was set before. Unbinding texture 0 draws the triangles without a texture.
        uint32_t previous = 0;
        device->GetFVF(&previous);
        device->SetFVF(CGraphicD3D::kVertexFormat);
        device->SetTexture(0, nullptr);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kListPairs);
        device->SetFVF(previous);

        for (int i = 0; i < 8; ++i) Fill(40 + i * 60, 40, 50, 20, 0xC0203040);
        // DrawRect rebuilt from four fills of thickness 2: the top and bottom edges span the full
        // width, and the sides fit between them, so no pixel is covered twice.
        for (int i = 0; i < 4; ++i) {
            const int x = 40 + i * 120, y = 80, w = 100, h = 40, t = 2;
            Fill(x, y, w, t, 0xFFE0C080);
            Fill(x, y + h - t, w, t, 0xFFE0C080);
            Fill(x, y + t, t, h - 2 * t, 0xFFE0C080);
            Fill(x + w - t, y + t, t, h - 2 * t, 0xFFE0C080);
        }
    }
};

// Made by TheScene on first use and deleted by Shutdown.
Scene* g_scene = nullptr;

Scene& TheScene() {
    if (!g_scene) g_scene = new Scene;
    return *g_scene;
}

void SetFrameRate(benchmark::State& state) {
    // kIsRate divides the iteration count by elapsed time, so this reads as frames per second.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// One frame stays open across every iteration, so only the drawing calls are timed, with no begin,
// end or present. The counter starts at 10 and rises each iteration, so sprite frames keep
// changing.
void BM_D_Engine(benchmark::State& state) {
    Scene& s = TheScene();
    s.graphic->SetFrameDue(1);
    s.graphic->BeginFrame();
    uint32_t counter = 10;
    for (auto _ : state) s.DrawWithEngine(counter++);
    s.graphic->EndFrame(nullptr);
    SetFrameRate(state);
}

void BM_D_Device(benchmark::State& state) {
    Scene& s = TheScene();
    s.graphic->SetFrameDue(1);
    s.graphic->BeginFrame();
    uint32_t counter = 10;
    int vertexBuffer = 0;
    for (auto _ : state) s.DrawWithDevice(counter++, &vertexBuffer);
    s.graphic->EndFrame(nullptr);
    SetFrameRate(state);
}

// Times a full frame per iteration, begin and end included, and takes the animation counter from
// the graphics object.
void BM_D_EngineFrame(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        s.graphic->SetFrameDue(1);
        s.graphic->BeginFrame();
        s.DrawWithEngine(s.graphic->GetFrameCounter());
        s.graphic->EndFrame(nullptr);
    }
    SetFrameRate(state);
}

// pairs must be at least 1, since the median reads v[size / 2]; for an even count that is the
// upper middle value. Times are this thread's CPU time in nanoseconds, so time spent waiting is
// not counted.
sInterleaved_t MeasureInterleaved(int pairs) {
    Scene& s = TheScene();
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    std::vector<double> engine, direct;
    s.graphic->SetFrameDue(1);
    s.graphic->BeginFrame();
    uint32_t counter = 10;
    int vertexBuffer = 0;
    for (int i = 0; i < pairs; ++i, ++counter) {
        // Alternate which goes first so neither always finds the caches warm.
        for (int side = 0; side < 2; ++side) {
            // At i = 0 the engine draws first and the device second; at i = 1 the device goes
            // first, and so on.
            const bool engineSide = (side == 0) == (i % 2 == 0);
            const double start = now();
            if (engineSide) {
                s.DrawWithEngine(counter);
            } else {
                s.DrawWithDevice(counter, &vertexBuffer);
            }
            (engineSide ? engine : direct).push_back(now() - start);
        }
    }
    s.graphic->EndFrame(nullptr);
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return sInterleaved_t{median(engine), median(direct)};
}

// Each path gets its own frame, cleared to opaque black and drawn at counter 33 so both pick the
// same sprite frames. The back buffer is read before EndFrame, and the result is true only if the
// read is non-empty and every pixel matches.
bool DrawSamePixels() {
    Scene& s = TheScene();
    std::vector<uint32_t> pictures[2];
    int vertexBuffer = 0;
    for (int side = 0; side < 2; ++side) {
        s.graphic->SetFrameDue(1);
        s.graphic->BeginFrame();
        s.graphic->Clear(0xFF000000);
        if (side == 0) {
            s.DrawWithEngine(33);
        } else {
            s.DrawWithDevice(33, &vertexBuffer);
        }
        pictures[side] = platform::d3d9::ReadSurface(s.graphic->GetBackBufferSurface());
        s.graphic->EndFrame(nullptr);
    }
    return !pictures[0].empty() && pictures[0] == pictures[1];
}

// After this, the next TheScene call builds a new scene.
void Shutdown() {
    delete g_scene;
    g_scene = nullptr;
}

}  // namespace gameframe
