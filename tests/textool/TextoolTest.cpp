// textool end to end: PNG files in a temporary folder, the tool run as a
// separate process, its files, output and exit status checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "engine/Version.h"
#include "support/ToolRun.h"
#include "testing/TempDir.h"
#include "testing/TextureSupport.h"

namespace {

using Result = ToolResult;

// Test fixture. gtest builds a new TextoolTest, with its own TempDir member, for every TEST_F.
class TextoolTest : public ::testing::Test {
protected:
    // Each call starts the tool once, passing the fixture's folder to RunTool. Tests then read
    // status, out and err from the result.
    Result Run(const std::vector<std::string>& args) { return RunTool(TEXTOOL, args, dir); }
    // Joins the relative name onto the folder, so every path handed to the tool points into the
    // temporary folder rather than the working directory.
    std::string P(const std::string& relative) { return dir / relative; }
    // ASSERT_TRUE inside a void helper returns from the helper only. The calling test goes on, and
    // its later checks then fail on the missing file.
    void WritePng(const std::string& name, const sPicture_t& p) {
        std::string error;
        ASSERT_TRUE(WritePngFile(P(name), p, &error)) << error;
    }
    // Uses EXPECT_TRUE rather than ASSERT, so a failed read still returns the empty sPicture_t and
    // the caller's size and pixel checks report the failure.
    sPicture_t ReadPng(const std::string& name) {
        sPicture_t p;
        std::string error;
        EXPECT_TRUE(ReadPngFile(P(name), &p, &error)) << error;
        return p;
    }
    // Copies the bytes into a std::string for dir.Write, so values such as 0 and 0xFF inside
    // hand-built headers pass through unchanged.
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    TempDir dir;
};

// Each aligned 4 x 4 square holds one colour, so every compressed 4 x 4 block is flat. The colour
// index steps along diagonals: pixel (5, 9) gives (1 + 2) % 4 = 3, the clear entry.
uint32_t Flat(int x, int y) {
    const uint32_t colours[] = {0xFFFFFFFF, 0x000000FF, 0xFF0000FF, 0x00000000};
    return colours[((x / 4) + (y / 4)) % 4];
}

// Eight runs: four formats, each with and without zlib. Frame 1 is decoded alone and must match
// two.png byte for byte.
TEST_F(TextoolTest, EncodeDecodeEveryFormat) {
    const sPicture_t one = MakePicture(150, 70, Flat), two = MakePicture(20, 90, Flat);
    WritePng("one.png", one);
    WritePng("two.png", two);
    for (const char* format : {"argb32", "argb4444", "dxt1", "dxt3"}) {
        for (bool zlib : {false, true}) {
            SCOPED_TRACE(std::string(format) + (zlib ? " zlib" : ""));
            // A 64 x 32 block on the 150 x 70 frame 0 gives ceil(150/64) = 3 columns and
            // ceil(70/32) = 3 rows, the grid 3x3 checked below.
            std::vector<std::string> args = {"encode", P("one.png"), P("two.png"), "-o", P("out.tex"), "--format",
                                             format, "--block", "64x32", "--delay", "9", "--anchor", "5,-6"};
            if (zlib) args.push_back("--zlib");
            Result r = Run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            // --frame 1 selects the second input, so the decoded picture must be 20 x 90, not the
            // 150 x 70 of frame 0.
            r = Run({"decode", P("out.tex"), "-o", P("back.png"), "--frame", "1"});
            ASSERT_EQ(r.status, 0) << r.err;
            const sPicture_t back = ReadPng("back.png");
            EXPECT_EQ(back.width, 20);
            EXPECT_EQ(back.height, 90);
            // Pure black, white, red and clear survive every format.
            EXPECT_TRUE(back.rgba == two.rgba);
            r = Run({"info", P("out.tex")});
            ASSERT_EQ(r.status, 0);
            EXPECT_NE(r.out.find("layout: current"), std::string::npos);
            EXPECT_NE(r.out.find("frames: 2\ndelay: 9"), std::string::npos);
            EXPECT_NE(r.out.find("frame 0: size 150x70 texture 150x70 offset 0,0 anchor 5,-6 grid 3x3"),
                      std::string::npos) << r.out;
            // Block 8 is the last of the nine, at column 2 and row 2. Its width is 150 - 2 x 64 =
            // 22 and its height 70 - 2 x 32 = 6, hence 22x6.
            EXPECT_NE(r.out.find(std::string("block 8: ") + format + " 22x6 " + (zlib ? "zlib" : "raw")),
                      std::string::npos) << r.out;
            EXPECT_EQ(Run({"check", P("out.tex")}).status, 0);
        }
    }
}

// Frames of 10 x 8 and 6 x 12 give a sheet 10 + 6 = 16 wide and max(8, 12) = 12 high, with frame b
// starting at x = 10.
TEST_F(TextoolTest, SheetPutsFramesSideBySide) {
    WritePng("a.png", MakePicture(10, 8, [](int, int) { return 0xFF0000FFu; }));
    WritePng("b.png", MakePicture(6, 12, [](int, int) { return 0x00FF00FFu; }));
    ASSERT_EQ(Run({"encode", P("a.png"), P("b.png"), "-o", P("s.tex")}).status, 0);
    ASSERT_EQ(Run({"decode", P("s.tex"), "-o", P("sheet.png"), "--sheet"}).status, 0);
    const sPicture_t sheet = ReadPng("sheet.png");
    EXPECT_EQ(sheet.width, 16);
    EXPECT_EQ(sheet.height, 12);
    EXPECT_EQ(sheet.rgba[0], 0xFF);                     // red at the left
    // Pixel (0, 11) lies under frame a, which ends at row 7, so its alpha byte must be 0.
    EXPECT_EQ(sheet.rgba[(11 * 16 + 0) * 4 + 3], 0);    // below frame a: transparent
    // Pixel (12, 11) falls in columns 10 to 15, inside frame b, whose green byte is 0xFF.
    EXPECT_EQ(sheet.rgba[(11 * 16 + 12) * 4 + 1], 0xFF);  // green in frame b
}

// Every channel here is a 4-bit value padded with a 0 or F low nibble, so 4-bit storage keeps it
// exactly. Colours alternate in 2 x 2 squares, and alpha rises in 16 steps across the 300 columns.
TEST_F(TextoolTest, OldEncodeRoundTripsAndChecks) {
    const sPicture_t p = MakePicture(300, 40, [](int x, int y) {
        return (((x / 2 + y / 2) % 2) ? 0x30C06000u : 0xF0108000u) | uint32_t((x * 16 / 300) << 4 | 0x0F);
    });
    WritePng("p.png", p);
    struct Case {
        std::vector<std::string> options;
        int checkStatus;
    };
    // Each entry pairs old-encode options with the exit status check must give. Only --runs with
    // --alpha is refused by check, yet every file still decodes.
    const std::vector<Case> cases = {
        {{}, 0}, {{"--runs"}, 0}, {{"--blocks"}, 0}, {{"--blocks", "--alpha"}, 0}, {{"--runs", "--alpha"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "raw" : c.options[0] + (c.options.size() > 1 ? " --alpha" : ""));
        std::vector<std::string> args = {"old-encode", P("p.png"), "-o", P("old.tex")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Run({"check", P("old.tex")}).status, c.checkStatus);
        ASSERT_EQ(Run({"decode", P("old.tex"), "-o", P("old.png")}).status, 0);
        const sPicture_t back = ReadPng("old.png");
        std::vector<uint16_t> expected = NarrowTo4444(p);
        // Without --alpha, colour blocks read back opaque, so every expected 4444 value gets its
        // alpha nibble set.
        if (c.options == std::vector<std::string>{"--blocks"})
            for (uint16_t& v : expected) v |= 0xF000;
        EXPECT_TRUE(NarrowTo4444(back) == expected);
        r = Run({"info", P("old.tex")});
        EXPECT_NE(r.out.find("layout: older (version 3)"), std::string::npos);
        // The 300-pixel width is stored in a 304-wide texture, while the height of 40 stays as it
        // is.
        EXPECT_NE(r.out.find("frame 0: size 300x40 texture 304x40"), std::string::npos) << r.out;
    }
    const Result r = Run({"old-encode", "-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("validator"), std::string::npos);
    // --blocks with --runs is a usage error, status 2, unlike the file errors below, which give 1.
    EXPECT_EQ(Run({"old-encode", P("p.png"), "-o", P("x.tex"), "--blocks", "--runs"}).status, 2);
}

TEST_F(TextoolTest, RefusesWhatItCannotHold) {
    // A legal 65,535 x 65,535 frame header over no blocks, and a PNG file of
    // 65 bytes whose header claims 65,535 x 65,535 pixels: each is refused,
    // the file named, before anything of that size is allocated.
    WriteBytes("huge.tex", Bytes().header(20, 16, 0, 0, 1).frame(65535, 65535, 0, 0).b);
    WriteBytes("huge.png", PngClaimingSize(65535, 65535));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 65535 x 65535 = 4,294,836,225 pixels, far above the limit named in the message. encode and
    // old-encode must report it the same way.
    const std::string picture = "huge.png: the picture is 65535x65535, more than the 67108864 pixels";
    const Case cases[] = {
        {{"decode", P("huge.tex"), "-o", P("h.png")}, "huge.tex: frame 0 is 65535x65535, too large to hold in memory"},
        {{"decode", P("huge.tex"), "-o", P("h.png"), "--sheet"}, "huge.tex: frame 0 is 65535x65535"},
        {{"encode", P("huge.png"), "-o", P("h.tex")}, picture},
        {{"old-encode", P("huge.png"), "-o", P("h.tex")}, picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // These four runs get AllocationCap(1024) from RunTool. Each must end with status 1 and
        // name its input file in err.
        const Result r = RunTool(TEXTOOL, c.args, dir, AllocationCap(1024));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // info on the same file still exits 0, so only the commands that build pixels refuse this
    // frame header.
    EXPECT_EQ(Run({"info", P("huge.tex")}).status, 0);
}

// One frame of 2 x 1 blocks with faults in both blocks. Check must report all of them, not stop at
// the first.
TEST_F(TextoolTest, CheckListsProblems) {
    WriteBytes("bad.tex", Bytes()
                              .header(20, 16, 0, 0, 1)
                              .frame(4, 4, 2, 1)
                              .block(0, 0, 4, 4, 16).zeros(16)   // too short for 4 x 4 x 4
                              .block(0, 9, 600, 4, 8).zeros(8)    // unknown format, no size class
                              .b);
    Result r = Run({"check", P("bad.tex")});
    EXPECT_EQ(r.status, 1);
    // A 4 x 4 block of format 0 needs 4 x 4 x 4 = 64 bytes, four times the 16 given.
    EXPECT_NE(r.err.find("block 0: data size 16 is below the 64 bytes a 4x4 block needs"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("block 1: unknown pixel format 9"), std::string::npos);
    EXPECT_NE(r.err.find("600x4 is larger than every device texture size class"), std::string::npos);
    // An older-layout file of version 3 with flag 0x01 and one frame, refused by both check and
    // info.
    WriteBytes("old.tex", Bytes().u8(3).u8(0x01).u16(1).u16(0).b);
    r = Run({"check", P("old.tex")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Run({"info", P("old.tex")}).status, 1);  // the decoder refuses flag 0x01
}

TEST_F(TextoolTest, VersionIsTheEngines) {
    const Result r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    // The whole of stdout must be exactly this one line, so any extra output breaks the test.
    EXPECT_EQ(r.out, std::string("textool ") + ENGINE_VERSION_TEXT + "\n");
}

// Exit status 2 marks usage errors, 0 help, and 1 a failure on a named file.
TEST_F(TextoolTest, UsageAndErrors) {
    EXPECT_EQ(Run({}).status, 2);
    EXPECT_EQ(Run({"-h"}).status, 0);
    EXPECT_EQ(Run({"frobnicate"}).status, 2);
    for (const char* command : {"encode", "decode", "info", "old-encode", "check"}) {
        const Result r = Run({command, "-h"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("usage: textool ") + command), std::string::npos);
    }
    // x.png never exists, yet these four runs give 2, so options are checked before any input is
    // opened.
    EXPECT_EQ(Run({"encode", P("x.png")}).status, 2);
    EXPECT_EQ(Run({"encode", P("x.png"), "-o", P("y.tex"), "--format", "rgb"}).status, 2);
    EXPECT_EQ(Run({"encode", P("x.png"), "-o", P("y.tex"), "--block", "1024x4"}).status, 2);
    EXPECT_EQ(Run({"decode", P("x.tex"), "-o", P("y.png"), "--bogus"}).status, 2);
    Result r = Run({"encode", P("missing.png"), "-o", P("y.tex")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.png"), std::string::npos);
    WritePng("odd.png", MakePicture(6, 6, Flat));
    // A 6x6 block passes option parsing but dxt3 refuses it at encode time with status 1, naming
    // the multiple-of-4 rule.
    r = Run({"encode", P("odd.png"), "-o", P("y.tex"), "--format", "dxt3", "--block", "6x6"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("multiples of 4"), std::string::npos);
    r = Run({"info", P("missing.tex")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

}  // namespace
