// fonttool end to end: font files built from the Debian face, read back by
// the engine's own loader; show and info; usage and failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Version.h"
#include "support/ToolRun.h"
#include "testing/TempDir.h"
#include "testing/TextureSupport.h"
#include "text/FontFiles.h"
#include "tools/textool/TexWriter.h"

namespace {

// Face every build in this file reads, taken from the system font folder, so these tests expect
// that font installed on the machine.
const char* const kFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Runs the fonttool binary with dir as its directory and gathers its exit status, standard output
// and standard error.
ToolResult Fonttool(const std::vector<std::string>& args, const TempDir& dir) { return RunTool(FONTTOOL, args, dir); }

// Makes a width x height picture with every pixel the same RGBA colour, four bytes per pixel in
// row order; a zero width or height leaves rgba empty.
sPicture_t Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
    return p;
}

class FonttoolTest : public ::testing::Test {
protected:
    // One build for the suite: it renders every GBK cell three times.
    static void SetUpTestSuite() {
        // Static heap objects, so one directory and one build serve every test in the suite and
        // are freed only in TearDownTestSuite.
        dir = new TempDir;
        std::string error;
        std::filesystem::create_directories(*dir / "faces");
        // Two 12x12 face pictures, opaque red and blue at alpha 0x10, which
        // TheEngineReadsTheBuiltFiles expects back as 0xFFF00000 and as transparent.
        ASSERT_TRUE(WritePngFile(*dir / "faces/01.png", Solid(12, 12, 0xFF, 0, 0, 0xFF), &error)) << error;
        ASSERT_TRUE(WritePngFile(*dir / "faces/02.png", Solid(12, 12, 0, 0, 0xFF, 0x10), &error)) << error;
        // The build result is stored, not asserted, so each test checks status 0 itself and prints
        // the build's standard error on failure.
        build = new ToolResult(Fonttool({"build", kFace, "-o", *dir / "client/font", "--faces", *dir / "faces"}, *dir));
    }
    static void TearDownTestSuite() {
        delete build;
        delete dir;
    }
    static TempDir* dir;
    static ToolResult* build;
};
TempDir* FonttoolTest::dir = nullptr;
ToolResult* FonttoolTest::build = nullptr;

TEST_F(FonttoolTest, BuildWritesTheSevenFilesAtTheirSizes) {
    ASSERT_EQ(build->status, 0) << build->err;
    EXPECT_NE(build->out.find("GBK cells covered"), std::string::npos);
    for (const sFontFileSpec_t& spec : kFontFileSpecs) {
        const std::string path = *dir / (std::string("client/font/") + spec.name);
        // A spec with size 0 is expected at 2 + 2 * 288 = 578 bytes: a two-byte header and two
        // records of 288 bytes, one per picture in faces/.
        const uintmax_t expected = spec.size ? uintmax_t(spec.size) : 2 + 2 * 288;
        EXPECT_EQ(std::filesystem::file_size(path), expected) << spec.name;
        const ToolResult info = Fonttool({"info", path}, *dir);
        EXPECT_EQ(info.status, 0) << spec.name << info.out << info.err;
        // info is run on each built file by its full path and must report the size as right for
        // that spec.
        EXPECT_NE(info.out.find("size right"), std::string::npos) << info.out;
    }
}

TEST_F(FonttoolTest, TheEngineReadsTheBuiltFiles) {
    ASSERT_EQ(build->status, 0) << build->err;
    CFontFiles files;
    // Load is given the client folder, not its font subfolder.
    files.Load(dir->path() + "/client");
    ASSERT_EQ(files.FaceCount(), 2);
    // Red 0xFF comes back as 0xF0 in 0xFFF00000, the same red byte ShowRendersUtf8AndGbkText reads
    // from face.png.
    EXPECT_EQ(CFontFiles::FaceColour(files.FacePicture(0)[0]), 0xFFF00000u);
    EXPECT_EQ(CFontFiles::FaceColour(files.FacePicture(1)[0]), 0u);  // alpha below half: transparent
    for (int size : {12, 14, 16}) {
        int gbkInk = 0, asciiInk = 0;
        // 191 trail values per lead byte, counted from trail 0x40 and lead 0x81: (0xD6 - 0x81) *
        // 191 + (0xD0 - 0x40) = 85 * 191 + 144 = 16379.
        const int glyph = (0xD6 - 0x81) * 191 + (0xD0 - 0x40);  // the character for "middle"
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) gbkInk += files.GbkInk(size, glyph, r, c);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < (size == 12 ? 6 : size / 2); ++c) asciiInk += files.AsciiInk(size, 'A' - 32, r, c);
        // Loose lower bounds: more inked cells than the glyph's height, or half of it for ASCII,
        // enough to tell a drawn glyph from a blank one.
        EXPECT_GT(gbkInk, size) << size;
        EXPECT_GT(asciiInk, size / 2) << size;
        // The last row of every GBK glyph is never drawn, so nothing is put there.
        for (int c = 0; c < size; ++c) EXPECT_FALSE(files.GbkInk(size, glyph, size - 1, c));
    }
}

