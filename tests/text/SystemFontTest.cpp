// System typefaces: the GBK code table, the typeface match with its pinned
// file, and system-typeface text pictures checked by their properties.
#include <gtest/gtest.h>

#include "TextPicture.h"
#include "platform/gdi/GbkCodeTable.h"
#include "platform/gdi/SystemFont.h"
#include "platform/gdi/TypefaceMatch.h"
#include "text/FontFiles.h"

namespace {

const char* const kFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

TEST(GbkCodeTableTest, CodePageCellsUserDefinedAreasAndInvalidPairs) {
    struct Case {
        uint8_t lead, trail;
        uint16_t code;
    };
    const Case cases[] = {
        {0xB0, 0xA1, 0x554A},  // the first level-1 hanzi
        {0xA1, 0xA1, 0x3000},  // ideographic space
        {0x81, 0x40, 0x4E02},  // the first GBK cell
        {0x81, 0x5C, 0x4E57},  // a trail byte equal to a backslash
        {0xAA, 0xA1, 0xE000},  // user-defined areas, from GB18030
        {0xF8, 0xA1, 0xE234},
        {0xFE, 0xFE, 0xE4C5},
        {0xA1, 0x40, 0xE4C6},
        {0x81, 0x7F, 0},       // 0x7F is no trail byte
        {0x80, 0x41, 0},
        {0x81, 0x3F, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::GbkCharToUtf16(c.lead, c.trail), c.code) << std::hex << int(c.lead) << int(c.trail);
    EXPECT_EQ(platform::GbkByteToUtf16('A'), 'A');
    EXPECT_EQ(platform::GbkByteToUtf16(0x80), 0x20AC);
    EXPECT_EQ(platform::GbkByteToUtf16(0xFF), 0);
}

TEST(GbkCodeTableTest, TheLocaleDoesNotMatter) {
    const char* before = setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    setlocale(LC_ALL, "C");
    EXPECT_EQ(platform::GbkCharToUtf16(0xD6, 0xD0), 0x4E2D);
    setlocale(LC_ALL, saved.c_str());
}

TEST(TypefaceMatchTest, APinnedFileOverridesEveryName) {
    platform::sTypeface_t face;
    platform::SetPinnedFontFile("/some/pinned.ttf", 2);
    ASSERT_TRUE(platform::FindTypeface("\xBA\xDA\xCC\xE5", 400, false, &face));
    EXPECT_EQ(face.path, "/some/pinned.ttf");
    EXPECT_EQ(face.index, 2);
    platform::SetPinnedFontFile("");
    // Without a pin, fontconfig finds an installed face for a Chinese name.
    ASSERT_TRUE(platform::FindTypeface("\xBA\xDA\xCC\xE5", 400, false, &face));
    EXPECT_FALSE(face.path.empty());
}

TEST(SystemFontTest, MeasuresAndDrawsWithThePinnedFace) {
    platform::SetPinnedFontFile(kFace);
    auto font = platform::CSystemFont::Create({"\xBA\xDA\xCC\xE5", 16, 400, false});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FilePath(), kFace);
    const std::string text = "\xD6\xD0\xCE\xC4";
    const int width = font->MeasureText(text.c_str(), text.size());
    EXPECT_GE(width, 28);
    EXPECT_LE(width, 36);
    std::vector<uint8_t> coverage(size_t(width) * 16, 0);
    font->DrawText(text.c_str(), text.size(), coverage.data(), width, 16);
    EXPECT_GT(std::count_if(coverage.begin(), coverage.end(), [](uint8_t c) { return c != 0; }), 40);
    auto bold = platform::CSystemFont::Create({"\xBA\xDA\xCC\xE5", 16, 700, false});
    ASSERT_NE(bold, nullptr);
    EXPECT_GT(bold->MeasureText(text.c_str(), text.size()), width);
    EXPECT_EQ(platform::CSystemFont::Create({"x", 0, 400, false}), nullptr);
    platform::SetPinnedFontFile("");
}

class SystemTextTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPinnedFontFile(kFace); }
    void TearDown() override { platform::SetPinnedFontFile(""); }
    Picture Draw(const std::string& text, int kind, int size, uint32_t flags = 0, uint32_t background = 0,
                 uint32_t outline = 0) {
        return Render(rasterizer, Look(kind, size, kText, flags, background, outline), text);
    }
    static constexpr uint32_t kText = 0xFFFFFF00;
    CFontFiles files;
    CTextRasterizer rasterizer{files, nullptr};
};

TEST_F(SystemTextTest, EvenWidthTwoBorderColumnsAndInk) {
    for (int kind : {4, 9, 18}) {
        const Picture p = Draw("\xD6\xD0\xCE\xC4 ab", kind, 16);
        ASSERT_TRUE(p.ok) << kind;
        EXPECT_EQ(p.height, 16);
        EXPECT_EQ((p.width - 2) % 2, 0);
        EXPECT_GT(p.CountEqual(kText), 40);
        for (int y = 0; y < p.height; ++y) {
            EXPECT_EQ(p.At(0, y), 0u);
            EXPECT_EQ(p.At(p.width - 1, y), 0u);
        }
        // Every pixel is text or background: ink is any non-black pixel.
        EXPECT_EQ(p.CountEqual(kText) + p.CountEqual(0), p.width * p.height);
    }
}

TEST_F(SystemTextTest, WidthIsCutAtTenTwentyFourAndBackgroundFillsBorders) {
    const Picture wide = Draw(std::string(400, 'W'), 4, 16);
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(wide.width, 1026);
    const uint32_t blue = 0xFF0000FF;
    const Picture p = Draw("ab", 5, 14, 0, blue);
    EXPECT_EQ(p.At(0, 0), blue);
    EXPECT_EQ(p.At(p.width - 1, 5), blue);
    EXPECT_EQ(p.CountEqual(kText) + p.CountEqual(blue), p.width * p.height);
}

TEST_F(SystemTextTest, OutlineAppliesEvenInTheTextColourWithoutFlooding) {
    const uint32_t red = 0xFFFF0000;
    const Picture plain = Draw("\xD6\xD0", 6, 16);
    const Picture ringed = Draw("\xD6\xD0", 6, 16, 0x04, 0, red);
    EXPECT_GT(ringed.CountEqual(red), 10);
    EXPECT_EQ(ringed.CountEqual(kText), plain.CountEqual(kText));
    // Outline in the text colour: a one-pixel ring grows the ink, but the
    // new pixels do not spread in turn.
    const Picture same = Draw("\xD6\xD0", 6, 16, 0x04, 0, kText);
    EXPECT_EQ(same.CountEqual(kText), plain.CountEqual(kText) + ringed.CountEqual(red));
    EXPECT_LT(same.CountEqual(kText), same.width * same.height);
    // Underline and bold do not apply to system-typeface pictures.
    EXPECT_EQ(Draw("\xD6\xD0", 6, 16, 0x03).pixels, plain.pixels);
}

}  // namespace
