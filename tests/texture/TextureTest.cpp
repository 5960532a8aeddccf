/*
 * Tests CTextureD3D as a whole: how a picture size is cut into block sizes, what the getters
 * answer before any frame exists, frame selection and tick-driven animation, building frames from
 * 32-bit pixels, and hit testing by pixel alpha. Frames are built with CreateFromArgb or
 * CreateFromPixels and then read back through GetFrame or GetCurrentFrame and their blocks. Tests
 * that build blocks end with ReleaseBlocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testing/TextureSupport.h"
#include "texture/PoolConfig.h"
#include "texture/TexBlock.h"

namespace {

// In each case the pieces add up to the size: 300 = 256 + 44 and 200 = 64 + 64 + 64 + 8, while 250
// splits into 128 + 122 on both axes.
TEST(TextureTest, SplitIntoBlocks) {
    CTextureD3D texture;
    std::vector<int> columns, rows;
    texture.SplitIntoBlocks(300, 200, columns, rows);
    EXPECT_EQ(columns, (std::vector<int>{256, 44}));
    EXPECT_EQ(rows, (std::vector<int>{64, 64, 64, 8}));
    texture.SplitIntoBlocks(250, 250, columns, rows);
    EXPECT_EQ(columns, (std::vector<int>{128, 122}));
    EXPECT_EQ(rows, (std::vector<int>{128, 122}));
}

// The offset set here still reads back as 0, because with no frame every getter answers zero.
TEST(TextureTest, GettersWithoutFramesAnswerZero) {
    CTextureD3D texture;
    texture.SetOffset(3, 4);
    EXPECT_EQ(texture.GetWidth(), 0);
    EXPECT_EQ(texture.GetDrawHeight(), 0);
    EXPECT_EQ(texture.GetOffsetX(), 0);
    EXPECT_EQ(texture.GetCurrentFrame(), nullptr);
    EXPECT_EQ(texture.HitTest(0, 0, 1, 1), 0);
}

// An index past the frame count still returns a frame and leaves the current index at 0.
TEST(TextureTest, SelectAndAnimate) {
    CTextureD3D texture;
    texture.SetFrameCount(3);
    EXPECT_NE(texture.SelectFrame(7), nullptr);
    EXPECT_EQ(texture.GetCurrentFrameIndex(), 0u);

    texture.SetFrameCount(4);
    texture.SelectFrame(0);
    texture.SetFrameDelay(5);
    // The ticks fit frame = tick / (2 × delay) % count: with delay 5, tick 19 gives 19 / 10 = 1,
    // and tick 40 gives 4 % 4 = 0.
    const std::vector<std::pair<uint32_t, uint32_t>> ticks = {{0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {40, 0}};
    for (auto [tick, frame] : ticks) {
        texture.Animate(tick);
        EXPECT_EQ(texture.GetCurrentFrameIndex(), frame) << tick;
    }
    // A zero delay is stored as 1, so tick 3 gives 3 / 2 = 1.
    texture.SetFrameDelay(0);
    texture.Animate(3);
    EXPECT_EQ(texture.GetFrameDelay(), 1u);
    EXPECT_EQ(texture.GetCurrentFrameIndex(), 1u);
    // Once animation is off, tick 5 leaves the frame at 1 instead of moving it to 5 / 2 = 2.
    texture.SetAnimated(false);
    texture.Animate(5);
    EXPECT_EQ(texture.GetCurrentFrameIndex(), 1u);
}

// Twice a delay of 2^31 is 0 in 32 bits; the frame number must not divide by it.
TEST(TextureTest, AnimateWithAHugeDelay) {
    // Without the wraparound, 0xFFFFFFFF / 2^32 is 0, so frame 1 moves back to 0.
    CTextureD3D texture;
    texture.SetFrameCount(2);
    texture.SelectFrame(1);
    texture.SetFrameDelay(0x80000000u);
    texture.Animate(0xFFFFFFFFu);
    EXPECT_EQ(texture.GetCurrentFrameIndex(), 0u);
}

// Each channel keeps only its top nibble, packed as A R G B. The first pixel (A F9, R 17, G A3, B
// 5F) becomes 0xF1A5 and the second becomes 0x0FFF. Each call adds a frame and selects it, so the
// count is 2 and the index is 1. Memory is 2 frames × 2 pixels × 2 bytes = 8. Zero width or null
// pixels are refused with 0.
TEST(TextureTest, CreateFromArgbNarrowsToNibblesAndTakesFontPools) {
    // 2 x 1 picture, bytes B, G, R, A.
    const std::vector<uint8_t> pixels = {0x5F, 0xA3, 0x17, 0xF9, 0xFF, 0xFF, 0xFF, 0x0F};
    CTextureD3D texture;
    ASSERT_EQ(texture.CreateFromArgb(2, 1, pixels.data(), 0), 1);
    ASSERT_EQ(texture.CreateFromArgb(2, 1, pixels.data(), 8), 1);
    EXPECT_EQ(texture.GetFrameCount(), 2u);
    EXPECT_EQ(texture.GetCurrentFrameIndex(), 1u);
    const CTexBlock& block = texture.GetFrame(0)->blocks[0];
    EXPECT_EQ(block.pixelFormat, 1);
    EXPECT_EQ(block.dataSize, 4u);
    EXPECT_EQ(block.data[0] | block.data[1] << 8, 0xF1A5);
    EXPECT_EQ(block.data[2] | block.data[3] << 8, 0x0FFF);
    EXPECT_EQ(block.pool, &s_FontPool[0]);
    EXPECT_EQ(texture.GetMemorySize(), 8u);
    EXPECT_EQ(texture.CreateFromArgb(0, 1, pixels.data(), 0), 0);
    EXPECT_EQ(texture.CreateFromArgb(2, 1, nullptr, 0), 0);
    texture.ReleaseBlocks();
}

// 200 = 128 + 72, so the second block is 72 wide. The pixels stay at 4 bytes each. A second
// CreateFromPixels still answers 1 but keeps the first picture's width.
TEST(TextureTest, CreateFromPixelsOnceThenReleasePixels) {
    const std::vector<uint8_t> pixels(200 * 2 * 4, 0x7F);
    CTextureD3D texture;
    ASSERT_EQ(texture.CreateFromPixels(200, 2, pixels.data()), 1);
    const sTexFrame_t* frame = texture.GetCurrentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->columns, 2);
    EXPECT_EQ(frame->blocks[1].width, 72);
    EXPECT_EQ(texture.GetMemorySize(), 200u * 2 * 4);
    EXPECT_EQ(texture.CreateFromPixels(10, 10, pixels.data()), 1);
    EXPECT_EQ(texture.GetWidth(), 200);
    EXPECT_EQ(texture.ReleasePixels(), &texture);
    EXPECT_EQ(texture.GetFrameCount(), 0u);
}

// HitTest answers 0 outside the picture, 1 on a pixel whose alpha nibble is 0, and 2 on an opaque
// pixel. The coordinates are divided by the scale, so (6, 0) at scale 2 lands on pixel 3.
TEST(TextureTest, HitTest) {
    // 4 x 1: transparent-ish 0x0FFF, then opaque pixels.
    std::vector<uint8_t> pixels = {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    CTextureD3D texture;
    ASSERT_EQ(texture.CreateFromArgb(4, 1, pixels.data(), 0), 1);
    struct Case {
        int x, y;
        float sx, sy;
        int expected;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 1, 1},   {1, 0, 1, 1, 2},   {3, 0, 1, 1, 2},  {-1, 0, 1, 1, 0},
        {4, 0, 1, 1, 0},   // the right edge is exclusive
        {0, 1, 1, 1, 0},   // and so is the bottom
        {2, 0, 0, 1, 0},   {2, 0, 1, 0, 0},  // a zero scale hits nothing
        {6, 0, 2, 1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(texture.HitTest(c.x, c.y, c.sx, c.sy), c.expected) << c.x << "," << c.sx;
    texture.ReleaseBlocks();
}

// Each case round-trips an all-zero 8 × 8 picture through the .tex encoder and decoder, so only
// the block format decides the answer.
TEST(TextureTest, HitTestOnThirtyTwoBitAndDxtBlocks) {
    const std::vector<uint8_t> transparent(8 * 8 * 4, 0);
    for (int format : {0, 4, 5}) {
        SCOPED_TRACE(format);
        sTexEncodeOptions_t options;
        options.format = format;
        const TexturePtr texture = Decode(EncodeTex({MakePicture(8, 8, [](int, int) { return 0u; })}, options, nullptr));
        ASSERT_TRUE(texture);
        // 32-bit and DXT1 blocks count as opaque; DXT3 looks at the alpha.
        EXPECT_EQ(texture->HitTest(1, 1, 1, 1), format == 5 ? 1 : 2);
    }
}

}  // namespace
