#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "testing/TempDir.h"

using namespace platform;

namespace {

// Runs a test body in a temporary working directory.
class CwdGuard {
public:
    explicit CwdGuard(const std::string& dir) {
        char buffer[4096];
        m_old = getcwd(buffer, sizeof buffer);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~CwdGuard() { EXPECT_EQ(chdir(m_old.c_str()), 0); }

private:
    std::string m_old;
};

}  // namespace

TEST(PathTest, SeparatorsAndGbkTrailBytes) {
    struct Case {
        std::string engine;
        std::string native;
    };
    const Case cases[] = {
        {"a\\b\\c.tex", "a/b/c.tex"},
        {"a/b\\c", "a/b/c"},
        // 0x81 0x5C is one GBK character whose trail byte is a backslash.
        {"dir\\\x81\x5C\\x", GbkToUtf8("dir/\x81\x5C") + "/x"},
        // 0xD6 0xD0 ("中") followed by a real separator.
        {"\xD6\xD0\\x", "\xE4\xB8\xAD/x"},
        // A leading backslash comes from an empty folder: stay relative.
        {"\\ini\\launcher.ini", "ini/launcher.ini"},
        {"\\\\ini\\x", "ini/x"},
        {"/abs/path", "/abs/path"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToNativePath(c.engine), c.native) << c.engine;
}

TEST(PathTest, ResolvesComponentsIgnoringAsciiCase) {
    TempDir dir;
    dir.Write("Data/Texture1/00001.TEX", "x");
    std::string resolved = ResolvePath(dir.path() + "\\data\\TEXTURE1\\00001.tex");
    EXPECT_EQ(resolved, dir.path() + "/Data/Texture1/00001.TEX");
    EXPECT_TRUE(FileExists((dir.path() + "\\DATA\\texture1\\00001.Tex").c_str()));

    // A missing tail keeps the case it was given, below the resolved folders.
    EXPECT_EQ(ResolvePath(dir.path() + "\\data\\New\\file.bin"), dir.path() + "/Data/New/file.bin");

    // New entries are found again after the folder changes.
    dir.Write("Data/Texture1/Second.tex", "y");
    EXPECT_EQ(ResolvePath(dir.path() + "/data/texture1/SECOND.TEX"), dir.path() + "/Data/Texture1/Second.tex");
}

TEST(PathTest, EmptyFolderGuardStaysInTheWorkingDirectory) {
    TempDir dir;
    dir.Write("ini/launcher.ini", "[Config]\r\n");
    CwdGuard cwd(dir.path());
    EXPECT_TRUE(FileExists("\\ini\\launcher.ini"));
    EXPECT_TRUE(FileExists("\\INI\\Launcher.ini"));
}

TEST(PathTest, FoldersNeverOpenAsFiles) {
    TempDir dir;
    dir.Write("sub/file", "abc");
    EXPECT_EQ(OpenFile((dir.path() + "/sub").c_str(), "rb"), nullptr);
    EXPECT_LT(OpenFileDescriptor((dir.path() + "/sub").c_str(), 0), 0);
    FILE* f = OpenFile((dir.path() + "\\SUB\\FILE").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(OpenFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(OpenFile("", "rb"), nullptr);
}

TEST(PathTest, GbkNamesAreUtf8OnDisk) {
    TempDir dir;
    std::string gbkName = "\xD6\xD0\xCE\xC4.ini";  // "中文.ini"
    FILE* f = OpenFile((dir.path() + "\\" + gbkName).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(dir.Exists("\xE4\xB8\xAD\xE6\x96\x87.ini"));
    auto found = FindFiles((dir.path() + "\\*.ini").c_str());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, gbkName);
}
