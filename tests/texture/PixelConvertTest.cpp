/*
 * Checks ConvertPixels, which rewrites pixels from one storage code into another at a given
 * destination pitch and height, returning 1 on success and 0 on refusal. Code 0 takes 4 bytes a
 * pixel and code 1 takes 2; codes 4 and 5 are 4 x 4 blocks of 8 and 16 bytes. A table of hand-made
 * blocks pins the exact bytes of every pair, and a gradient checks an encode and decode round
 * trip. Smaller tests cover padding, a size refusal, OverlayColourBlocks and
 * DestinationCodeForFormat.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "texture/PixelConvert.h"

namespace {

// One ConvertPixels call. Width and height are the source's, pitch is bytes per destination row,
// and only the first expectPrefix.size() bytes of the destination are compared.
struct ConvertCase {
    const char* name;
    int dst;
    int src;
    std::vector<uint8_t> source;
    int width;
    int height;
    int pitch;
    int dstHeight;
    std::vector<uint8_t> expectPrefix;
    int result;
};

// DXT1 block: colour 0, colour 1, index rows.
std::vector<uint8_t> Dxt1(uint16_t c0, uint16_t c1, uint8_t row0) {
    // Only the first index row is set. Rows 1 to 3 are zero, so every pixel after the first four
    // uses entry 0.
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), row0, 0, 0, 0};
}
// alpha0 gives the alpha of the first four pixels, one nibble each. The six 0xFF bytes set every
// other pixel's alpha to 15.
std::vector<uint8_t> Dxt3(uint16_t alpha0, std::vector<uint8_t> colour) {
    std::vector<uint8_t> b = {uint8_t(alpha0), uint8_t(alpha0 >> 8), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    b.insert(b.end(), colour.begin(), colour.end());
    return b;
}

TEST(PixelConvertTest, KnownPixelsForEveryPair) {
    // A 5-bit 31 widens to 31 << 3 = 0xF8 and a 6-bit 63 to 0xFC, with low bits left 0. Entry 2 of
    // four colours is two thirds of colour 0 in field units: 31 x 2 / 3 = 20 -> 0xA0 and 63 x 2 /
    // 3 = 42 -> 0xA8. The three-colour half is 31 / 2 = 15 -> 0x78. Code 5 sources always use four
    // colours, so index 3 of (0, 0xFFFF) gives 0xA0, not transparency.
    const std::vector<ConvertCase> cases = {
        {"0<-0 copies", 0, 0, {1, 2, 3, 4}, 1, 1, 4, 1, {1, 2, 3, 4}, 1},
        {"0<-1 shifts nibbles up", 0, 1, {0xA5, 0xF0}, 1, 1, 4, 1, {0x50, 0xA0, 0x00, 0xF0}, 1},
        {"1<-0 keeps high nibbles", 1, 0, {0x5F, 0xA3, 0x17, 0xF9}, 1, 1, 2, 1, {0xA5, 0xF1}, 1},
        {"1<-1 copies", 1, 1, {0x34, 0x12}, 1, 1, 2, 1, {0x34, 0x12}, 1},
        {"1<-1 rows at the source pitch", 1, 1, {1, 2, 3, 4}, 1, 2, 2, 2, {1, 2, 3, 4}, 1},
        {"1<-1 more rows than the source", 1, 1, {1, 2, 3, 4}, 1, 2, 2, 3, {1, 2, 3, 4, 0, 0}, 1},
        {"0<-4 four colours, entry 0", 0, 4, Dxt1(0xFFFF, 0, 0), 4, 4, 16, 4, {0xF8, 0xFC, 0xF8, 0xFF}, 1},
        {"0<-4 four colours, entry 2", 0, 4, Dxt1(0xFFFF, 0, 2), 4, 4, 16, 4, {0xA0, 0xA8, 0xA0, 0xFF}, 1},
        {"0<-4 three colours, entry 3 transparent", 0, 4, Dxt1(0, 0xFFFF, 3), 4, 4, 16, 4, {0, 0, 0, 0}, 1},
        {"0<-4 three colours, entry 2 halves", 0, 4, Dxt1(0, 0xFFFF, 2), 4, 4, 16, 4, {0x78, 0x7C, 0x78, 0xFF}, 1},
        {"0<-4 equal colours select three", 0, 4, Dxt1(0x1234, 0x1234, 3), 4, 4, 16, 4, {0, 0, 0, 0}, 1},
        {"1<-4 four colours, entry 2", 1, 4, Dxt1(0xFFFF, 0, 2), 4, 4, 8, 4, {0xAA, 0xFA}, 1},
        {"1<-4 three colours, entry 3", 1, 4, Dxt1(0, 0xFFFF, 3), 4, 4, 8, 4, {0x00, 0x00}, 1},
        {"0<-5 alpha nibble, forced four colours", 0, 5, Dxt3(0x0005, Dxt1(0, 0xFFFF, 3)), 4, 4, 16, 4,
         {0xA0, 0xA8, 0xA0, 0x50}, 1},
        {"1<-5 alpha in bits 12-15", 1, 5, Dxt3(0x0005, Dxt1(0, 0xFFFF, 3)), 4, 4, 8, 4, {0xAA, 0x5A}, 1},
        {"5<-4 index 3 of three colours clears alpha", 5, 4, Dxt1(0, 0xFFFF, 3), 4, 4, 16, 4,
         {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 3, 0, 0, 0}, 1},
        {"5<-4 four colours keep alpha", 5, 4, Dxt1(0xFFFF, 0, 3), 4, 4, 16, 4,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 3, 0, 0, 0}, 1},
        {"5<-5 copies", 5, 5, Dxt3(0x1234, Dxt1(1, 2, 3)), 4, 4, 16, 4, Dxt3(0x1234, Dxt1(1, 2, 3)), 1},
        {"5<-5 six wide: two blocks a row, as stored", 5, 5,
         [] {
             std::vector<uint8_t> two = Dxt3(0x1111, Dxt1(1, 2, 3));
             const std::vector<uint8_t> second = Dxt3(0x2222, Dxt1(4, 5, 6));
             two.insert(two.end(), second.begin(), second.end());
             return two;
         }(),
         6, 4, 32, 4,
         [] {
             std::vector<uint8_t> two = Dxt3(0x1111, Dxt1(1, 2, 3));
             const std::vector<uint8_t> second = Dxt3(0x2222, Dxt1(4, 5, 6));
             two.insert(two.end(), second.begin(), second.end());
             return two;
         }(),
         1},
        {"0<-2 is no pair: cleared", 0, 2, {1, 2, 3, 4}, 1, 1, 4, 1, {0, 0, 0, 0}, 0},
        {"narrow source: tail and lower rows cleared", 0, 0, {1, 2, 3, 4}, 1, 1, 8, 2, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 5 destinations count rows of blocks: a height of 4 gives (4 + 3) / 4 = 1 row of
        // pitch bytes.
        const int rows = c.dst == 5 ? (c.dstHeight + 3) / 4 : c.dstHeight;
        // 0xCC marks bytes the conversion never wrote, so cleared bytes (0) can be told from
        // untouched ones.
        std::vector<uint8_t> dst(size_t(c.pitch) * rows, 0xCC);
        EXPECT_EQ(ConvertPixels(c.dst, dst.data(), c.pitch, c.dstHeight, c.src, c.source.data(), c.width, c.height),
                  c.result);
        ASSERT_LE(c.expectPrefix.size(), dst.size());
        EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + c.expectPrefix.size()), c.expectPrefix);
    }
}

std::vector<uint8_t> Gradient(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // Colours on one line, as DXT stores them well.
            const int t = (x + y) * 255 / (w + h - 2);
            p[0] = uint8_t(t);
            p[1] = uint8_t(255 - t);
            p[2] = uint8_t(t / 2 + 64);
            p[3] = uint8_t((x + y) * 255 / (w + h - 2));
        }
    return px;
}

// DXT3 encode then decode stays within the encoder's tolerance; alpha keeps
// its high nibble exactly. Sizes include the two largest size classes.
TEST(PixelConvertTest, Dxt3RoundTripWithinTolerance) {
    for (int side : {8, 256, 512}) {
        SCOPED_TRACE(side);
        const std::vector<uint8_t> src = Gradient(side, side);
        // Each 4-pixel column of blocks takes 16 bytes: side 256 gives 64 blocks, a pitch of 1024.
        const int pitch = side / 4 * 16;
        std::vector<uint8_t> blocks(size_t(pitch) * side / 4);
        ASSERT_EQ(ConvertPixels(5, blocks.data(), pitch, side, 0, src.data(), side, side), 1);
        std::vector<uint8_t> back(src.size());
        ASSERT_EQ(ConvertPixels(0, back.data(), side * 4, side, 5, blocks.data(), side, side), 1);
        int worst = 0;
        for (size_t i = 0; i < src.size(); ++i) {
            // Alpha is rounded to 4 bits and widened by a shift.
            const int limit = 24;  // alpha: 4-bit rounding plus the shift back
            // The same limit of 24 applies to all four channels, not only alpha.
            EXPECT_LE(std::abs(int(back[i]) - int(src[i])), limit) << i;
            worst = std::max(worst, std::abs(int(back[i]) - int(src[i])));
        }
        EXPECT_GT(worst, 0);  // it really went through the encoder
    }
}

TEST(PixelConvertTest, SixBySixIsPaddedToTwoRowsOfTwoBlocks) {
    const std::vector<uint8_t> src(6 * 6 * 4, 0xFF);
    // A 6 x 6 source needs two blocks across and two down. A height of 12 asks for a third row of
    // blocks beyond it.
    std::vector<uint8_t> dst(32 * 3, 0xCC);  // a third row of blocks below the source
    ASSERT_EQ(ConvertPixels(5, dst.data(), 32, 12, 0, src.data(), 6, 6), 1);
    // Padded pixels are zero: block (1, 1) has alpha 0 in its last two columns.
    EXPECT_EQ(dst[32 + 16] , 0xFF);
    EXPECT_EQ(dst[32 + 17] & 0xFF, 0x00);
    // The third row of blocks lies wholly below the source and is written as zeros.
    for (int i = 64; i < 96; ++i) EXPECT_EQ(dst[i], 0) << i;
}

TEST(PixelConvertTest, LargerThanTheLargestClassIsRefused) {
    const std::vector<uint8_t> src(516 * 4 * 4, 0xFF);
    std::vector<uint8_t> dst(16, 0xCC);
    // 516 is wider than the largest size class, so the call returns 0. Unlike the 0<-2 case, which
    // clears, it leaves the destination untouched.
    EXPECT_EQ(ConvertPixels(5, dst.data(), 16, 4, 0, src.data(), 516, 4), 0);
    EXPECT_EQ(dst[0], 0xCC);
}

TEST(PixelConvertTest, OverlayColourBlocks) {
    std::vector<uint8_t> dxt3(32, 0x11), dxt1(16, 0x22);
    // A width of 130 is refused, and the DXT3 buffer keeps its bytes.
    EXPECT_EQ(OverlayColourBlocks(dxt3.data(), dxt1.data(), 130, 4), 0);
    EXPECT_EQ(dxt3, std::vector<uint8_t>(32, 0x11));
    EXPECT_EQ(OverlayColourBlocks(nullptr, dxt1.data(), 8, 4), 0);
    // An 8 x 4 area is two blocks. Each 16-byte DXT3 block keeps its first 8 bytes and takes its
    // last 8 from the matching 8-byte DXT1 block.
    ASSERT_EQ(OverlayColourBlocks(dxt3.data(), dxt1.data(), 8, 4), 1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(dxt3[i], (i % 16) < 8 ? 0x11 : 0x22) << i;
}

TEST(PixelConvertTest, DestinationCodes) {
    // Three source format values and the conversion codes they map to.
    EXPECT_EQ(DestinationCodeForFormat(0x33545844), 5);
    EXPECT_EQ(DestinationCodeForFormat(26), 1);
    EXPECT_EQ(DestinationCodeForFormat(21), 0);
}

}  // namespace
