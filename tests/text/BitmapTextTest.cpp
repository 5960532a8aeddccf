// Bitmap font files and the bitmap rasteriser: exact pixels from small font
// files written by the test, the GBK walk, missing and wrong-sized files.
#include <gtest/gtest.h>

#include "FontFolder.h"
#include "TextPicture.h"
#include "testing/TempDir.h"
#include "text/FontFiles.h"
#include "text/GbkText.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// 'H' and 'i' at size 12 fill their cells' top and bottom rows so the
// placement of every row shows.
const std::vector<std::string> kH12 = {"#....#", "#....#", "#....#", "######", "#....#", "#....#",
                                       "#....#", "#....#", "#....#", "#....#", "#....#", "#....#"};
const std::vector<std::string> kBar = {"#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#"};

std::vector<std::string> Block(int rows, int columns) { return std::vector<std::string>(rows, std::string(columns, '#')); }

class BitmapTextTest : public ::testing::Test {
protected:
    Picture Draw(int size, const std::string& text, uint32_t flags = 0, uint32_t background = 0, uint32_t outline = 0) {
        files.Load(dir.path());
        CTextRasterizer rasterizer(files, nullptr);
        return Render(rasterizer, Look(0, size, kWhite, flags, background, outline), text);
    }
    TempDir dir;
    FontFolder folder;
    CFontFiles files;
};

TEST_F(BitmapTextTest, TwelvePixelAsciiStartsAtRowZeroAndChineseAtRowOne) {
    folder.SetAscii(12, 'H', kH12);
    folder.SetAscii(12, 'i', kBar);
    folder.SetGbk(12, 0xB0, 0xA1, Block(12, 12));
    folder.Write(dir);
    const Picture p = Draw(12, "Hi\xB0\xA1");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 6 + 6 + 12 + 1);
    EXPECT_EQ(p.height, 13);
    // H at pen 1, rows 0..11; i at pen 7; the Chinese block at pen 13, rows 1..11
    // (its last glyph row is not drawn); row 12 stays free.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(p.At(1 + c, r) == kWhite, kH12[r][c] == '#') << r << "," << c;
    for (int r = 0; r < 12; ++r) EXPECT_EQ(p.At(7, r), kWhite);
    EXPECT_EQ(p.At(13, 0), 0u);
    for (int r = 1; r <= 11; ++r)
        for (int c = 0; c < 12; ++c) EXPECT_EQ(p.At(13 + c, r), kWhite);
    for (int x = 0; x < p.width; ++x) EXPECT_EQ(p.At(x, 12), 0u);
    EXPECT_EQ(p.CountEqual(kWhite), 28 + 12 + 11 * 12);
}

TEST_F(BitmapTextTest, FourteenAndSixteenDrawSizeMinusOneRowsFromRowOne) {
    for (int size : {14, 16}) {
        FontFolder f;
        f.SetAscii(size, 'A', Block(size, size / 2));
        f.SetGbk(size, 0x81, 0x40, Block(size, size));
        f.Write(dir);
        const Picture p = Draw(size, "A\x81\x40");
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.width, size / 2 + size + 1);
        EXPECT_EQ(p.height, size + 1);
        EXPECT_EQ(p.CountEqual(kWhite), (size - 1) * (size / 2 + size)) << size;
        EXPECT_EQ(p.At(1, 0), 0u);
        EXPECT_EQ(p.At(1, 1), kWhite);
        EXPECT_EQ(p.At(1, size - 1), kWhite);
        EXPECT_EQ(p.At(1, size), 0u);
        EXPECT_EQ(p.At(1 + size / 2 + size - 1, 1), kWhite);
    }
}

TEST_F(BitmapTextTest, FaceCodesDrawPicturesAndAdvanceTwelve) {
    // Two pictures: 0 has one red pixel at (2, 3) and one with alpha nibble 0;
    // 1 is all opaque blue.
    std::vector<uint16_t> faces(2 * 144, 0);
    faces[3 * 12 + 2] = 0x1F00;   // alpha 1, red F
    faces[5 * 12 + 5] = 0x0FFF;   // alpha 0: transparent
    for (int i = 0; i < 144; ++i) faces[144 + i] = 0xF00A;
    folder.SetFaces(faces);
    folder.SetAscii(14, 'x', Block(14, 7));
    folder.Write(dir);
    const Picture p = Draw(14, "\xF8\xA1x");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 12 + 7 + 1);
    EXPECT_EQ(p.At(1 + 2, 3), 0xFFF00000u);
    EXPECT_EQ(p.At(1 + 5, 5), 0u);
    // The next character sits at pen 13, not 15.
    EXPECT_EQ(p.At(13, 1), kWhite);
    EXPECT_EQ(p.At(12, 1), 0u);
    // Face 93 and anything past the count draw the last picture.
    const Picture last = Draw(12, "\xF8\xFE");
    EXPECT_EQ(last.At(1, 0), 0xFF0000A0u);
    EXPECT_EQ(last.CountEqual(0xFF0000A0u), 12 * 12);
}

