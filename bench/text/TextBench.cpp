// bench-text: the font object's draws against baselines doing the same work.
//
//   (a) cached: DrawText of a 20-character GBK string whose texture is in the
//       text cache (cache search, then one textured draw), against drawing
//       that same texture with DrawTextureNL alone. Bitmap font at 12 and
//       TrueType at 20 pixels.
//   (b) uncached: the same string with the cache cleared before each draw
//       (rasterise into the shared buffer, build the texture, draw it, and
//       the clear's release of the texture), against FreeType loading and
//       rendering the string's 20 glyphs alone at the same size. The
//       engine's glyph cache stays warm, as it does in a game; the baseline
//       renders every glyph each time, which is what the cache saves.
// Everything draws on the software device into a headless window.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

void BM_FreeTypeGlyphs(benchmark::State& state) {
    const int size = int(state.range(0));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFace, 0, &face) ||
        FT_Set_Pixel_Sizes(face, FT_UInt(size), FT_UInt(size)))
        return state.SkipWithError("no face");
    const std::string& text = Text();
    uint16_t codes[20];
    for (int i = 0; i < 20; ++i) codes[i] = platform::GbkCharToUtf16(uint8_t(text[2 * i]), uint8_t(text[2 * i + 1]));
    for (auto _ : state) {
        for (uint16_t code : codes) {
            FT_Load_Char(face, code, FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_CachedDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_TextureDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_UncachedDraw)->Args({0, 12})->Args({0, 20});
BENCHMARK(BM_FreeTypeGlyphs)->Arg(12)->Arg(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    std::printf("\nRatios (same run; CPU time per iteration, engine / baseline, lower is better):\n");
    bench::PrintRatio(t, "cached draw, bitmap 12 vs its texture drawn", "BM_CachedDraw/0/12", "BM_TextureDraw/0/12",
                      "<= 1.1");
    bench::PrintRatio(t, "cached draw, TrueType 20 vs its texture drawn", "BM_CachedDraw/0/20", "BM_TextureDraw/0/20",
                      "<= 1.1");
    bench::PrintRatio(t, "uncached draw, TrueType 20 vs FreeType alone", "BM_UncachedDraw/0/20",
                      "BM_FreeTypeGlyphs/20", "<= 2");
    bench::PrintRatio(t, "uncached draw, bitmap 12 vs FreeType alone", "BM_UncachedDraw/0/12", "BM_FreeTypeGlyphs/12",
                      "<= 2");
    return 0;
}
