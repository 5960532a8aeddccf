// qar mount end to end, where this machine lets a test mount through FUSE:
// the mounted folder lists what `qar ls -R` lists, every file reads back
// as `qar cat` gives it, and with --png every .tex file has its picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "package/Qar.h"
#include "support/ToolRun.h"
#include "testing/TempDir.h"
#include "tools/textool/TexWriter.h"

namespace {

namespace fs = std::filesystem;

// Encodes one picture whose red byte is the low byte of the pixel index, so pixel 7 has red 7,
// with green 40, blue 200 and alpha 255. The error text is not checked here.
std::vector<uint8_t> Picture(int width, int height) {
    sPicture_t picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i) picture.rgba.insert(picture.rgba.end(), {uint8_t(i), 40, 200, 255});
    std::string error;
    return EncodeTex({picture}, sTexEncodeOptions_t{}, &error);
}

class QarMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped when /dev/fuse cannot be read and written, or when fusermount3 is
        // not on the path. The package is built only after both checks pass.
        if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse is missing or not usable here";
        if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "fusermount3 is not installed";
        MakePackage();
        fs::create_directories(mountPoint);
    }
    void TearDown() override {
        // The folder is unmounted only when Mount succeeded.
        if (mounted) RunTool("fusermount3", {"-u", mountPoint}, dir);
    }

    void MakePackage() {
        CQar qar;
        ASSERT_TRUE(qar.Create(package.c_str(), 0x10000, true));
        std::string big;
        for (int i = 0; i < 60000; ++i) big += "line " + std::to_string(i) + "\n";  // more than one chunk
        const std::vector<uint8_t> tex = Picture(50, 30);
        // Package paths use backslashes as separators, while the mounted tree and `qar ls -R` use
        // '/'. The entries include an empty file two folders deep, and one name that is not ASCII.
        const struct {
            std::string path;
            std::string content;
            bool compress;
        } files[] = {
            {"readme.txt", "hello\n", false},
            {"maps\\big.map", big, true},
            {"maps\\deep\\empty", "", false},
            {"\xC4\xE3\xBA\xC3\\\xCE\xC4.txt", "gbk names\n", true},  // 你好\文.txt
            {"items\\000\\00001.tex", std::string(tex.begin(), tex.end()), false},
        };
        for (const auto& f : files) {
            ASSERT_NE(qar.AddFileFromMemory(f.path.c_str(), f.content.data(), uint32_t(f.content.size()), false,
                                            f.compress, false),
                      nullptr);
        }
        // The package is closed before the tool opens it.
        qar.Close();
    }

    // Mounts; skips the test when this machine refuses to mount (the caller
    // returns when IsSkipped()).
    void Mount(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"mount", package, mountPoint};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolResult result = RunTool(QAR_TOOL, args, dir);
        // Only a failure whose message contains "cannot mount" counts as a skip. Any other
        // non-zero status fails the test.
        if (result.status != 0 && result.err.find("cannot mount") != std::string::npos) {
            GTEST_SKIP() << "this machine does not allow mounting: " << result.err;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        mounted = true;
    }

    // Every path below the mount point, folders with a trailing '/'.
    std::set<std::string> Listed() {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(mountPoint)) {
            // Folders get a trailing '/' so this set can be compared line for line with the output
            // of `qar ls -R`.
            paths.insert(fs::relative(entry.path(), mountPoint).string() + (entry.is_directory() ? "/" : ""));
        }
        return paths;
    }

    // The package and the mount point both live in this temporary folder, which is also the tool's
    // working directory.
    TempDir dir;
    std::string package = dir / "p.qar";
    std::string mountPoint = dir / "mnt";
    bool mounted = false;
};

}  // namespace

TEST_F(QarMountTest, ListsTheTreeOfLsAndReadsEveryFileBackByteForByte) {
    Mount({});
    // Mount may have skipped or failed the test, and in either case there is nothing to check.
    if (IsSkipped() || HasFatalFailure()) return;
    ToolResult ls = RunTool(QAR_TOOL, {"ls", "-R", package}, dir);
    ASSERT_EQ(ls.status, 0);
    std::set<std::string> expected;
    std::istringstream lines(ls.out);
    // Each output line of `ls -R` is one expected path.
    for (std::string line; std::getline(lines, line);) expected.insert(line);
    EXPECT_EQ(Listed(), expected);
    EXPECT_TRUE(expected.count("你好/文.txt"));
    for (const std::string& path : expected) {
        if (path.back() == '/') continue;
        ToolResult cat = RunTool(QAR_TOOL, {"cat", package, path}, dir);
        ASSERT_EQ(cat.status, 0) << path;
        std::ifstream in(mountPoint + "/" + path, std::ios::binary);
        // The whole mounted file is read in binary, so its bytes can be compared exactly with the
        // output of `qar cat`.
        const std::string read((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(read == cat.out) << path << ": " << read.size() << " bytes, qar cat gives " << cat.out.size();
        EXPECT_EQ(fs::file_size(mountPoint + "/" + path), cat.out.size()) << path;
    }
}

TEST_F(QarMountTest, ReadOnly) {
    Mount({});
    if (IsSkipped() || HasFatalFailure()) return;
    // The mount refuses both an append to an existing file and the creation of a new one.
    EXPECT_FALSE(std::ofstream(mountPoint + "/readme.txt", std::ios::app).good());
    EXPECT_FALSE(std::ofstream(mountPoint + "/new.txt").good());
}

TEST_F(QarMountTest, PngShowsEveryTexAsItsPicture) {
    Mount({"--png"});
    if (IsSkipped() || HasFatalFailure()) return;
    // With --png, each .tex file keeps its entry and gains a .png beside it. Files that are not
    // textures get no picture.
    const std::set<std::string> listed = Listed();
    EXPECT_TRUE(listed.count("items/000/00001.tex"));
    ASSERT_TRUE(listed.count("items/000/00001.png"));
    EXPECT_FALSE(listed.count("readme.png"));
    sPicture_t picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(mountPoint + "/items/000/00001.png", &picture, &error)) << error;
    EXPECT_EQ(picture.width, 50);
    EXPECT_EQ(picture.height, 30);
    // Pixel 7 was encoded with red 7 and blue 200, so both values must come back unchanged from
    // the PNG.
    EXPECT_EQ(picture.rgba[4 * 7 + 0], 7);  // red of pixel 7, as encoded
    EXPECT_EQ(picture.rgba[4 * 7 + 2], 200);
}
