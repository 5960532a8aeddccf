/*
 * Prepares the bitmap and TrueType font files the demo's text needs in the client folder, and
 * draws one frame's text panel. MakeSampleFonts needs the system face. It rebuilds the bitmap
 * fonts, generating the face pictures first, only when a checked file's size differs from
 * kFontFileSpecs or face.fnt is missing. It then copies the face as simsun.ttc. DrawDemoText
 * converts its fixed strings to GBK once, in function-local statics, and each frame it exercises
 * plain, styled, backed, clipped, transformed and scrolling text calls.
 */
#include "DemoText.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/FontInterface.h"
#include "platform/codepage/CodePage.h"
#include "text/FontFiles.h"
#include "tools/fonttool/FontBuilder.h"
#include "tools/textool/TexWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDebianFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

bool FontsReady(const fs::path& fontDir) {
    std::error_code ec;
    // Only the first six specs are checked by size. A size mismatch or an unreadable file, which
    // sets ec, forces a rebuild.
    for (int i = 0; i < 6; ++i)
        if (fs::file_size(fontDir / kFontFileSpecs[i].name, ec) != uintmax_t(kFontFileSpecs[i].size) || ec) return false;
    // face.fnt is checked for existence only, not size.
    return fs::exists(fontDir / "face.fnt");
}

// Three small faces: a yellow smile, a red heart, a blue drop.
bool WriteFacePictures(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The colours are 0xRRGGBB; alpha is written separately as opaque.
    const uint32_t colours[3] = {0xFFD020, 0xE02030, 0x3070F0};
    for (int f = 0; f < 3; ++f) {
        sPicture_t p;
        p.width = p.height = kFaceSide;
        // Pixels start as fully transparent zeros, and the loops paint only the top-left 12 by 12
        // block.
        p.rgba.assign(size_t(kFacePixels) * 4, 0);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const double dx = x - 5.5, dy = y - 5.5;
                // The disc keeps pixels within about 5.5 of (5.5, 5.5). For example, (0, 5) gives
                // 30.25 + 0.25 = 30.5 and is left out, while (1, 5) gives 20.5 and is in.
                bool on = dx * dx + dy * dy <= 30;
                // Only the first face gets holes: two eye pixels in row 4 and a mouth across row
                // 8, columns 4 to 7.
                if (f == 0 && (((x == 4 || x == 7) && y == 4) || (y == 8 && x >= 4 && x <= 7))) on = false;
                if (!on) continue;
                uint8_t* px = &p.rgba[size_t(y * 12 + x) * 4];
                px[0] = uint8_t(colours[f] >> 16);
                px[1] = uint8_t(colours[f] >> 8);
                px[2] = uint8_t(colours[f]);
                px[3] = 0xFF;
            }
        }
        std::string error;
        if (!WritePngFile((dir / ("face" + std::to_string(f) + ".png")).string(), p, &error)) return false;
    }
    return true;
}

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

}  // namespace

bool MakeSampleFonts(const std::string& clientFolder) {
    const fs::path fontDir = fs::path(clientFolder) / "font";
    std::error_code ec;
    // Without the system face, nothing is built or copied.
    if (!fs::exists(kDebianFace)) {
        std::fprintf(stderr, "engine-demo: %s is missing (fonts-wqy-microhei)\n", kDebianFace);
        return false;
    }
    // A matching existing set skips both the face pictures and the build, so only the first run
    // pays for them.
    if (!FontsReady(fontDir)) {
        const fs::path faces = fs::path(clientFolder) / "facepics";
        if (!WriteFacePictures(faces)) return false;
        sFontBuildReport_t report;
        std::string error;
        if (!BuildFontFiles(kDebianFace, 0, fontDir.string(), faces.string(), &report, &error)) {
            std::fprintf(stderr, "engine-demo: %s\n", error.c_str());
            return false;
        }
        std::printf("engine-demo: bitmap fonts built, %d GBK cells, %d faces\n", report.gbkCells, report.faces);
    }
    // The TrueType face the engine loads first (kinds 0 at other sizes, 1, 2).
    fs::copy_file(kDebianFace, fontDir / "simsun.ttc", fs::copy_options::skip_existing, ec);
    return !ec;
}

void DrawDemoText(CFontInterface* font, double elapsed) {
    if (!font) return;
    // The statics convert each UTF-8 string to GBK once, on the first call, rather than every
    // frame.
    static const std::string title = Gbk("港口 · 文字演示");
    // The raw bytes are appended after the conversion, so they bypass Gbk and reach the font
    // exactly as written.
    static const std::string line12 = Gbk("12 像素点阵字 bitmap ") + "\xF8\xA1\xF8\xA2\xF8\xA3";
    static const std::string line14 = Gbk("14 像素点阵字: 欢迎来到港口") + "\xF8\xA2";
    static const std::string line16 = Gbk("16 像素点阵字: 船只已经靠岸") + "\xF8\xA3";
    static const std::string trueType = Gbk("TrueType 24: 文泉驿微米黑");
    static const std::string system = Gbk("系统字体 黑体 / 楷体");
    static const std::string box = Gbk("滚动文字框：公告 — 今晚港口有烟火表演，请各位船长准时到场。\n"
                                       "Scrolling box: the harbour master's notice repeats with a gap.");
    const uint32_t gold = 0xFFFFD040, white = 0xFFFFFFFF, black = 0xFF000000;
    font->DrawText(40, 30, title.c_str(), gold, 0, 24, 0x10, 0, 0);
    font->DrawText(40, 70, line12.c_str(), white, 0, 12, 0, 0, 0);
    font->DrawText(40, 90, line14.c_str(), white, 0, 14, 0x01, 0, 0);
    font->DrawText(40, 112, line16.c_str(), 0xFF80FF80, 0, 16, 0x04, 0, black);
    font->DrawText(40, 140, (Gbk("粗体 bold ") + line12.substr(0, 6)).c_str(), white, 0, 12, 0x02, 0, 0);
    font->DrawText(40, 160, Gbk("背景 background").c_str(), black, 0, 14, 0, 0xC0FFFFFF, 0);
    font->DrawText(40, 190, trueType.c_str(), 0xFF60C0FF, 1, 24, 0x04, 0, black);
    font->DrawText(40, 230, system.c_str(), white, 6, 20, 0, 0, 0);
    font->DrawText(260, 230, system.c_str(), 0xFFFFA0A0, 5, 20, 0x04, 0, black);
    // The fourth argument grows 80 per second from 40 and wraps after 300, so at 2.5 s it is 40 +
    // 200 = 240.
    font->DrawTextClipped(40, 270, 40, 40 + int(elapsed * 80) % 300, line16.c_str(), gold, 0, 16, 0, 0, 0);
    font->DrawTextTransformed(420, 330, Gbk("放大 ×2").c_str(), white, 0, 16, 0, 2.0f, 2.0f, 0.3f, 0, 0);
    // The value int(elapsed * 12) rises by 12 each second, giving 30 at 2.5 s.
    font->DrawTextBox(40, 310, box.c_str(), white, 300, 40, int(elapsed * 12), 20, 4, 0, 12, 0, 0, 0);
}
