// The TrueType rasteriser and its glyph cache, and TrueType text pictures
// checked by their properties (extent, ink, baseline, bold, outline), never
// by exact glyph pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include "FontFolder.h"
#include "TextPicture.h"
#include "testing/TempDir.h"
#include "text/FontFiles.h"
#include "text/FreeType.h"

namespace {

const char* const kFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A bitmap-only face: one strike 8 pixels wide and 16 high, glyph 'A' with
// every pixel at full ink in 'bits' bits per pixel.
std::string StrikeFont(int bits) {
    std::string rows;
    const std::string full(size_t(8 * bits / 4), 'F');
    for (int r = 0; r < 16; ++r) rows += full + "\n";
    return "STARTFONT 2.1\nFONT -test-strike-medium-r-normal--16-160-75-75-c-80-iso10646-1\nSIZE 16 75 75" +
           (bits > 1 ? " " + std::to_string(bits) : std::string()) +
           "\nFONTBOUNDINGBOX 8 16 0 -2\nSTARTPROPERTIES 3\nFONT_ASCENT 14\nFONT_DESCENT 2\nAVERAGE_WIDTH 80\n"
           "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -2\nBITMAP\n" +
           rows + "ENDCHAR\nENDFONT\n";
}

TEST(FreeTypeTest, FacesAreNumberedInLoadOrderAndSelectedInRange) {
    CFreeType ft;
    sGlyphBitmap_t* glyph = nullptr;
    EXPECT_FALSE(ft.GetGlyphBitmap(&glyph, 'A'));  // no face yet
    int a = 0, b = 0, c = 0;
    EXPECT_FALSE(ft.SetPixelSize(12, &a, &b, &c));
    EXPECT_FALSE(ft.LoadFace("/nonexistent/simsun.ttc"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ft.LoadFace(kFace));
    EXPECT_TRUE(ft.SelectFace(2));
    EXPECT_FALSE(ft.SelectFace(3));
    EXPECT_FALSE(ft.SelectFace(-1));
    EXPECT_EQ(ft.GetCurrentFace(), 2);
}

TEST(FreeTypeTest, SizeIsSetOnceAndSizesBelowOneAreRefused) {
    CFreeType ft;
    ASSERT_TRUE(ft.LoadFace(kFace));
    int w1 = -1, h1 = -1, b1 = -1, w2 = -2, h2 = -2, b2 = -2;
    ASSERT_TRUE(ft.SetPixelSize(20, &w1, &h1, &b1));
    ASSERT_TRUE(ft.SetPixelSize(20, &w2, &h2, &b2));
    EXPECT_EQ(ft.SizeRequests(), 1);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(b1, b2);
    EXPECT_GE(h1, 20);
    EXPECT_GT(b1, 0);  // whole pixels below the baseline
    int w = 7, h = 7, b = 7;
    EXPECT_FALSE(ft.SetPixelSize(0, &w, &h, &b));
    EXPECT_FALSE(ft.SetPixelSize(-3, &w, &h, &b));
    EXPECT_EQ(w, 7);  // outputs untouched on failure
}

TEST(FreeTypeTest, TheCacheKeepsThreeHundredAndEvictsTheThirtyLeastRecent) {
    CFreeType ft;
    ASSERT_TRUE(ft.LoadFace(kFace));
    ASSERT_TRUE(ft.SetPixelSize(12, nullptr, nullptr, nullptr));
    sGlyphBitmap_t* glyph = nullptr;
    for (uint16_t i = 0; i < 300; ++i) {
        ASSERT_TRUE(ft.GetGlyphBitmap(&glyph, uint16_t(0x4E00 + i)));
        if (i == 200) {
            ASSERT_TRUE(ft.GetGlyphBitmap(&glyph, 0x4E00 + 5));  // a hit refreshes glyph 5
        }
    }
    EXPECT_EQ(ft.CachedGlyphCount(), 300);
    ASSERT_TRUE(ft.GetGlyphBitmap(&glyph, 0x4E00 + 300));
    EXPECT_EQ(ft.CachedGlyphCount(), 271);
    EXPECT_TRUE(ft.IsCached(0x4E00 + 5, 12));
    for (uint16_t i = 0; i < 31; ++i)
        if (i != 5) {
            EXPECT_FALSE(ft.IsCached(uint16_t(0x4E00 + i), 12)) << i;
        }
    EXPECT_TRUE(ft.IsCached(0x4E00 + 31, 12));
    // The same code at another size is another entry.
    ASSERT_TRUE(ft.SetPixelSize(16, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ft.GetGlyphBitmap(&glyph, 0x4E00 + 300));
    EXPECT_TRUE(ft.IsCached(0x4E00 + 300, 12));
    EXPECT_TRUE(ft.IsCached(0x4E00 + 300, 16));
}

TEST(FreeTypeTest, BitmapOnlyFacesSelectTheirStrikeAndConvertDeepPixels) {
    TempDir dir;
    for (int bits : {1, 2, 4, 8}) {
        const std::string path = dir / ("strike" + std::to_string(bits) + ".bdf");
        dir.Write("strike" + std::to_string(bits) + ".bdf", StrikeFont(bits));
        CFreeType ft;
        ASSERT_TRUE(ft.LoadFace(path.c_str())) << bits;
        int w = 0, h = 0, b = 0;
        // Any size picks the one strike (clamped to the last).
        ASSERT_TRUE(ft.SetPixelSize(5, &w, &h, &b)) << bits;
        EXPECT_EQ(h, 16);
        sGlyphBitmap_t* glyph = nullptr;
        ASSERT_TRUE(ft.GetGlyphBitmap(&glyph, 'A')) << bits;
        EXPECT_EQ(glyph->width, 8);
        EXPECT_EQ(glyph->rows, 16);
        if (bits == 1) {
            EXPECT_EQ(glyph->oneBit, 1);
            EXPECT_EQ(glyph->pixels[0], 0xFF);
        } else {
            // Full ink at any depth is coverage 255 in one byte per pixel.
            EXPECT_EQ(glyph->oneBit, 0);
            for (int c = 0; c < 8; ++c) EXPECT_EQ(glyph->pixels[c], 255) << bits << " bits, column " << c;
        }
    }
}

class TrueTypeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ft.LoadFace(kFace));
        folder.SetFaces(std::vector<uint16_t>(144, 0xF0F0));
        folder.Write(dir);
        files.Load(dir.path());
    }
    Picture Draw(const std::string& text, int size, uint32_t colour = 0xFFFFFFFF, uint32_t flags = 0,
                 uint32_t background = 0, uint32_t outline = 0) {
        CTextRasterizer rasterizer(files, &ft);
        return Render(rasterizer, Look(0, size, colour, flags, background, outline), text);
    }
    static int RightmostInk(const Picture& p) {
        int right = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.At(x, y) >> 24) right = std::max(right, x);
        return right;
    }
    CFreeType ft;
    TempDir dir;
    FontFolder folder;
    CFontFiles files;
};

