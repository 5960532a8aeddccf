// The font object on the real graphics object and software device: text
// read back from the back buffer, the cache behind the draws, the text box,
// the root's font interface.
#include <climits>
#include <cstring>
#include <stdexcept>

#include "FontFolder.h"
#include "TextPicture.h"
#include "root/Engine.h"
#include "root/EngineInstance.h"
#include "engine/EngineInterface.h"
#include "graphics/DrawSupport.h"
#include "graphics/ScreenshotWriter.h"
#include "text/FontD3D.h"
#include "text/FreeType.h"

namespace {

using namespace drawtest;

constexpr uint32_t kWhite = 0xFFFFFFFF;

std::vector<std::string> Block(int rows, int columns) { return std::vector<std::string>(rows, std::string(columns, '#')); }

class FontDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        folder.SetAscii(12, 'H', Block(12, 6));
        folder.SetAscii(12, 'i', Block(12, 1));
        folder.SetAscii(16, 'H', Block(16, 8));
        folder.SetGbk(12, 0xB0, 0xA1, Block(12, 12));
        folder.Write(temp);
        font = std::make_unique<CFontD3D>(graphic.get());
        graphic->SetRenderMode(0);
    }
    void TearDown() override {
        font.reset();
        DrawTest::TearDown();
    }
    // Pixels of a rectangle equal to 'colour'.
    int Count(int left, int top, int right, int bottom, uint32_t colour) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += Pixel(x, y) == colour;
        return n;
    }
    FontFolder folder;
    std::unique_ptr<CFontD3D> font;
};

TEST_F(FontDrawTest, BitmapTextLandsPixelExact) {
    Begin();
    font->DrawText(20, 30, "Hi\xB0\xA1", 0xFFFF0000, 0, 12, 0, 0, 0);
    // H at 21..26 rows 30..41, i at 27, the Chinese block 33..44 rows 31..41.
    for (int y = 30; y < 42; ++y) {
        for (int x = 21; x < 28; ++x) EXPECT_EQ(Pixel(x, y), 0xFFFF0000u) << x << "," << y;
        EXPECT_EQ(Pixel(20, y), kBackground);
    }
    EXPECT_EQ(Count(33, 31, 45, 42, 0xFFFF0000), 12 * 11);
    EXPECT_EQ(Pixel(33, 30), kBackground);
    EXPECT_EQ(ChangedPixels(), 7 * 12 + 12 * 11);
    End();
}

TEST_F(FontDrawTest, ShadowCentreAndFadingColour) {
    Begin();
    font->DrawText(100, 50, "i", kWhite, 0, 12, 0x10 | 0x08, 0, 0);
    // Centred: x - 3; the bar at 98, its shadow one right and down.
    for (int y = 50; y < 62; ++y) EXPECT_EQ(Pixel(98, y), kWhite);
    EXPECT_EQ(Pixel(99, 62), 0xFF000000u);
    EXPECT_EQ(Pixel(99, 55), 0xFF000000u);
    // Alpha 0 in the request colour fades the whole string away.
    font->DrawText(200, 50, "H", 0x00FFFFFF, 0, 12, 0, 0, 0);
    EXPECT_EQ(ChangedPixels(190, 40, 230, 80), 0);
    End();
}

TEST_F(FontDrawTest, TheCacheKeysOnLookNotPosition) {
    Begin();
    font->DrawText(10, 10, "Hi", kWhite, 0, 12, 0, 0, 0);
    font->DrawText(60, 60, "Hi", kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 1u);
    font->DrawText(10, 100, "Hi", 0xFF00FF00, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 2u);
    // Refused sizes draw nothing and cache nothing.
    for (int size : {13, 130, 0, -12}) font->DrawText(150, 150, "Hi", kWhite, 0, size, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 2u);
    EXPECT_EQ(ChangedPixels(140, 140, 200, 180), 0);
    // Kind 3 is no kind: the current kind (0) draws.
    font->DrawText(150, 150, "Hi", kWhite, 3, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 2u);
    EXPECT_GT(ChangedPixels(140, 140, 200, 180), 0);
    font->ClearTextCache();
    EXPECT_EQ(font->Cache().Count(), 0u);
    font->DrawText(10, 10, "Hi", kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 1u);
    End();
}

