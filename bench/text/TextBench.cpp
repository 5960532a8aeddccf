// bench-text: the font object's draws against baselines doing the same work.
//
//   (a) cached: DrawText of a 20-character GBK string whose texture is in the
//       text cache (cache search, then one textured draw), against drawing
//       that same texture with DrawTextureNL alone. Bitmap font at 12 and
//       TrueType at 20 pixels.
//   (b) uncached: the same string with the cache cleared before each draw
//       (rasterise into the shared buffer, build the texture, draw it, and
//       the clear's release of the texture), against the same steps with
//       FreeType's own glyph cache (FTC_SBitCache, warm like the engine's):
//       the string's 20 glyphs composed into a cleared 32-bit buffer of the
//       same size, a texture built from it, drawn, released. The engine
//       also runs each coverage through its gamma table; the baseline puts
//       the coverage in the alpha as it is.
//   (c) frames of 10, 100, 1,000 and 3,000 distinct strings (bitmap font at
//       12), every one drawn once per frame, the cache warm: the time per
//       frame.
// Everything draws on the software device into a headless window.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "platform/gdi/GbkCodeTable.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/Window.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"
#include "text/FontD3D.h"
#include "texture/TextureD3D.h"
#include "tools/fonttool/FontBuilder.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Twenty GBK characters.
const std::string& Text() {
    static const std::string text = platform::Utf8ToGbk("港口今晚有烟火表演请各位船长准时到场谢谢");
    return text;
}

struct sScene_t {
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
    std::unique_ptr<CFontD3D> font;
    fs::path folder;
    bool ready = false;

    sScene_t() {
        folder = fs::temp_directory_path() / "bench-text-client";
        sFontBuildReport_t report;
        std::string error;
        if (!fs::exists(folder / "font/gbk16.fnt") &&
            !BuildFontFiles(kFace, 0, (folder / "font").string(), "", &report, &error)) {
            std::fprintf(stderr, "bench-text: %s\n", error.c_str());
            return;
        }
        std::error_code ec;
        fs::copy_file(kFace, folder / "font/simsun.ttc", fs::copy_options::skip_existing, ec);
        host.clientFolder = folder.string();
        SetHost(&host);
        window = testsupport::OpenSoftwareWindow(640, 480);
        graphic = std::make_unique<CGraphicD3D>();
        if (!window || graphic->Create(window, 640, 480, 0, 1, false) != 1) return;
        font = std::make_unique<CFontD3D>(graphic.get());
        graphic->SetFrameDue(1);
        graphic->BeginFrame();
        graphic->SetRenderMode(0);
        ready = font->GetTextWidth(Text().c_str(), nullptr, 12) == 240;
    }
    ~sScene_t() {
        if (graphic && graphic->IsDrawing()) graphic->EndFrame(nullptr);
        font.reset();
        if (graphic) graphic->ReleaseDevice(false);
        graphic.reset();
        if (window) DestroyWindow(window);
        SetHost(nullptr);
    }
};

sScene_t& Scene() {
    static sScene_t scene;
    return scene;
}

void BM_CachedDraw(benchmark::State& state) {
    sScene_t& s = Scene();
    const int kind = int(state.range(0)), size = int(state.range(1));
    if (!s.ready) return state.SkipWithError("no scene");
    s.font->DrawText(10, 10, Text().c_str(), 0xFFFFFFFF, kind, size, 0, 0, 0);
    for (auto _ : state) s.font->DrawText(10, 10, Text().c_str(), 0xFFFFFFFF, kind, size, 0, 0, 0);
}

void BM_TextureDraw(benchmark::State& state) {
    sScene_t& s = Scene();
    const int kind = int(state.range(0)), size = int(state.range(1));
    if (!s.ready) return state.SkipWithError("no scene");
    s.font->DrawText(10, 10, Text().c_str(), 0xFFFFFFFF, kind, size, 0, 0, 0);
    sTextTex_t* entry = s.font->Cache().Head();
    if (!entry || !entry->texture) return state.SkipWithError("no texture");
    for (auto _ : state) s.graphic->DrawTextureNL(10, 10 - entry->baselineOffset, entry->texture, 0xFFFFFFFF);
}

void BM_UncachedDraw(benchmark::State& state) {
    sScene_t& s = Scene();
    const int kind = int(state.range(0)), size = int(state.range(1));
    if (!s.ready) return state.SkipWithError("no scene");
    for (auto _ : state) {
        s.font->ClearTextCache();
        s.font->DrawText(10, 10, Text().c_str(), 0xFFFFFFFF, kind, size, 0, 0, 0);
    }
}

FT_Error OpenFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
    return FT_New_Face(library, kFace, 0, face);
}