TEST_F(TrueTypeTextTest, ExtentInkAndBaseline) {
    const Picture p = Draw("Ab\xD6\xD0", 20);  // "Ab" and a Chinese character
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 10 + 10 + 20 + 2);
    int cell = 0, line = 0, below = 0;
    ASSERT_TRUE(ft.SetPixelSize(20, &cell, &line, &below));
    EXPECT_EQ(p.height, line + 1);
    EXPECT_EQ(p.baseline, below);
    EXPECT_GT(p.CountInk(), 60);
    // Ink in each character's part of the picture.
    for (auto [from, to] : {std::pair{1, 11}, std::pair{11, 21}, std::pair{21, 41}}) {
        int ink = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = from; x < to; ++x) ink += (p.At(x, y) >> 24) != 0;
        EXPECT_GT(ink, 5) << from;
    }
}

TEST_F(TrueTypeTextTest, BoldIsWiderAndOutlineSurroundsTheInk) {
    const Picture plain = Draw("\xD6\xD0\xCE\xC4", 24);
    const Picture bold = Draw("\xD6\xD0\xCE\xC4", 24, 0xFFFFFFFF, 0x02);
    EXPECT_GT(bold.CountInk(), plain.CountInk());
    EXPECT_GE(RightmostInk(bold), RightmostInk(plain));
    const uint32_t red = 0xFFFF0000;
    const Picture outlined = Draw("\xD6\xD0\xCE\xC4", 24, 0xFFFFFFFF, 0x04, 0, red);
    int outline = 0;
    for (int y = 0; y < outlined.height; ++y)
        for (int x = 0; x < outlined.width; ++x) {
            if (outlined.At(x, y) != red) continue;
            ++outline;
            // Every outline pixel touches an inked text pixel.
            bool touches = false;
            for (auto [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < outlined.width && ny < outlined.height &&
                    (outlined.At(nx, ny) >> 24) != 0 && (outlined.At(nx, ny) & 0xFFFFFF) == 0xFFFFFF)
                    touches = true;
            }
            EXPECT_TRUE(touches) << x << "," << y;
        }
    EXPECT_GT(outline, 20);
}

TEST_F(TrueTypeTextTest, BackgroundTakesPixelsBelowAlphaSeventy) {
    const uint32_t blue = 0xFF0000FF;
    const Picture p = Draw("W\xD6\xD0", 24, 0xFFFFFFFF, 0, blue);
    ASSERT_TRUE(p.ok);
    int background = 0;
    for (uint32_t px : p.pixels) {
        if (px == blue) {
            ++background;
            continue;
        }
        EXPECT_GE(px >> 24, 0x70u);
    }
    EXPECT_GT(background, p.width * p.height / 2);
}

TEST_F(TrueTypeTextTest, HalfTransparentColourKeepsItsGlyphEdges) {
    // Glyph alpha scales the colour's alpha: with 0x80 the edges get values
    // between 0 and 0x80, where a bitwise AND would leave only 0 and 0x80.
    const Picture p = Draw("\xD6\xD0", 24, 0x80FFFFFF);
    bool partial = false;
    for (uint32_t px : p.pixels) {
        EXPECT_LE(px >> 24, 0x80u);
        if ((px >> 24) != 0 && (px >> 24) != 0x80) partial = true;
    }
    EXPECT_TRUE(partial);
}

TEST_F(TrueTypeTextTest, FacesInLowPicturesStayInsideThePicture) {
    // At size 2 the picture is a few rows high while a face picture has 12;
    // 3,000 face codes make a picture whose twelfth row would lie far past
    // the shared buffer.
    std::string faces;
    for (int i = 0; i < 3000; ++i) faces += "\xF8\xA1";
    const Picture p = Draw(faces, 2);
    ASSERT_TRUE(p.ok);
    EXPECT_LT(p.height, 12);
    EXPECT_EQ(p.width, 3000 * 12 + 2);
    EXPECT_EQ(p.CountEqual(0xFF00F000u), 3000 * 12 * p.height);
}

}  // namespace