TEST_F(BitmapTextTest, GbkWalkEdgeCases) {
    // Each case: bytes, size-16 width, number of glyph slots drawn by GBK rule.
    struct Case {
        const char* name;
        std::string bytes;
        int width;
    };
    const Case cases[] = {
        {"trail 0x5C is a double-byte character", "\x81\x5C", 16},
        {"trail 0x7F still pairs", "\x81\x7F", 16},
        {"face code lowest", "\xF8\xA1", 12},
        {"face code highest", "\xF8\xFE", 12},
        {"0xF8 0xA0 is an ordinary character", "\xF8\xA0", 16},
        {"lead before the terminator is one byte", "a\x81", 16},
        {"0x80 and any byte are singles", "\x80\x41", 16},
        {"0xFF is a single", "\xFF", 8},
        {"trail below 0x40 does not pair", "\x81\x3F", 16},
        {"control bytes are spaces", "\x01\x7F", 16},
    };
    for (const Case& c : cases) EXPECT_EQ(GbkTextWidth(c.bytes.c_str(), nullptr, 16), c.width) << c.name;
    EXPECT_EQ(ClassifyGbk(0xF8, 0xA0), eGbkClass::Double);
    EXPECT_EQ(GbkGlyphIndex(0xF8, 0xA0), 22825);
    EXPECT_EQ(GbkGlyphIndex(0x81, 0x40), 0);
    EXPECT_EQ(GbkGlyphIndex(0xFE, 0xFE), 24065);
    const std::string faceText = "ab\xF8\xA1";
    EXPECT_EQ(GbkTextWidth(faceText.c_str(), nullptr, 16), 28);
    EXPECT_EQ(GbkTextWidth(faceText.c_str(), faceText.c_str() + 2, 16), 16);
}

TEST_F(BitmapTextTest, LastGbkSlotAndSpacesDrawFromTheirSlots) {
    folder.SetGbk(16, 0xFE, 0xFE, Block(16, 16));
    folder.SetAscii(16, ' ', Block(16, 8));  // a visible space shows where bytes become spaces
    folder.Write(dir);
    const Picture p = Draw(16, "\xFE\xFE\x80\xFF");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 16 + 8 + 8 + 1);
    EXPECT_EQ(p.CountEqual(kWhite), 15 * (16 + 8 + 8));
}

TEST_F(BitmapTextTest, MissingAndShortFilesLeaveBlankGlyphsButKeepTheLayout) {
    folder.SetAscii(12, 'H', kH12);
    folder.SetGbk(12, 0xB0, 0xA1, Block(12, 12));
    folder.SetGbk(16, 0xFE, 0xFE, Block(16, 16));
    folder.Write(dir, {"asc.fnt"});
    Picture p = Draw(12, "H\xB0\xA1");
    EXPECT_EQ(p.width, 6 + 12 + 1);
    EXPECT_EQ(p.CountEqual(kWhite), 11 * 12);  // only the Chinese character
    // A glyph file cut short: the last glyph is blank, earlier ones stay.
    TempDir shortDir;
    folder.Write(shortDir, {}, 32);
    CFontFiles cut;
    cut.Load(shortDir.path());
    EXPECT_FALSE(cut.GbkInk(16, 24065, 0, 0));
    EXPECT_TRUE(cut.GbkInk(12, GbkGlyphIndex(0xB0, 0xA1), 0, 0));
    // A longer file is read up to its size only.
    TempDir longDir;
    folder.Write(longDir);
    longDir.Write("font/asc.fnt", std::string(kAsc12FileSize + 100, '\xFF'));
    CFontFiles longer;
    longer.Load(longDir.path());
    EXPECT_TRUE(longer.AsciiInk(12, 95, 11, 5));
}