TEST_F(FontDrawTest, NothingDrawsOrCachesOutsideAFrame) {
    graphic->SetFrameDue(0);
    font->DrawText(10, 10, "Hi", kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 0u);
    EXPECT_EQ(font->DrawTextBox(0, 0, "Hi", kWhite, 100, 100, 0, 0, 0, 0, 12, 0, 0, 0), 0);
}

TEST_F(FontDrawTest, EntriesAgeOutFourHundredFramesAfterTheirLastUse) {
    Begin();
    graphic->SetFrameCounter(1000);
    font->DrawText(0, 0, "old", kWhite, 0, 12, 0, 0, 0);
    graphic->SetFrameCounter(1001);
    font->DrawText(0, 20, "kept", kWhite, 0, 12, 0, 0, 0);
    graphic->SetFrameCounter(1400);
    font->DrawText(0, 40, "new", kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 2u);  // "old" went: 400 frames
    graphic->SetFrameCounter(1400);
    font->DrawText(0, 60, "newer", kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 3u);  // "kept": 399 frames only
    End();
}

TEST_F(FontDrawTest, TwoStringsWithOneChecksumGetAPictureEach) {
    // 'a' inks the first column of its cell, 'b' the last, so a drawn row
    // of them reads back as the string it came from.
    folder.SetAscii(12, 'a', std::vector<std::string>(12, "#....."));
    folder.SetAscii(12, 'b', std::vector<std::string>(12, ".....#"));
    folder.Write(temp);
    font = std::make_unique<CFontD3D>(graphic.get());
    // Found by a birthday search over 40-letter strings of 'a' and 'b'.
    const std::string first = "aaaabbababbaabbbaabbabaabababaaabbbaabab";
    const std::string second = "aaaaaaaababaabaaabbabaaabaabbbaababbaaab";
    ASSERT_NE(first, second);
    ASSERT_EQ(TextChecksum(first.c_str()), TextChecksum(second.c_str()));
    auto readBack = [&](int x, int y) {
        std::string text;
        for (size_t i = 0; i < first.size(); ++i) {
            const int cell = x + 1 + 6 * int(i);
            const bool left = Pixel(cell, y + 5) == kWhite, right = Pixel(cell + 5, y + 5) == kWhite;
            text += left == right ? '?' : left ? 'a' : 'b';
        }
        return text;
    };
    Begin();
    font->DrawText(10, 10, first.c_str(), kWhite, 0, 12, 0, 0, 0);
    font->DrawText(10, 40, second.c_str(), kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 2u);
    EXPECT_EQ(readBack(10, 10), first);
    EXPECT_EQ(readBack(10, 40), second);
    End();
}

TEST_F(FontDrawTest, ScreenshotsCarryTheVersionStampAtTwoTwo) {
    folder.SetAscii(12, 'V', Block(12, 6));
    folder.Write(temp);
    font = std::make_unique<CFontD3D>(graphic.get());
    Begin();
    End();
    EXPECT_EQ(Count(0, 0, 20, 20, kWhite), 0);
    graphic->SetStampDrawer([&](const char* text) { CEngineInstance::DrawScreenshotStamp(*font, text); });
    graphic->SaveScreenshot((temp.path() + "/shot.jpg").c_str(), nullptr);
    graphic->WaitScreenshot();
    graphic->SetStampDrawer(nullptr);
    EXPECT_EQ(graphic->GetLastScreenshotOutcome(), eScreenshotOutcome::Written);
    // "V1.0 - Build0001": only the V has ink, white inside its black outline.
    EXPECT_GE(Count(2, 2, 12, 16, kWhite), 6 * 10);
    EXPECT_GT(Count(0, 0, 14, 18, 0xFF000000), 0);
}

