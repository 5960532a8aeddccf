/*
 * Exercises the file layer on a real temporary folder: wildcard listing, folder creation, copying,
 * attributes, moving, deleting and sizes. Names given with backslashes or in another case must
 * still find the entry on disk. The FIFO test checks that every way of opening a file, the ini
 * reader included, refuses a named pipe instead of blocking.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/win/File.h"
#include "platform/win/Ini.h"
#include "support/Fifo.h"
#include "testing/TempDir.h"

using namespace platform;

TEST(FileTest, WildcardListingIsSortedAndCaseInsensitive) {
    TempDir dir;
    // The mixed-case names check that sorting ignores case and compares character by character, so
    // texture10 sorts before Texture2.
    for (const char* name : {"b.hash", "A.HASH", "c.txt", "Texture2.qar.hash", "texture10.qar.hash", "noext"}) {
        dir.Write(name, "");
    }
    // A directory whose name matches the pattern is listed too, marked by isDirectory.
    mkdir((dir / "Sub.hash").c_str(), 0755);

    auto names = [](const std::vector<FindData>& found) {
        std::vector<std::string> out;
        for (const FindData& f : found) out.push_back(f.name + (f.isDirectory ? "/" : ""));
        return out;
    };
    // Backslash separators are accepted, and the pattern matches names ignoring case.
    EXPECT_EQ(names(FindFiles((dir.path() + "\\*.hash").c_str())),
              (std::vector<std::string>{"A.HASH", "b.hash", "Sub.hash/", "texture10.qar.hash", "Texture2.qar.hash"}));
    EXPECT_EQ(names(FindFiles((dir.path() + "\\TEXTURE*.hash").c_str())),
              (std::vector<std::string>{"texture10.qar.hash", "Texture2.qar.hash"}));
    // Six files plus the Sub.hash folder make 7.
    EXPECT_EQ(FindFiles((dir.path() + "/*.*").c_str()).size(), 7u);  // "noext" too
    // A question mark stands for exactly one character.
    EXPECT_EQ(names(FindFiles((dir.path() + "/?.txt").c_str())), std::vector<std::string>{"c.txt"});
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(FindFiles((dir.path() + "/missing/*").c_str()).empty());
}

TEST(FileTest, ListingDoesNotFollowSymbolicLinks) {
    TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    auto found = FindFiles((dir.path() + "/*").c_str());
    // The link sorts before real and is reported as a link, not as a directory, even though it
    // points at one.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "link");
    EXPECT_TRUE(found[0].isSymlink);
    EXPECT_FALSE(found[0].isDirectory);
    EXPECT_TRUE(found[1].isDirectory);
}

TEST(FileTest, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // *.* matches a name with no dot, ? needs exactly one character, and a run of stars acts as
    // one star.
    const Case cases[] = {
        {"*", "anything", true},     {"*.*", "noext", true},       {"*.hash", "a.HASH", true},
        {"Data*.hash", "data1.qar.hash", true}, {"Data*.hash", "Texture1.hash", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},        {"*x", "abc", false},         {"**a", "ba", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileTest, FoldersOneLevelAndWithParents) {
    TempDir dir;
    // CreateDirectoryA makes one level only, so it fails while a is missing.
    EXPECT_FALSE(CreateDirectoryA((dir.path() + "\\a\\b").c_str()));
    EXPECT_TRUE(CreateDirectoryA((dir.path() + "\\a").c_str()));
    // The existence check ignores case, so A counts as the existing a.
    EXPECT_FALSE(CreateDirectoryA((dir.path() + "\\A").c_str()));  // exists under another case
    // The tree walk reuses the existing a for A and makes b and c under it. Running it again when
    // every level exists still succeeds.
    EXPECT_TRUE(CreateDirectoryTree((dir.path() + "\\A\\b\\c").c_str()));
    EXPECT_TRUE(DirectoryExists((dir.path() + "/a/b/c").c_str()));
    EXPECT_TRUE(CreateDirectoryTree((dir.path() + "\\a\\b\\c").c_str()));
    dir.Write("file", "x");
    // A path component that is a file stops the tree from being made.
    EXPECT_FALSE(CreateDirectoryTree((dir.path() + "/file/sub").c_str()));
}

TEST(FileTest, CopyAndReadOnlyAttribute) {
    TempDir dir;
    dir.Write("src.ini", "content");
    std::string src = dir / "src.ini", dst = dir / "dst.ini";
    EXPECT_TRUE(CopyFileA(src.c_str(), dst.c_str(), false));
    EXPECT_EQ(dir.Read("dst.ini"), "content");
    // With the third argument set, an existing target is refused.
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), true));

    EXPECT_EQ(GetFileAttributesA(dst.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(dst.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    // Read-only clears every write bit (0222) on disk.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // A read-only target is not overwritten.
    dir.Write("src.ini", "changed");
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), false));
    EXPECT_EQ(dir.Read("dst.ini"), "content");
    EXPECT_TRUE(SetFileAttributesA(dst.c_str(), GetFileAttributesA(dst.c_str()) & ~FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(CopyFileA(src.c_str(), dst.c_str(), false));
    EXPECT_EQ(dir.Read("dst.ini"), "changed");

    // A missing source fails. GetFileAttributesA reports a missing path as INVALID_FILE_ATTRIBUTES
    // and a folder as FILE_ATTRIBUTE_DIRECTORY.
    EXPECT_FALSE(CopyFileA((dir / "missing").c_str(), dst.c_str(), false));
    EXPECT_EQ(GetFileAttributesA((dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(dir.path().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // No temporary file is left behind.
    EXPECT_EQ(FindFiles((dir.path() + "/*").c_str()).size(), 2u);
}

TEST(FileTest, DeleteMoveAndSize) {
    TempDir dir;
    dir.Write("a", "12345");
    // The size lookup ignores case, so A finds a. A missing file gives -1.
    EXPECT_EQ(GetFileSize((dir / "A").c_str()), 5);
    EXPECT_TRUE(MoveFileA((dir / "a").c_str(), (dir / "b").c_str()));
    EXPECT_EQ(GetFileSize((dir / "a").c_str()), -1);
    EXPECT_TRUE(DeleteFileA((dir / "B").c_str()));
    EXPECT_FALSE(DeleteFileA((dir / "b").c_str()));
    // DeleteFileA refuses a folder.
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));
}

// A FIFO in a file's place: every open refuses it at once, for reading and
// for writing, instead of waiting for the other end.
TEST(FileTest, EveryOpenRefusesAFifoWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_TRUE(MakeFifo(fifo));
    std::vector<uint8_t> bytes;
    // Each helper closes what it opened, so only whether the open succeeded matters.
    auto openedFile = [](FILE* file) {
        if (file) std::fclose(file);
        return file != nullptr;
    };
    auto openedDescriptor = [](int fd) {
        if (fd >= 0) close(fd);
        return fd >= 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> opens;
    };
    // The ini case counts as opened whenever it returns anything other than its default of 7.
    const Case cases[] = {
        {"OpenFile rb", [&] { return openedFile(OpenFile(fifo.c_str(), "rb")); }},
        {"OpenFile wb", [&] { return openedFile(OpenFile(fifo.c_str(), "wb")); }},
        {"OpenNativeFile rb", [&] { return openedFile(OpenNativeFile(fifo.c_str(), "rb")); }},
        {"OpenFileDescriptor read", [&] { return openedDescriptor(OpenFileDescriptor(fifo.c_str(), O_RDONLY)); }},
        {"OpenFileDescriptor write", [&] { return openedDescriptor(OpenFileDescriptor(fifo.c_str(), O_WRONLY)); }},
        {"ReadWholeFile", [&] { return ReadWholeFile(fifo.c_str(), 100, bytes); }},
        {"CopyFileA from it", [&] { return CopyFileA(fifo.c_str(), (dir / "copy").c_str(), false); }},
        {"ini read", [&] { return GetPrivateProfileIntA("s", "k", 7, fifo.c_str()) != 7; }},
    };
    for (const Case& c : cases) {
        // Starts true, so a call that never ran still fails the check below.
        bool opened = true;
        EXPECT_TRUE(ReturnsPromptly([&] { opened = c.opens(); }, {fifo})) << c.name;
        EXPECT_FALSE(opened) << c.name;
    }
}