TEST_F(BitmapTextTest, FaceFileCountsZeroAndAboveOneHundredGiveNoFaces) {
    struct Case {
        int count;
        size_t pictures;
        int loaded;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{101, 101, 0}, Case{100, 100, 100}, Case{3, 1, 3}}) {
        TempDir d;
        FontFolder f;
        f.SetFaces(std::vector<uint16_t>(c.pictures * 144, 0xF111));
        f.SetFaceCountField(c.count);
        f.Write(d);
        CFontFiles loaded;
        loaded.Load(d.path());
        EXPECT_EQ(loaded.FaceCount(), c.loaded) << c.count;
        if (c.loaded == 3) {
            // Pictures the short file lacks are transparent.
            EXPECT_EQ(loaded.FacePicture(2)[0], 0);
            EXPECT_EQ(loaded.FacePicture(0)[0], 0xF111);
        }
    }
    // With no faces (a count of 0), a face code draws nothing and advances 12.
    TempDir d;
    FontFolder f;
    f.SetFaceCountField(0);
    f.Write(d);
    CFontFiles none;
    none.Load(d.path());
    EXPECT_EQ(none.FacePicture(5), nullptr);
    CTextRasterizer rasterizer(none, nullptr);
    const Picture p = Render(rasterizer, Look(0, 12), "\xF8\xA1");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 13);
    EXPECT_EQ(p.CountInk(), 0);
}

TEST_F(BitmapTextTest, UnderlineBoldOutlineAndBackground) {
    folder.SetAscii(12, 'i', kBar);
    folder.Write(dir);
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    Picture p = Draw(12, "i", 0x01);
    for (int x = 0; x < p.width; ++x) EXPECT_EQ(p.At(x, 12), kWhite);
    p = Draw(12, "i", 0x02);
    EXPECT_EQ(p.CountEqual(kWhite), 24);  // the bar smeared one pixel right
    EXPECT_EQ(p.At(2, 5), kWhite);
    p = Draw(12, "i", 0x04, 0, red);
    // Left and right of every row, plus one above nothing (row 0 has no row
    // above) and one below the bar.
    EXPECT_EQ(p.CountEqual(red), 12 * 2 + 1);
    EXPECT_EQ(p.At(0, 4), red);
    EXPECT_EQ(p.At(2, 4), red);
    EXPECT_EQ(p.At(1, 12), red);
    // Outline colour equal to the text colour does nothing.
    p = Draw(12, "i", 0x04, 0, kWhite);
    EXPECT_EQ(p.CountEqual(kWhite), 12);
    p = Draw(12, "i", 0, blue);
    EXPECT_EQ(p.CountEqual(blue), p.width * p.height - 12);
}

TEST_F(BitmapTextTest, OutlineMatchingTheTextColourBarAlphaDoesNotFlood) {
    folder.SetAscii(12, 'i', kBar);
    folder.Write(dir);
    // Equal to the text colour once both alphas count as 0xFF, yet a
    // different value: new outline pixels must not spread further.
    const Picture p = Draw(12, "i", 0x04, 0, 0x80FFFFFF);
    EXPECT_EQ(p.CountEqual(0x80FFFFFFu), 12 * 2 + 1);
    EXPECT_EQ(p.CountInk(), 12 + 25);
}

TEST_F(BitmapTextTest, BoldWorksOnPicturesWiderThanTwoThousandPixels) {
    folder.SetAscii(12, 'i', kBar);
    folder.Write(dir);
    // 800 characters of 6 pixels: a picture 4,801 wide; the last bar (at
    // pen 4795) is smeared to column 4796 too.
    const Picture p = Draw(12, std::string(800, 'i'), 0x02);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 4801);
    EXPECT_EQ(p.At(4796, 3), kWhite);
    EXPECT_EQ(p.CountEqual(kWhite), 800 * 24);
}

TEST_F(BitmapTextTest, TooWideAndUnknownRequestsFail) {
    folder.Write(dir);
    files.Load(dir.path());
    CTextRasterizer rasterizer(files, nullptr);
    // W x 256 > 1,310,736 from W = 5,121.
    EXPECT_TRUE(Render(rasterizer, Look(0, 12), std::string(853, 'a')).ok);  // W = 5,119
    EXPECT_FALSE(Render(rasterizer, Look(0, 12), std::string(854, 'a')).ok);
    EXPECT_FALSE(Render(rasterizer, Look(3, 12), "a").ok);
    EXPECT_FALSE(Render(rasterizer, Look(19, 12), "a").ok);
    EXPECT_FALSE(Render(rasterizer, Look(0, 0), "a").ok);
    EXPECT_FALSE(Render(rasterizer, Look(0, -12), "a").ok);
}

}  // namespace