TEST_F(FontDrawTest, AFailedPictureIsNotCachedAndIsTriedAgain) {
    Begin();
    const std::string tooWide(854, 'H');  // 5,125 pixels at size 12
    font->DrawText(0, 0, tooWide.c_str(), kWhite, 0, 12, 0, 0, 0);
    EXPECT_EQ(font->Cache().Count(), 0u);
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

TEST_F(FontDrawTest, ClippedTransformedAndSlicedText) {
    Begin();
    // "HH" at 16: columns 1..16 of the picture; only screen columns 24..27 show.
    font->DrawTextClipped(20, 10, 24, 28, "HH", kWhite, 0, 16, 0, 0, 0);
    EXPECT_EQ(ChangedPixels(0, 0, kWidth, 40), 4 * 15);
    EXPECT_EQ(Count(24, 11, 28, 26, kWhite), 4 * 15);
    // Twice as wide and high (the slot ends the picture's row at y).
    font->DrawTextTransformed(20, 60, "H", kWhite, 0, 12, 0, 2.0f, 2.0f, 0.0f, 0, 0);
    EXPECT_EQ(Count(15, 28, 60, 70, kWhite), 12 * 24);
    // A slice of 5 drops the top rows: h = (12 - 16) / 2 = -2, top = 3.
    font->DrawTextSlice(20, 120, "H", kWhite, 5, 0, 12, 0, 0, 0);
    EXPECT_EQ(Count(0, 110, kWidth, 150, kWhite), 6 * 9);
    EXPECT_EQ(Pixel(21, 123), kWhite);
    EXPECT_EQ(Pixel(21, 122), kBackground);
    // Sizes below 1 are refused by every draw.
    font->DrawTextTransformed(20, 160, "H", kWhite, 0, -2, 0, 1.0f, 1.0f, 0.0f, 0, 0);
    font->DrawTextSlice(20, 160, "H", kWhite, 0, 0, -4, 0, 0, 0);
    font->DrawTextSlice(20, 160, "H", kWhite, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ChangedPixels(0, 150, kWidth, kHeight), 0);
    End();
}

// Positions and clip edges at the ends of the int range: every sum is taken
// in 64 bits and clamped, so the text is clipped, never wrapped around (and
// the sanitizer build sees no overflow).
TEST_F(FontDrawTest, ExtremePositionsAndClipEdgesAreClippedNotWrapped) {
    Begin();
    struct Case {
        int x, y, clipLeft, clipRight;
        int shown;  // white pixels of "HH" at 16 (15 rows each column)
    } const cases[] = {
        {-50, 10, 0, INT_MAX, 0},          // wholly left of the view
        {-5, 10, INT_MIN, INT_MAX, 12 * 15},  // columns 1..16 land at -4..11
        {INT_MAX, 10, INT_MIN, INT_MAX, 0},
        {INT_MIN, 10, INT_MIN, INT_MAX, 0},
        {20, INT_MAX, INT_MIN, INT_MAX, 0},
        {20, INT_MIN, INT_MIN, INT_MAX, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        graphic->Clear(kBackground);
        font->DrawTextClipped(c.x, c.y, c.clipLeft, c.clipRight, "HH", kWhite, 0, 16, 0x10, 0, 0);
        EXPECT_EQ(Count(0, 0, kWidth, kHeight, kWhite), c.shown) << c.x << " " << c.y << " " << c.clipRight;
    }
    graphic->Clear(kBackground);
    for (int v : {INT_MAX, INT_MIN}) {
        font->DrawText(v, v, "H", kWhite, 0, 12, 0x18, 0, 0);
        font->DrawTextTransformed(v, v, "H", kWhite, 0, 12, 0x18, 2.0f, 2.0f, 0.0f, 0, 0);
        font->DrawTextSlice(v, v, "H", kWhite, 5, 0, 12, 0x18, 0, 0);
    }
    EXPECT_EQ(ChangedPixels(), 0);
    End();
}

TEST_F(FontDrawTest, TextBoxFitsScrollsAndRefusesEndlessLayouts) {
    Begin();
    // Fits: lines drawn with DrawText, result 0.
    EXPECT_EQ(font->DrawTextBox(10, 10, "HHH\r\nHi", kWhite, 100, 100, 0, 0, 4, 0, 12, 0, 0, 0), 0);
    EXPECT_EQ(Count(0, 0, kWidth, 30, kWhite), 3 * 6 * 12);
    EXPECT_EQ(Count(0, 30, kWidth, 50, kWhite), 7 * 12);
    EXPECT_EQ(font->DrawTextBox(10, 10, "\r\n\r\n", kWhite, 100, 100, 0, 0, 4, 0, 12, 0, 0, 0), 0);
    // Three lines of P = 20 in a box of 30 scrolled by 25.
    EXPECT_EQ(font->DrawTextBox(150, 100, "H\nH\nH", kWhite, 100, 30, 25, 10, 4, 0, 12, 0, 0, 0), 25);
    // A cycle of zero or less (gap -T, or below) and a pitch below 1 end at once.
    EXPECT_EQ(font->DrawTextBox(150, 100, "H\nH\nH", kWhite, 100, 30, 25, -60, 4, 0, 12, 0, 0, 0), 0);
    EXPECT_EQ(font->DrawTextBox(150, 100, "H\nH\nH", kWhite, 100, 30, 25, -70, 4, 0, 12, 0, 0, 0), 0);
    EXPECT_EQ(font->DrawTextBox(150, 100, "H\nH\nH", kWhite, 100, 10, 25, 0, -16, 0, 12, 0, 0, 0), 0);
    EXPECT_EQ(font->DrawTextBox(150, 100, "H\nH\nH", kWhite, 100, 10, 25, 0, 0, 0, -12, 0, 0, 0), 0);
    End();
}

TEST(FontBoxLinesTest, BreaksAtBoxWidthNewlinesAndWideCharacters) {
    struct Case {
        const char* text;
        int boxWidth;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcdef", 18, {"abc", "def"}},
        {"ab\r\ncd\n\nef\rg", 100, {"ab", "cd", "ef", "g"}},
        {"\xB0\xA1\xB0\xA1x", 24, {"\xB0\xA1\xB0\xA1", "x"}},
        {"abc", 3, {"a", "b", "c"}},  // narrower than a character: one each
        {"ab", -5, {"a", "b"}},
        {"a\x81", 100, {"a\x81"}},    // a lead before the terminator is one byte
    };
    for (const Case& c : cases) EXPECT_EQ(CFontD3D::BreakLines(c.text, c.boxWidth, 12), c.lines) << c.text;
}

TEST_F(FontDrawTest, AMissingTrueTypeKindFallsBackToSixteenPixelBitmaps) {
    // No TrueType face files exist in this client folder.
    if (GetFreeType()->FaceCount() != 0) GTEST_SKIP() << "faces loaded earlier in this process";
    Begin();
    font->DrawText(10, 10, "H", kWhite, 1, 24, 0, 0, 0);
    ASSERT_EQ(font->Cache().Count(), 1u);
    EXPECT_EQ(font->Cache().Head()->kind, 0);
    EXPECT_EQ(font->Cache().Head()->size, 16);
    EXPECT_EQ(Count(0, 0, kWidth, 40, kWhite), 8 * 15);
    End();
}

// A rasteriser whose TrueType calls throw, as a broken face would.
class ThrowingFreeType : public CFreeTypeInterface {
public:
    bool throwOnSize = true;
    int GetCurrentFace() override { return 0; }
    bool SelectFace(int) override { return true; }
    bool GetGlyphBitmap(sGlyphBitmap_t**, uint16_t) override { throw std::runtime_error("glyph"); }
    bool LoadFace(const char*) override { return true; }
    bool SetPixelSize(int, int*, int*, int*) override {
        if (throwOnSize) throw std::runtime_error("size");
        return true;
    }
};

TEST(FontFailureTest, AReportedFailureIsNotASuccess) {
    FakeHost host;
    SetHost(&host);
    CFontFiles files;
    ThrowingFreeType freeType;
    CTextRasterizer rasterizer(files, &freeType);
    EXPECT_FALSE(Render(rasterizer, Look(0, 20), "ab").ok);
    auto reports = host.Calls("ReportException");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args[0], "FontD3D");
    EXPECT_EQ(reports[0].args[1], "CFontD3D::GetTextTexFreeType");
    EXPECT_EQ(reports[0].args[2], "997");
    // A glyph that throws is reported and leaves a gap of the full size.
    host.ClearCalls();
    freeType.throwOnSize = false;
    const Picture p = Render(rasterizer, Look(0, 20), "ab");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.CountInk(), 0);
    reports = host.Calls("ReportException");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].args[1], "CFontD3D::GetWordPixel");
    EXPECT_EQ(reports[0].args[2], "548");
    SetHost(nullptr);
}

TEST(FontSingletonTest, TheRootHandsOutTheFontObject) {
    FakeHost host;
    TempDir dir;
    host.clientFolder = dir.path();
    CEngineInterface* root = CreateEngine(&host);
    ASSERT_NE(root, nullptr);
    CFontInterface* font = root->GetFontInterface();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(dynamic_cast<CFontD3D*>(font), nullptr);
    const std::string text = "ab\xF8\xA1";
    EXPECT_EQ(font->GetTextWidth(text.c_str(), nullptr, 16), 28);
    EXPECT_EQ(font->GetTextWidth(text.c_str(), text.c_str() + 2, 16), 16);
    EXPECT_GT(font->SetGlyphGamma(1.5f, 1.5f, 1.4f, 0), 0);
    DestroyEngine();
    EXPECT_EQ(GetEngine(), nullptr);
}

}  // namespace
