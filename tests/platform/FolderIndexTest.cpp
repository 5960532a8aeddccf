// The folder index answers every lookup exactly as opening "folder\name"
// folder by folder would, while other code changes the folders on disk
// between lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/FolderIndex.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The content of an open file, or "(none)".
std::string Content(FILE* file) {
    // A null file means nothing was found. Otherwise the whole file is read and then closed, so
    // each call uses up its file.
    if (!file) return "(none)";
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

class FolderIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only Texture2 is created here. Texture1 is left for the steps to make, under different
        // cases.
        folders = {dir / "Data/Texture1", dir / "Data/Texture2"};
        fs::create_directories(dir / "Data/Texture2");
        index.SetFolders(folders);
    }

    // The index against the folder-by-folder probe it stands in for.
    void ExpectSame(const std::string& name, const std::string& expected) {
        // The reference probe tries each folder in order and takes the first file that opens,
        // which is the answer the index must match.
        std::string probed = "(none)";
        for (const std::string& folder : folders) {
            if (FILE* file = platform::OpenFile((folder + "\\" + name).c_str(), "rb")) {
                probed = Content(file);
                break;
            }
        }
        // The expected text is checked against the probe as well, so a wrong expectation cannot
        // pass just because the index is wrong in the same way.
        EXPECT_EQ(probed, expected) << name;
        int64_t size = -1;
        // OpenFirst returns the open file and fills in size. With no match it returns null.
        FILE* file = index.OpenFirst(name, &size);
        const bool opened = file != nullptr;
        const std::string content = Content(file);
        EXPECT_EQ(content, expected) << name;
        // The size comes from the open itself, so it is the file's as it is now.
        if (opened) {
            EXPECT_EQ(size, static_cast<int64_t>(content.size())) << name;
        }
    }

    TempDir dir;
    std::vector<std::string> folders;
    platform::CFolderIndex index;
};

TEST_F(FolderIndexTest, EveryChangeOnDiskIsSeenByTheNextLookup) {
    // The index must already be watching before the steps begin.
    ASSERT_TRUE(index.Watching());
    struct Step {
        const char* what;
        std::function<void(TempDir&)> change;
        const char* name;
        const char* expected;
    } steps[] = {
        {"nothing there", [](TempDir&) {}, "items\\a.tex", "(none)"},
        {"a new sub-folder in the second folder",
         [](TempDir& d) { d.Write("Data/Texture2/items/a.tex", "two"); }, "items\\a.tex", "two"},
        {"the first folder appears, under another case",
         [](TempDir& d) { d.Write("Data/TEXTURE1/Items/A.TEX", "one"); }, "items\\a.tex", "one"},
        {"deleted from the first folder",
         [](TempDir& d) { fs::remove(d / "Data/TEXTURE1/Items/A.TEX"); }, "ITEMS\\A.tex", "two"},
        {"renamed",
         [](TempDir& d) { fs::rename(d / "Data/Texture2/items/a.tex", d / "Data/Texture2/items/b.tex"); },
         "items\\a.tex", "(none)"},
        {"found under its new name", [](TempDir&) {}, "items\\b.tex", "two"},
        {"its case changed",
         [](TempDir& d) { fs::rename(d / "Data/Texture2/items/b.tex", d / "Data/Texture2/items/B.Tex"); },
         "items\\b.tex", "two"},
        {"a folder renamed under the file",
         [](TempDir& d) { fs::rename(d / "Data/Texture2/items", d / "Data/Texture2/other"); }, "other\\b.tex", "two"},
        {"rewritten in place, longer",
         [](TempDir& d) { d.Write("Data/Texture2/other/B.Tex", "two, rewritten"); }, "other\\b.tex",
         "two, rewritten"},
        {"the old folder name is gone", [](TempDir&) {}, "items\\b.tex", "(none)"},
        {"names that differ only in case: the probe decides",
         [](TempDir& d) {
             // Two names that differ only in case. The expected content is whichever file the
             // probe opens.
             d.Write("Data/Texture2/dup.tex", "lower");
             d.Write("Data/Texture2/DUP.tex", "upper");
         },
         "Dup.tex", "upper"},
        {"a folder is not a file", [](TempDir& d) { fs::create_directories(d / "Data/TEXTURE1/dir.tex"); },
         "dir.tex", "(none)"},
        {"a whole tree removed", [](TempDir& d) { fs::remove_all(d / "Data/Texture2/other"); }, "other\\b.tex",
         "(none)"},
        {"the first folder removed and made again",
         [](TempDir& d) {
             // The first folder disappears and comes back in lower case with a deep new tree. The
             // lookup must find it with no call to the index in between.
             fs::remove_all(d / "Data/TEXTURE1");
             d.Write("Data/texture1/deep/er/still/c.tex", "again");
         },
         "deep\\er\\still\\c.tex", "again"},
    };
    // The steps run in order and each builds on the disk state left by the ones before, so
    // reordering them changes what each lookup should return.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The change is made and the lookup follows at once, with nothing in between.
        step.change(dir);
        ExpectSame(step.name, step.expected);
    }
}

TEST_F(FolderIndexTest, SymbolicLinksAndDotNamesAreProbed) {
    dir.Write("outside/secret.tex", "linked");
    fs::create_directories(dir / "Data/Texture1");
    fs::create_directory_symlink(dir / "outside", dir / "Data/Texture1/link");
    // A link inside a folder is followed to a file outside it.
    ExpectSame("link\\secret.tex", "linked");
    dir.Write("Data/Texture2/x.tex", "x");
    // sub does not exist, so the probe fails even though the dotted path would lead to x.tex.
    ExpectSame("sub\\..\\x.tex", "(none)");
    // A leading . stays in the same folder.
    ExpectSame(".\\x.tex", "x");
}

TEST_F(FolderIndexTest, FoldersWhoseParentCannotBeWatchedAreProbed) {
    // No parent to watch: every lookup of that folder probes, and still sees
    // the folder once it exists.
    folders = {dir / "Missing/Parent/Texture1", dir / "Data/Texture2"};
    // Setting the folders again replaces the list given in SetUp.
    index.SetFolders(folders);
    ExpectSame("a.tex", "(none)");
    dir.Write("Missing/Parent/Texture1/a.tex", "late");
    ExpectSame("a.tex", "late");
}

}  // namespace