TEST_F(FonttoolTest, ShowRendersUtf8AndGbkText) {
    ASSERT_EQ(build->status, 0) << build->err;
    const ToolResult shown =
        Fonttool({"show", *dir / "client/font", "Hi \xE4\xB8\xAD", "-o", *dir / "show.png", "--size", "16"}, *dir);
    ASSERT_EQ(shown.status, 0) << shown.err;
    sPicture_t picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(*dir / "show.png", &picture, &error)) << error;
    // Three ASCII cells of 8 at size 16, one GBK cell of 16 and one more column: 24 + 16 + 1 = 41
    // wide, and 16 + 1 rows high.
    EXPECT_EQ(picture.width, 8 * 3 + 16 + 1);
    EXPECT_EQ(picture.height, 17);
    int ink = 0;
    // Counts pixels whose alpha byte, the fourth of each four, is not zero.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) ink += picture.rgba[i] != 0;
    EXPECT_GT(ink, 30);
    // A face code drawn from the built face file.
    const ToolResult face = Fonttool({"show", *dir / "client/font", "\xF8\xA1", "-o", *dir / "face.png"}, *dir);
    ASSERT_EQ(face.status, 0) << face.err;
    ASSERT_TRUE(ReadPngFile(*dir / "face.png", &picture, &error)) << error;
    EXPECT_EQ(picture.width, 13);
    // (1 * 13 + 1) * 4 is the red byte of the pixel at row 1, column 1 in a picture 13 wide.
    EXPECT_EQ(picture.rgba[(1 * 13 + 1) * 4], 0xF0);
}

// Exit status 1 marks a file that is wrong or unreadable; status 0 a file info accepts.
TEST_F(FonttoolTest, InfoNamesWrongSizesAndRejectedFaceFiles) {
    TempDir d;
    d.Write("gbk12.fnt", std::string(1000, '\0'));
    d.Write("renamed.bin", std::string(kAsc16FileSize, '\0'));
    d.Write("face.fnt", std::string("\x65\x00", 2));  // 101 pictures
    d.Write("other.txt", "hello");
    ToolResult r = Fonttool({"info", d / "gbk12.fnt"}, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("size wrong: 577584 expected"), std::string::npos) << r.out;
    r = Fonttool({"info", d / "renamed.bin"}, d);
    EXPECT_EQ(r.status, 0);
    // A file of exactly kAsc16FileSize bytes is named as asc16.fnt whatever it is called.
    EXPECT_NE(r.out.find("asc16.fnt"), std::string::npos) << r.out;
    r = Fonttool({"info", d / "face.fnt"}, d);
    EXPECT_EQ(r.status, 1);
    // A count of 101 with no picture data after it is reported as having no faces.
    EXPECT_NE(r.out.find("no faces"), std::string::npos) << r.out;
    EXPECT_EQ(Fonttool({"info", d / "other.txt"}, d).status, 1);
    EXPECT_EQ(Fonttool({"info", d / "missing.fnt"}, d).status, 1);
}

TEST(FonttoolUsageTest, VersionIsTheEngines) {
    TempDir d;
    const ToolResult r = Fonttool({"--version"}, d);
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, newline included, so --version may print nothing else.
    EXPECT_EQ(r.out, std::string("fonttool ") + ENGINE_VERSION_TEXT + "\n");
}

// Status 2 marks a usage error (no command, an unknown command or option, a malformed or absent
// argument), 1 a failure while doing the work, 0 a help request.
TEST(FonttoolUsageTest, HelpUsageAndFailures) {
    TempDir d;
    d.Write("notafont.ttf", "plain text");
    std::string error;
    std::filesystem::create_directories(d / "bad");
    // A 13x12 face picture, one column wider than the 12x12 pictures the suite builds with, must
    // make the build fail with status 1.
    ASSERT_TRUE(WritePngFile(d / "bad/big.png", Solid(13, 12, 0, 0, 0, 255), &error));
    // 65535 x 65535 is 4294836225 pixels, far above the 67108864 named in the expected message.
    const std::vector<uint8_t> huge = PngClaimingSize(65535, 65535);
    d.Write("huge/01.png", std::string(huge.begin(), huge.end()));
    struct Case {
        std::vector<std::string> args;
        int status;
        // An empty message always matches, since find of an empty string returns 0, so only rows
        // that give one check standard error.
        std::string message = "";  // on standard error, when given
    };
    const Case cases[] = {
        {{}, 2},
        {{"-h"}, 0},
        {{"build", "-h"}, 0},
        {{"frobnicate"}, 2},
        {{"build", kFace}, 2},
        {{"build", kFace, "-o", d / "out", "--index", "x"}, 2},
        {{"build", kFace, "-o", d / "out", "--bogus", "1"}, 2},
        {{"build", d / "notafont.ttf", "-o", d / "out"}, 1},
        {{"build", kFace, "-o", d / "out", "--index", "99"}, 1},
        {{"build", kFace, "-o", d / "out", "--faces", d / "bad"}, 1},
        // A 65-byte PNG claiming 65,535 x 65,535 pixels: refused, the file
        // named, before anything of that size is allocated.
        {{"build", kFace, "-o", d / "out", "--faces", d / "huge"}, 1,
         "huge/01.png: the picture is 65535x65535, more than the 67108864 pixels"},
        {{"show", d.path(), "x", "-o", d / "x.png", "--size", "13"}, 2},
        {{"show", d / "missing", "x", "-o", d / "x.png"}, 1},
        {{"info"}, 2},
    };
    for (const Case& c : cases) {
        // Runs RunTool directly instead of the Fonttool helper so it can pass AllocationCap(1024),
        // in the same directory d for every row.
        const ToolResult r = RunTool(FONTTOOL, c.args, d, AllocationCap(1024));
        std::string line;
        // Joins the arguments into one line so a failing row can be identified.
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << line << r.err;
    }
}

}  // namespace