// FreeType with its cache doing the uncached draw's steps: glyphs from the
// warm cache composed into a cleared buffer, a texture from it, drawn, freed.
void BM_FreeTypeCacheDraw(benchmark::State& state) {
    sScene_t& s = Scene();
    const int size = int(state.range(0));
    if (!s.ready) return state.SkipWithError("no scene");
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmaps = nullptr;
    FTC_SBitCache sbits = nullptr;
    if (FT_Init_FreeType(&library) || FTC_Manager_New(library, 1, 1, 0, OpenFace, nullptr, &manager) ||
        FTC_CMapCache_New(manager, &cmaps) || FTC_SBitCache_New(manager, &sbits))
        return state.SkipWithError("no FreeType cache");
    const FTC_FaceID id = reinterpret_cast<FTC_FaceID>(uintptr_t{1});
    FTC_ImageTypeRec type{id, FT_UInt(size), FT_UInt(size), FT_Int32(FT_LOAD_DEFAULT | FT_LOAD_RENDER)};
    const std::string& text = Text();
    FT_UInt glyphs[20];
    for (int i = 0; i < 20; ++i)
        glyphs[i] = FTC_CMapCache_Lookup(cmaps, id, -1, platform::GbkCharToUtf16(uint8_t(text[2 * i]), uint8_t(text[2 * i + 1])));
    const int W = 20 * size + 2, H = size + 1;
    std::vector<uint32_t> pixels(size_t(W) * H);
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        int pen = 1;
        for (FT_UInt glyph : glyphs) {
            FTC_SBit sbit = nullptr;
            if (FTC_SBitCache_Lookup(sbits, &type, glyph, &sbit, nullptr) == 0 && sbit->buffer) {
                const int top = std::max(0, size - sbit->top);
                for (int r = 0; r < sbit->height && top + r < H; ++r)
                    for (int c = 0; c < sbit->width && pen + sbit->left + c < W; ++c)
                        pixels[size_t(top + r) * W + size_t(std::max(0, pen + sbit->left + c))] =
                            uint32_t(sbit->buffer[r * sbit->pitch + c]) << 24 | 0x00FFFFFFu;
            }
            pen += size;
        }
        CTextureD3D* texture = new CTextureD3D;
        if (!texture->CreateFromPixels(W, H, pixels.data())) state.SkipWithError("no texture");
        s.graphic->DrawTextureNL(10, 10, texture, 0xFFFFFFFF);
        texture->ReleasePixels();
        delete texture;
    }
    FTC_Manager_Done(manager);
    FT_Done_FreeType(library);
}

// One frame of 'count' distinct strings, each drawn once, the cache warm.
void BM_DistinctStrings(benchmark::State& state) {
    sScene_t& s = Scene();
    const int count = int(state.range(0));
    if (!s.ready) return state.SkipWithError("no scene");
    std::vector<std::string> strings;
    for (int i = 0; i < count; ++i) strings.push_back(Text().substr(0, 12) + std::to_string(10000 + i));
    auto frame = [&] {
        for (int i = 0; i < count; ++i)
            s.font->DrawText((i % 8) * 80, (i / 8) % 38 * 12, strings[size_t(i)].c_str(), 0xFFFFFFFF, 0, 12, 0, 0, 0);
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

BENCHMARK(BM_CachedDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_TextureDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_UncachedDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_FreeTypeCacheDraw)->Arg(12)->Arg(20);
BENCHMARK(BM_DistinctStrings)->ArgName("strings")->Arg(10)->Arg(100)->Arg(1000)->Arg(3000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-text");
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    std::printf("\nRatios (same run; CPU time per iteration, engine / baseline, lower is better):\n");
    bench::PrintRatio(t, "cached draw, bitmap 12 vs its texture drawn", "BM_CachedDraw/0/12", "BM_TextureDraw/0/12",
                      "<= 1.1");
    bench::PrintRatio(t, "cached draw, TrueType 20 vs its texture drawn", "BM_CachedDraw/0/20", "BM_TextureDraw/0/20",
                      "<= 1.1");
    bench::PrintRatio(t, "uncached draw, TrueType 20 vs FTC + compose + draw", "BM_UncachedDraw/0/20",
                      "BM_FreeTypeCacheDraw/20", "<= 2");
    bench::PrintRatio(t, "uncached draw, bitmap 12 vs FTC + compose + draw", "BM_UncachedDraw/0/12",
                      "BM_FreeTypeCacheDraw/12", "<= 2");
    for (int count : {10, 100, 1000, 3000}) {
        const auto frame = t.find("BM_DistinctStrings/strings:" + std::to_string(count));
        if (frame != t.end())
            std::printf("%-44s %9.1f us per frame (%.2f us per string)\n",
                        ("frame of " + std::to_string(count) + " distinct strings").c_str(), frame->second / 1e3,
                        frame->second / 1e3 / count);
    }
    return 0;
}
