/*
 * Checks the texture decoder from both directions. Files built with EncodeTex and EncodeOldTex are
 * decoded and read back through RenderFrame, and must keep frame counts, delay, anchor, grid and
 * pixels. Files assembled byte by byte with Bytes exercise header sizes, flags, run streams and
 * damage. Damaged files must decode to no texture, or to one whose GetMemorySize equals its block
 * data. The older-layout validator is compared with the decoder case by case, and a seeded loop
 * runs every reader over randomly damaged files.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <vector>

#include "testing/TextureSupport.h"
#include "texture/PoolConfig.h"
#include "texture/TexBlock.h"

namespace {

// Flat colours DXT stores exactly: black, white and red, opaque or clear.
uint32_t Pattern(int x, int y) {
    // The fourth colour is white with zero alpha, so DXT1's one-bit alpha must zero its colour as
    // well.
    const uint32_t colours[] = {0xFFFFFFFF, 0x000000FF, 0xFF0000FF, 0xFFFFFF00};
    return colours[((x / 4) + (y / 4)) % 4];
}

// What the frame reader gives for a pixel stored in 'format'.
std::vector<uint8_t> Expected(const sPicture_t& p, int format) {
    // Formats 0 and 5 read this pattern back unchanged.
    std::vector<uint8_t> out = p.rgba;
    for (size_t i = 0; i < out.size(); ++i) {
        // Format 1 keeps the high nibble and widens it by 17: 0xAB -> 0xA x 17 = 0xAA.
        if (format == 1) out[i] = uint8_t((out[i] >> 4) * 17);
    }
    if (format == 4) {
        // DXT1 keeps one bit of alpha: clear pixels become transparent black.
        for (size_t i = 0; i < out.size(); i += 4) {
            // Alpha below 128 zeroes all four bytes, and any other alpha becomes 0xFF.
            if (out[i + 3] < 128) out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
            else out[i + 3] = 0xFF;
        }
    }
    return out;
}

TEST(TexDecoderTest, EveryFormatWithAndWithoutZlib) {
    const std::vector<sPicture_t> frames = {MakePicture(300, 200, Pattern), MakePicture(40, 24, Pattern)};
    for (int format : {0, 1, 4, 5}) {
        for (bool zlib : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " zlib " << zlib);
            sTexEncodeOptions_t options;
            options.format = format;
            options.zlib = zlib;
            // 128 x 64 blocks on 300 x 200 give ceil(300/128) = 3 columns and ceil(200/64) = 4
            // rows, checked below.
            options.blockWidth = 128;
            options.blockHeight = 64;
            options.delay = 7;
            options.anchorX = -3;
            std::string error;
            const std::vector<uint8_t> bytes = EncodeTex(frames, options, &error);
            ASSERT_FALSE(bytes.empty()) << error;
            TexturePtr texture = Decode(bytes);
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->GetFrameCount(), 2u);
            EXPECT_EQ(texture->GetFrameDelay(), 7u);
            EXPECT_EQ(texture->GetAnchorX(), -3);
            EXPECT_EQ(texture->GetFrame(0)->columns, 3);
            EXPECT_EQ(texture->GetFrame(0)->rows, 4);
            for (uint32_t i = 0; i < 2; ++i) {
                sPicture_t back;
                ASSERT_TRUE(RenderFrame(*texture, i, &back, &error)) << error;
                EXPECT_EQ(back.width, frames[i].width);
                EXPECT_TRUE(back.rgba == Expected(frames[i], format)) << "frame " << i;
            }
            // Every block has a size class, whatever the device state.
            const CTexBlock& block = texture->GetFrame(0)->blocks[0];
            EXPECT_NE(block.pool, nullptr);
            EXPECT_EQ(block.pool, format == 1 ? &s_FontPool[4] : &s_TexPool[8]);
        }
    }
}

struct OldCase {
    eOldColour colour;
    bool alpha;
    bool validatorAccepts;
};

TEST(TexDecoderTest, OlderLayoutRoundTripsAndValidates) {
    // Two colours per 4 x 4 square so that colour blocks are exact; alpha varies.
    const sPicture_t picture = MakePicture(300, 260, [](int x, int y) {
        const uint32_t rgb = ((x / 2 + y / 2) % 2) ? 0x30C06000u : 0xF0108000u;
        return rgb | uint32_t((x * 16 / 300) << 4 | 0x0F);
    });
    // The validator refuses raw and run colour with alpha but accepts colour blocks with alpha.
    // The decoder reads all six.
    const std::vector<OldCase> cases = {
        {eOldColour::Raw, false, true},  {eOldColour::Runs, false, true},  {eOldColour::Blocks, false, true},
        {eOldColour::Raw, true, false},  {eOldColour::Runs, true, false},  {eOldColour::Blocks, true, true},
    };
    for (const OldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << int(c.colour) << " alpha " << c.alpha);
        sOldEncodeOptions_t options;
        options.colour = c.colour;
        options.alpha = c.alpha;
        options.delay = 3;
        std::string error;
        const std::vector<uint8_t> bytes = EncodeOldTex({picture, picture}, options, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        EXPECT_EQ(ValidateOldTex(bytes.data(), bytes.size()), c.validatorAccepts);
        TexturePtr texture = Decode(bytes);
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->GetFrameCount(), 2u);
        const sTexFrame_t& frame = *texture->GetFrame(1);
        EXPECT_EQ(frame.textureWidth, 304);
        EXPECT_EQ(frame.textureHeight, 264);
        sPicture_t back;
        ASSERT_TRUE(RenderFrame(*texture, 1, &back, &error));
        std::vector<uint16_t> expected = NarrowTo4444(picture);
        if (c.colour == eOldColour::Blocks && !c.alpha)
            for (uint16_t& v : expected) v |= 0xF000;  // colour blocks are opaque
        const std::vector<uint16_t> got = NarrowTo4444(back);
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(texture->GetFrame(0)->blocks[0].pool, &s_OldPool[9]);
    }
}

TEST(TexDecoderTest, OlderLayoutEdgeCases) {
    // The rounding has no fixed step: 100 gains 4, 130 gains 14, 256 stays and 300 gains 4.
    EXPECT_EQ(RoundOldTextureSide(100), 104u);
    EXPECT_EQ(RoundOldTextureSide(130), 144u);
    EXPECT_EQ(RoundOldTextureSide(256), 256u);
    EXPECT_EQ(RoundOldTextureSide(300), 304u);

    // One 4 x 4 colour block F0 F0 F0 with pixels of indices 0, 1, 2, 3.
    Bytes file;
    file.u8(3).u8(0x22).u16(1).u16(0).u16(4).u16(4).u16(0).u16(0).u8(1).u8(1);
    // 7 bytes of data: the colour F0 F0 F0, then the index byte 0xE4, whose 2-bit fields from the
    // low end are 0, 1, 2, 3.
    file.u8(3).u8(3).u32(7).u8(0xF0).u8(0xF0).u8(0xF0).u8(0xE4).u8(0).u8(0).u8(0);
    TexturePtr texture = Decode(file.b);
    ASSERT_TRUE(texture);
    const CTexBlock& block = texture->GetFrame(0)->blocks[0];
    ASSERT_NE(block.data, nullptr);
    // Index 0 is the stored colour, 1 is black, 2 is two thirds of it (0xF x 2 / 3 = 0xA) and 3 is
    // one third (0x5), all opaque.
    const uint16_t expected[4] = {0xFFFF, 0xF000, 0xFAAA, 0xF555};
    // Pixels are little-endian 16-bit values, so byte 2k is the low half.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block.data[2 * k] | block.data[2 * k + 1] << 8, expected[k]) << k;

    // Alpha byte 0x5A on two opaque pixels; a colour count byte of 128 is an
    // empty literal; an alpha count of 128 repeats 128 pairs.
    Bytes alpha;
    alpha.u8(3).u8(0x52).u16(1).u16(0).u16(2).u16(1).u16(0).u16(0).u8(1).u8(1);
    // A 2 x 1 block whose 4-byte colour stream is an empty literal (128), then a run of 2 white
    // pixels.
    alpha.u8(1).u8(0).u32(4).u8(128).u8(2).u16(0xFFFF);
    // The alpha stream asks for 128 pairs of 0x5A, though the 2-pixel block holds one pair.
    alpha.u32(2).u8(128).u8(0x5A);
    texture = Decode(alpha.b);
    ASSERT_TRUE(texture);
    const CTexBlock& pair = texture->GetFrame(0)->blocks[0];
    ASSERT_NE(pair.data, nullptr);
    // The alpha byte's high nibble goes to the first pixel (5) and its low nibble to the second
    // (0xA = 10), each in the top nibble of its pixel's high byte.
    EXPECT_EQ(pair.data[1] >> 4, 5);
    EXPECT_EQ(pair.data[3] >> 4, 10);
}

TEST(TexDecoderTest, CurrentLayoutEdgeCases) {
    // Header size 12: delay and frame count read as 0, so no frames.
    Bytes shortHeader;
    shortHeader.u32(kTexMagic).u32(12).u32(20).u32(16).u32(1);
    TexturePtr texture = Decode(shortHeader.b);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFrameCount(), 0u);
    EXPECT_EQ(texture->GetFlags(), 0u);

    // Flag bit 0 stops animation even when set later flags say otherwise.
    Bytes still;
    still.header(20, 16, 1, 1, 2).frame(1, 1, 0, 0).frame(1, 1, 0, 0);
    texture = Decode(still.b);
    ASSERT_TRUE(texture);
    // Two frames with the stop flag: Animate(100) leaves frame 0.
    texture->Animate(100);
    EXPECT_EQ(texture->GetCurrentFrameIndex(), 0u);
    // Clearing the flags afterwards still leaves frame 0 after Animate(2).
    texture->SetFlags(0);
    texture->Animate(2);
    EXPECT_EQ(texture->GetCurrentFrameIndex(), 0u);
}

// A damaged or hostile file: what the decoder builds from it.
struct DamageCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    bool isNull;           // the decoder refuses the file
    uint32_t frames;       // frame count of the result
    int blocksOfFrame0;    // -1: frame 0 has no block array
    bool block0HasData;
};

// Shrinks the buffer from compressBound to the size compress2 reports.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

TEST(TexDecoderTest, DamagedFiles) {
    const std::vector<uint8_t> pixels2x2(16, 0xAB);
    // A 4 x 4 format-0 block needs 64 bytes, so 16 leave it without data. 65535 x 65535 blocks
    // leave frame 0 with no block array. A file cut in the second block header keeps both blocks
    // of the 2 x 1 grid. A count of 257 frames gives none in either layout, and 17 columns stop
    // the older layout at that frame.
    const std::vector<DamageCase> cases = {
        {"frame header of 40 bytes is read and its rest skipped",
         [&] { return Bytes().header(40, 16, 0, 0, 1).frame(2, 2, 1, 1, 40).block(0, 0, 2, 2, 16).raw(pixels2x2).b; },
         false, 1, 1, true},
        {"block header of 24 bytes is read and its rest skipped",
         [&] { return Bytes().header(20, 24, 0, 0, 1).frame(2, 2, 1, 1).block(0, 0, 2, 2, 16, 24).raw(pixels2x2).b; },
         false, 1, 1, true},
        {"65535 x 65535 blocks stop before allocating",
         [] { return Bytes().header(20, 16, 0, 0, 1).frame(4, 4, 65535, 65535).b; }, false, 1, -1, false},
        {"data size beyond the stream leaves the block without data",
         [&] { return Bytes().header(20, 16, 0, 0, 1).frame(2, 2, 1, 1).block(0, 0, 2, 2, 0x7FFFFFFF).raw(pixels2x2).b; },
         false, 1, 1, false},
        {"uncompressed data shorter than the block needs",
         [&] { return Bytes().header(20, 16, 0, 0, 1).frame(4, 4, 1, 1).block(0, 0, 4, 4, 16).raw(pixels2x2).b; },
         false, 1, 1, false},
        {"DXT data shorter than its 4 x 4 blocks",
         [] { return Bytes().header(20, 16, 0, 0, 1).frame(8, 4, 1, 1).block(0, 5, 8, 4, 16).zeros(16).b; },
         false, 1, 1, false},
        {"a file cut inside a block header",
         [] { return Bytes().header(20, 16, 0, 0, 1).frame(2, 2, 2, 1).u8(0).u8(0).b; }, false, 1, 2, false},
        {"frame count 257", [] { return Bytes().header(20, 16, 0, 0, 257).b; }, false, 0, -1, false},
        {"older layout version 4", [] { return Bytes().u8(4).u8(0).u16(1).u16(0).b; }, true, 0, -1, false},
        {"older layout flag 0x01", [] { return Bytes().u8(3).u8(1).u16(1).u16(0).b; }, true, 0, -1, false},
        {"older layout frame count 257", [] { return Bytes().u8(3).u8(2).u16(257).u16(0).b; }, false, 0, -1, false},
        {"older layout 17 columns stop at that frame",
         [] { return Bytes().u8(3).u8(2).u16(1).u16(0).u16(4).u16(4).u16(0).u16(0).u8(17).u8(1).b; }, false, 1, -1,
         false},
        {"older layout colour runs above 131072 bytes",
         [] { return Bytes().u8(3).u8(0x12).u16(1).u16(0).u16(4).u16(4).u16(0).u16(0).u8(1).u8(1).u8(3).u8(3)
                  .u32(131073).b; }, false, 1, 1, false},
        {"older layout colour blocks above 131072 bytes",
         [] { return Bytes().u8(3).u8(0x22).u16(1).u16(0).u16(4).u16(4).u16(0).u16(0).u8(1).u8(1).u8(3).u8(3)
                  .u32(131073).b; }, false, 1, 1, false},
        {"older layout alpha runs above 65536 bytes",
         [] { return Bytes().u8(3).u8(0x42).u16(1).u16(0).u16(1).u16(1).u16(0).u16(0).u8(1).u8(1).u8(0).u8(0)
                  .u16(0xFFFF).u32(65537).b; }, false, 1, 1, false},
        {"older layout runs writing past the block are clamped",
         [] {
             Bytes b;
             b.u8(3).u8(0x12).u16(1).u16(0).u16(2).u16(2).u16(0).u16(0).u8(1).u8(1).u8(1).u8(1).u32(300);
             // 100 runs of 127 pixels cover 12,700 pixels against the 4 of a 2 x 2 block, and 100
             // x 3 bytes match the declared 300. The excess is dropped and the data kept.
             for (int i = 0; i < 100; ++i) b.u8(127).u16(0xF123);
             return b.b;
         }, false, 1, 1, true},
        {"older layout colour blocks in a block narrower than 4 decode to nothing",
         [] { return Bytes().u8(3).u8(0x22).u16(1).u16(0).u16(2).u16(8).u16(0).u16(0).u8(1).u8(1).u8(1).u8(7)
                  .u32(14).zeros(14).b; }, false, 1, 1, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.make();
        TexturePtr texture = Decode(bytes);
        if (c.isNull) {
            EXPECT_FALSE(texture);
            continue;
        }
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetFrameCount(), c.frames);
        // With no frames there is no frame 0 to inspect.
        if (c.frames == 0) continue;
        const sTexFrame_t* frame = texture->GetFrame(0);
        if (c.blocksOfFrame0 < 0) {
            EXPECT_EQ(frame->blocks, nullptr);
            continue;
        }
        ASSERT_NE(frame->blocks, nullptr);
        // The grid size gives the length of the block array, even when the file ends before all
        // blocks are read.
        EXPECT_EQ(int(frame->columns) * frame->rows, c.blocksOfFrame0);
        EXPECT_EQ(frame->blocks[0].data != nullptr, c.block0HasData);
        uint32_t sum = 0;
        for (int i = 0; i < c.blocksOfFrame0; ++i) sum += frame->blocks[i].dataSize;
        // GetMemorySize must count nothing besides block data.
        EXPECT_EQ(texture->GetMemorySize(), sum);
        // Whatever was kept can be read for a hit test without overrunning.
        texture->HitTest(0, 0, 1, 1);
    }
}

// The block data an older-layout file makes the decoder hold. Every block is
// 256 x 256, 128 KiB of pixels, from 6 bytes of file and its runs: blocks
// whose pixels all decode to 0 hold nothing, the others stop at the cap.
TEST(TexDecoderTest, OlderLayoutBlockDataIsBoundedByItsPixelsAndTheCap) {
    // 256 x 256 pixels at 2 bytes each: 131,072 bytes a block.
    constexpr uint32_t kBlockBytes = 256 * 256 * 2;
    Bytes clear, white;
    for (int i = 0; i < 517; ++i) {  // 517 runs of 127 pixels fill a block
        clear.u8(127).u16(0);
        // 517 x 127 = 65,659 pixels, just over the 65,536 of a block, so the last run reaches past
        // the block's end.
        white.u8(127).u16(0xFFFF);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t maxBytes;
        uint32_t held;  // block data of the texture
        int blocksWithData;
    };
    // A cap of 3 x kBlockBytes + 1 leaves no room for a fourth opaque block, so three are held.
    // Blocks whose pixels all decode to 0 hold nothing.
    const Case cases[] = {
        {"1,024 blocks of empty colour runs", OldRunFile(4, 16, 16, {}), kMaxImageBytes, 0, 0},
        {"runs of transparent black", OldRunFile(1, 4, 4, clear.b), kMaxImageBytes, 0, 0},
        {"opaque blocks within the cap", OldRunFile(1, 4, 2, white.b), kMaxImageBytes, 8 * kBlockBytes, 8},
        {"opaque blocks beyond the cap", OldRunFile(1, 4, 2, white.b), 3 * kBlockBytes + 1, 3 * kBlockBytes, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls DecodeTex directly, so each case can pass its own cap.
        CMemoryStream stream(c.bytes.data(), unsigned(c.bytes.size()), false);
        TexturePtr texture(DecodeTex(stream, c.maxBytes));
        ASSERT_TRUE(texture);
        uint64_t held = 0;
        int withData = 0;
        for (uint32_t f = 0; f < texture->GetFrameCount(); ++f) {
            const sTexFrame_t& frame = *texture->GetFrame(f);
            for (int b = 0; b < frame.columns * frame.rows; ++b) {
                held += frame.blocks[b].dataSize;
                withData += frame.blocks[b].data != nullptr;
            }
        }
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(texture->GetMemorySize(), c.held);
        EXPECT_EQ(withData, c.blocksWithData);
    }
    // A block without pixels keeps its place: the last one of the empty file
    // is still 256 x 256, draws nothing and hit-tests as transparent.
    TexturePtr empty = Decode(OldRunFile(4, 16, 16, {}));
    ASSERT_TRUE(empty);
    const sTexFrame_t& last = *empty->GetFrame(3);
    EXPECT_EQ(last.blocks[255].width, 256);
    EXPECT_EQ(last.blocks[255].height, 256);
    EXPECT_EQ(last.blocks[255].pool, nullptr);
    EXPECT_EQ(empty->HitTest(100, 100, 1, 1), 1);
}

// A 2 x 2 block of format 0 needs 16 bytes. Inflating 20 bytes gives too many and no pixels, while
// exactly 16 gives them.
TEST(TexDecoderTest, CompressedDataOfTheWrongSizeHasNoPixels) {
    const std::vector<uint8_t> tooLong = Compressed(std::vector<uint8_t>(20, 0x11));
    const std::vector<uint8_t> exact = Compressed(std::vector<uint8_t>(16, 0x11));
    for (const auto& [data, usable] : {std::pair{tooLong, false}, std::pair{exact, true}}) {
        TexturePtr texture =
            Decode(Bytes().header(20, 16, 0, 0, 1).frame(2, 2, 1, 1).block(1, 0, 2, 2, uint32_t(data.size())).raw(data).b);
        ASSERT_TRUE(texture);
        const CTexBlock& block = texture->GetFrame(0)->blocks[0];
        EXPECT_EQ(BlockPixels(block, InflateScratch()) != nullptr, usable);
    }
}

// Found by fuzzing: an unknown format needs no bytes, so its data was handed
// out as the pixels of whatever width and height the block claimed.
TEST(TexDecoderTest, ABlockOfAnUnknownFormatHasNoPixels) {
    const std::vector<uint8_t> data(20, 0x22);
    TexturePtr texture = Decode(
        Bytes().header(20, 16, 0, 0, 1).frame(2, 2, 1, 1).block(0, 2, 22577, 21573, uint32_t(data.size())).raw(data).b);
    ASSERT_TRUE(texture);
    EXPECT_EQ(BlockPixels(texture->GetFrame(0)->blocks[0], InflateScratch()), nullptr);
}

// Where the older-layout validator and the decoder disagree, as hosts rely on.
struct DisagreeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool validator;
    bool decoderBuildsFrames;
};

TEST(TexDecoderTest, ValidatorAndDecoderDisagreements) {
    // Older-layout builder: version 3, the given flags and frame count, then for each frame a 4 x
    // 4 header with 'columns' blocks in one row, each followed by blockTail.
    auto file = [](uint8_t flags, uint16_t frames, uint8_t columns, std::vector<uint8_t> blockTail) {
        Bytes b;
        b.u8(3).u8(flags).u16(frames).u16(0);
        for (int f = 0; f < frames; ++f) {
            b.u16(4).u16(4).u16(0).u16(0).u8(columns).u8(1);
            for (int c = 0; c < columns; ++c) b.u8(3).u8(3).raw(blockTail);
        }
        return b.b;
    };
    // 4 x 4 pixels at 2 bytes each.
    const std::vector<uint8_t> raw4x4(32, 0xFF);
    // A 7-byte colour-block stream, then an alpha stream of count 8 and byte 0xFF. The next copy
    // uses count 128, which the two readers take differently.
    std::vector<uint8_t> squareWithAlpha = Bytes().u32(7).zeros(7).u32(2).u8(8).u8(0xFF).b;
    std::vector<uint8_t> squareAlpha128 = Bytes().u32(7).zeros(7).u32(2).u8(128).u8(0xFF).b;
    // One 3-byte colour run of 16 white pixels, followed by an alpha stream.
    std::vector<uint8_t> runsWithAlpha = Bytes().u32(3).u8(16).u16(0xFFFF).u32(2).u8(8).u8(0xFF).b;
    const std::vector<DisagreeCase> cases = {
        {"consistent raw file", file(0x02, 1, 1, raw4x4), true, true},
        {"flag 0x01: validator passes, decoder refuses", file(0x01, 1, 1, raw4x4), true, false},
        {"neither 0x01 nor 0x02: validator refuses", file(0x00, 1, 1, raw4x4), false, true},
        {"300 frames: validator passes, decoder builds none", file(0x02, 300, 1, raw4x4), true, false},
        {"12 columns: decoder reads, validator refuses", file(0x02, 1, 12, raw4x4), false, true},
        {"blocks with alpha: both read it", file(0x62, 1, 1, squareWithAlpha), true, true},
        {"alpha count 128: a repeat for the decoder, an empty literal for the validator",
         file(0x62, 1, 1, squareAlpha128), false, true},
        {"runs with alpha: the validator expects no alpha stream", file(0x52, 1, 2, runsWithAlpha), false, true},
    };
    for (const DisagreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidateOldTex(c.bytes.data(), c.bytes.size()), c.validator);
        TexturePtr texture = Decode(c.bytes);
        EXPECT_EQ(texture && texture->GetFrameCount() > 0, c.decoderBuildsFrames);
    }
    // A null buffer is refused whatever its stated size, and a consistent file one byte short is
    // refused too.
    EXPECT_FALSE(ValidateOldTex(nullptr, 10));
    const std::vector<uint8_t> cut = file(0x02, 1, 1, raw4x4);
    EXPECT_FALSE(ValidateOldTex(cut.data(), cut.size() - 1));
}

}  // namespace

namespace {

// Files made by the writers, then damaged at random places (a fixed seed):
// the decoder, the validator, a hit test and the frame reader must survive
// every one of them.
TEST(TexDecoderTest, RandomDamageNeverCrashes) {
    const sPicture_t picture =
        MakePicture(40, 20, [](int x, int y) { return uint32_t(x * 6) << 24 | uint32_t(y * 12) << 8 | 0x80; });
    std::vector<std::vector<uint8_t>> files;
    for (int format : {0, 1, 4, 5}) {
        sTexEncodeOptions_t options;
        options.format = format;
        // zlib for formats 0 and 4 only, so both compressed and raw block data get damaged.
        options.zlib = format % 2 == 0;
        options.blockWidth = 16;
        options.blockHeight = 8;
        // No error string is passed here. An empty result is caught by the ASSERT in the loop
        // below.
        files.push_back(EncodeTex({picture, picture}, options, nullptr));
    }
    for (eOldColour colour : {eOldColour::Raw, eOldColour::Runs, eOldColour::Blocks}) {
        sOldEncodeOptions_t options;
        options.colour = colour;
        options.alpha = true;
        files.push_back(EncodeOldTex({picture}, options, nullptr));
    }
    // A fixed seed and a linear congruential step make the same damage on every run, so a failure
    // can be reproduced.
    uint32_t seed = 2026;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random of such a generator.
        return seed >> 8;
    };
    for (const std::vector<uint8_t>& original : files) {
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 80; ++round) {
            std::vector<uint8_t> bytes = original;
            const int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = next() % bytes.size();
                // Each edit writes a random byte, writes 0xFF, or cuts the file at that point,
                // keeping at least one byte.
                switch (next() % 3) {
                    case 0: bytes[at] = uint8_t(next()); break;
                    case 1: bytes[at] = 0xFF; break;
                    default: bytes.resize(std::max<size_t>(at, 1)); break;
                }
            }
            // The result is ignored, since only surviving the call matters.
            ValidateOldTex(bytes.data(), bytes.size());
            TexturePtr texture = Decode(bytes);
            if (!texture) continue;
            for (uint32_t i = 0; i < texture->GetFrameCount(); ++i) {
                texture->SelectFrame(i);
                // Coordinates up to 63 x 31 reach past the 40 x 20 frames.
                texture->HitTest(int(next() % 64), int(next() % 32), 1, 1);
                sPicture_t out;
                std::string error;
                // The render's result is ignored as well. Only surviving the call matters.
                RenderFrame(*texture, i, &out, &error, 1u << 20);
            }
        }
    }
}

}  // namespace
