/*
 * Tests reading of packages built with CQar. Each fixture writes a three-file package with Create,
 * WriteFile and Commit. The tests then reopen it with combinations of QAR_OPEN_READ (key index),
 * QAR_OPEN_TREE (name tree) and QAR_OPEN_NAME_KEYS, and check lookups, seeks and reads on numbered
 * channels, a package embedded at a base offset, and fallback between the two header copies. Open
 * needs at least one of the index flags, and each lookup answers only from an index that the open
 * built. The path-lookup tests open one package twice, once with QAR_OPEN_WRITE and once read-only
 * with QAR_OPEN_TREE, and expect the same answer for every query.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QarSupport.h"
#include "support/RawPackage.h"
#include "testing/TempDir.h"
#include "package/NameKey.h"
#include "package/Qar.h"

namespace {

class QarReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nested two folders deep, so DirectoriesAndPaths can check how GetFolder reports a
        // multi-level folder.
        path = dir / "game/data/a.qar";
        CQar writer;
        ASSERT_TRUE(writer.Create(path.c_str(), 4096, false));
        // The paths mix '\\' and '/' separators and upper and lower case, so lookups can be tried
        // in both forms; the ten bytes of x.bin give SeekEntry a known end.
        ASSERT_TRUE(writer.WriteFile("Data\\x.bin", "0123456789", 10, false, false));
        ASSERT_TRUE(writer.WriteFile("Data/Map/0.map", "map", 3, false, false));
        ASSERT_TRUE(writer.WriteFile("root.txt", "r", 1, false, false));
        // Without Commit the records are not written, and a later Open would not see the three
        // files.
        ASSERT_TRUE(writer.Commit());
    }
    TempDir dir;
    std::string path;
};

TEST_F(QarReadTest, FreshObjectAndClosedCalls) {
    CQar q;
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NONE);
    // 0xFFFFFFFF is what a closed package reports as its tag, and the call itself sets NOT_OPEN,
    // which changes the error code that a fresh object starts with.
    EXPECT_EQ(q.GetPackageTag(), 0xFFFFFFFFu);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_OPEN);
    EXPECT_EQ(q.GetHeader(), nullptr);
    EXPECT_EQ(q.GetDataAreaSize(), 0u);
    EXPECT_FALSE(q.Reserved64());
    // Flags of 0 ask for no index at all, so this fails as ARGUMENT rather than as a file error,
    // even though the path exists.
    EXPECT_FALSE(q.Open(path.c_str(), 0, 0));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_ARGUMENT);
    EXPECT_FALSE(q.Open((dir / "missing.qar").c_str(), 0, QAR_OPEN_READ));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_HANDLE);
    CQar ok;
    ASSERT_TRUE(ok.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    EXPECT_EQ(ok.GetLastError(), QAR_ERROR_NONE);  // success leaves the code alone
}

TEST_F(QarReadTest, KeyIndexOnlyOpen) {
    CQar q;
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ));
    // READ alone builds only the key index, so there is no tree root, and name lookups through the
    // tree report NOT_OPEN.
    EXPECT_EQ(q.GetRoot(), nullptr);
    EXPECT_EQ(q.FindFile("Data\\x.bin"), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_OPEN);
    QarLocation* location = q.FindLocation("DATA\\X.BIN");  // keys ignore ASCII case
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->storedSize, 10u);
    // FindLocationByKey takes a ready key; the lower-case path gives the same key as the
    // mixed-case "Data/Map/0.map" that was written.
    EXPECT_EQ(q.FindLocationByKey(ComputeNameKey("data\\map\\0.map"))->storedSize, 3u);
    EXPECT_EQ(q.FindLocation("Data\\nothing"), nullptr);
}

TEST_F(QarReadTest, NamesAreExactKeysAreNot) {
    CQar byName;
    ASSERT_TRUE(byName.Open(path.c_str(), 0, QAR_OPEN_TREE));
    EXPECT_NE(byName.FindLocation("Data\\x.bin"), nullptr);
    // Without NAME_KEYS a tree open matches names exactly, so the upper-case spelling finds
    // nothing.
    EXPECT_EQ(byName.FindLocation("DATA\\X.BIN"), nullptr);
    EXPECT_EQ(byName.FindFile("Data/x.bin"), byName.FindFile("Data\\x.bin"));  // '/' separates as '\\' does
    CQar byKey;
    // NAME_KEYS adds the key index to a tree open, so FindLocation and FindFile then accept any
    // ASCII case.
    ASSERT_TRUE(byKey.Open(path.c_str(), 0, QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS));
    EXPECT_NE(byKey.FindLocation("DATA\\X.BIN"), nullptr);
    EXPECT_NE(byKey.FindFile("data\\MAP\\0.map"), nullptr);
    // OpenLinkByKey opens root.txt on channel 2, so GetEntrySize on that channel reports its
    // single byte.
    EXPECT_NE(byKey.OpenLinkByKey(ComputeNameKey("root.txt"), 2), nullptr);
    EXPECT_EQ(byKey.GetEntrySize(2), 1u);
}

TEST_F(QarReadTest, DirectoriesAndPaths) {
    CQar q;
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_TREE));
    std::string folder = dir.path() + "/game/data";
    // GetFolder reports the folder with '\\' separators, so the expected text is converted before
    // the comparison.
    for (char& c : folder)
        if (c == '/') c = '\\';
    EXPECT_EQ(std::string(q.GetFolder()), folder);
    EXPECT_STREQ(q.GetFileName(), "a.qar");
    // The empty path names the root itself.
    EXPECT_EQ(q.FindDirectory(""), q.GetRoot());
    // A trailing separator, an empty component between two separators, and a file name all fail to
    // name a directory.
    EXPECT_EQ(q.FindDirectory("Data\\"), nullptr);
    EXPECT_EQ(q.FindDirectory("Data\\\\Map"), nullptr);
    EXPECT_EQ(q.FindDirectory("root.txt"), nullptr);
    QarDirectory* map = q.FindDirectory("Data/Map");
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(q.GetDirectoryPath(map), "Data\\Map");
    EXPECT_STREQ(q.GetDirectoryPath(q.GetRoot()), "");
    // The root has its own info record, named "Root", whose flags are exactly QAR_DIRECTORY.
    EXPECT_STREQ(q.GetRoot()->link->info->name, "Root");
    EXPECT_EQ(q.GetRoot()->link->info->flags, QAR_DIRECTORY);
    CQar other;
    // Open fails for a missing file but still splits the path: "C:/game/data" comes back with
    // '\\', and a bare name leaves an empty folder.
    EXPECT_FALSE(other.Open("C:/game/data/a.qar", 0, QAR_OPEN_READ));
    EXPECT_STREQ(other.GetFolder(), "C:\\game\\data");
    EXPECT_STREQ(other.GetFileName(), "a.qar");
    EXPECT_FALSE(other.Open("a.qar", 0, QAR_OPEN_READ));
    EXPECT_STREQ(other.GetFolder(), "");
    EXPECT_STREQ(other.GetFileName(), "a.qar");
}

TEST_F(QarReadTest, ChannelsSeekAndRead) {
    CQar q;
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    ASSERT_NE(q.OpenFile("Data\\x.bin", 0), nullptr);
    EXPECT_EQ(q.GetEntrySize(0), 10u);
    char buffer[100];
    // offset is measured from the start for origin 0 and from the end for origin 2; rest is what a
    // read of up to 100 bytes returns after the seek. For example 5 from the start leaves "56789",
    // 3 from the end leaves "789", and an offset of 10 is refused with either origin.
    struct Case {
        uint32_t offset;
        int origin;
        bool ok;
        std::string rest;
    } cases[] = {
        {5, 0, true, "56789"}, {3, 2, true, "789"}, {10, 0, false, ""}, {10, 2, false, ""}, {9, 0, true, "9"},
    };
    for (const Case& c : cases) {
        // Rewinds before each case, so a refused seek cannot carry a position into the next case.
        ASSERT_TRUE(q.SeekEntry(0, 0, 0));
        EXPECT_EQ(q.SeekEntry(c.offset, c.origin, 0), c.ok) << c.offset << "/" << c.origin;
        if (!c.ok) continue;
        int n = q.ReadEntry(buffer, 100, 0);
        EXPECT_EQ(std::string(buffer, n), c.rest);
    }
    // Origin 1 from 4: +5 fine, +6 reaches the end.
    ASSERT_TRUE(q.SeekEntry(4, 0, 0));
    EXPECT_FALSE(q.SeekEntry(6, 1, 0));
    EXPECT_TRUE(q.SeekEntry(5, 1, 0));
    // 4 + 5 = 9, which leaves exactly one of the ten bytes to read.
    EXPECT_EQ(q.ReadEntry(buffer, 100, 0), 1);
    // Channel 1 reads do not move channel 0.
    ASSERT_TRUE(q.SeekEntry(2, 0, 0));
    ASSERT_NE(q.OpenFile("Data\\x.bin", 1), nullptr);
    EXPECT_EQ(q.ReadEntry(buffer, 4, 1), 4);
    // Channel 0 is still at offset 2 after channel 1 read four bytes, so it reads "23".
    EXPECT_EQ(q.ReadEntry(buffer, 2, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    EXPECT_TRUE(q.CloseEntry(0));
    // Once CloseEntry has run, channel 0 reads nothing and reports offset -1 until an entry is
    // opened on it again.
    EXPECT_EQ(q.ReadEntry(buffer, 4, 0), 0);
    EXPECT_EQ(q.GetEntryOffset(0), -1);
    // The returned offset is absolute in the package file, and positive because the header comes
    // before the data; a missing name gives -1.
    int64_t offset = q.OpenFileAndGetOffset("Data\\x.bin", 2);
    ASSERT_GT(offset, 0);
    EXPECT_EQ(offset, q.GetEntryOffset(2));
    EXPECT_EQ(q.OpenFileAndGetOffset("nope", 2), -1);
    EXPECT_EQ(q.ReadEntry(buffer, 4, 7), 0);  // no such channel
    // Channel 3 has no handle, while channel 1 still holds x.bin open from above.
    EXPECT_EQ(q.GetHandle(3), -1);
    EXPECT_GE(q.GetHandle(1), 0);
    // Raw reads see the header magic at the base.
    EXPECT_EQ(q.SeekRaw(0, 0), 0);
    EXPECT_EQ(q.ReadRaw(buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "\x01RAQ", 4), 0);
}

TEST_F(QarReadTest, EmbeddedAtABase) {
    std::string bytes = dir.Read("game/data/a.qar");
    // 1000 filler bytes come before the package and trailing bytes after it, so Open must take
    // base 1000 and ignore what follows.
    dir.Write("big.bin", std::string(1000, '#') + bytes + "trailer");
    CQar q;
    ASSERT_TRUE(q.Open((dir / "big.bin").c_str(), 1000, QAR_OPEN_READ | QAR_OPEN_TREE));
    CQar plain;
    ASSERT_TRUE(plain.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    EXPECT_EQ(qartest::Snapshot(q), qartest::Snapshot(plain));
    // No entry has been opened on channel 0 yet, so the offset is -1.
    EXPECT_EQ(q.GetEntryOffset(0), -1);
    ASSERT_NE(q.OpenFile("root.txt", 0), nullptr);
    // GetEntryOffset is absolute in the containing file, so the embedded offset is the plain
    // offset plus the 1000-byte base.
    EXPECT_EQ(q.GetEntryOffset(0), plain.OpenFileAndGetOffset("root.txt", 0) + 1000);
}

TEST_F(QarReadTest, RecordByRecordModeReadsTheSame) {
    CQar q;
    // Set before Open, so this open reads the index record by record; the snapshot must still find
    // all three files.
    q.SetCacheIndex(false);
    EXPECT_FALSE(q.GetCacheIndex());
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    qartest::Content c = qartest::Snapshot(q);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c["Data\\x.bin"], "0123456789");
    EXPECT_NE(q.FindLocation("Data\\Map\\0.map"), nullptr);
}

TEST_F(QarReadTest, CopyTwoFallbackAndBothDirty) {
    // Mark copy 1 dirty: the package opens from copy 2. After the second
    // commit copy 2 holds the first commit (with the three files).
    {
        CQar w;
        // A second commit that adds later.txt; per the comment above, copy 2 then holds the first
        // commit with its three files.
        ASSERT_TRUE(w.Open(path.c_str(), 0, QAR_OPEN_WRITE));
        ASSERT_TRUE(w.WriteFile("later.txt", "L", 1, false, false));
        ASSERT_TRUE(w.Commit());
    }
    std::string bytes = dir.Read("game/data/a.qar");
    // Byte 63 is taken as the dirty mark of header copy 1, so Open has to fall back to copy 2,
    // which has no later.txt.
    bytes[63] = 1;
    dir.Write("game/data/a.qar", bytes);
    {
        CQar q;
        ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
        qartest::Content c = qartest::Snapshot(q);
        EXPECT_EQ(c.size(), 3u);
        EXPECT_EQ(c.count("later.txt"), 0u);
    }
    // Byte 127 marks copy 2 as well, so neither copy is usable: Open reports NOT_PACKAGE and
    // leaves no handle open on either channel.
    bytes[127] = 1;
    dir.Write("game/data/a.qar", bytes);
    CQar q;
    EXPECT_FALSE(q.Open(path.c_str(), 0, QAR_OPEN_READ));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_PACKAGE);
    EXPECT_EQ(q.GetHandle(0), -1);
    EXPECT_EQ(q.GetHandle(1), -1);
}

TEST(QarPathLookupTest, ReadOnlyPathIndexAnswersAsTheWalk) {
    // Odd names a walk treats in its own way: a '/' inside a name, empty
    // names, a file and a directory of the same name, a later child with the
    // same name, a backslash inside a name (a lookup reads '/' as '\\').
    using rawqar::Record;
    // For a directory the first two fields are its first child's record index and its child count;
    // for a file the first is its start block. For example Root's children are records 1 to 9, and
    // directory a's are 10 and 11 (file g and directory b).
    std::vector<Record> records = {
        {1, 9, 0, "Root", QAR_DIRECTORY},  {10, 2, 0, "a", QAR_DIRECTORY},  {12, 1, 0, "x/y", QAR_DIRECTORY},
        {13, 1, 0, "", QAR_DIRECTORY},     {0, 1, 0, "f", QAR_FILE},        {1, 1, 0, "a", QAR_FILE},
        {2, 1, 0, "", QAR_FILE},           {3, 1, 0, "dup", QAR_FILE},      {4, 1, 0, "dup", QAR_FILE},
        {5, 1, 0, "b\\c", QAR_FILE},       {6, 1, 0, "g", QAR_FILE},        {14, 1, 0, "b", QAR_DIRECTORY},
        {7, 1, 0, "h", QAR_FILE},          {8, 1, 0, "e", QAR_FILE},        {9, 1, 0, "", QAR_FILE},
    };
    TempDir dir;
    const std::string path = dir / "odd.qar";
    ASSERT_TRUE(rawqar::Write(path, records, 16));
    CQar walk, indexed;
    // The QAR_OPEN_WRITE open gives the answers that the read-only QAR_OPEN_TREE index is checked
    // against, query by query.
    ASSERT_TRUE(walk.Open(path.c_str(), 0, QAR_OPEN_WRITE));
    ASSERT_TRUE(indexed.Open(path.c_str(), 0, QAR_OPEN_TREE));
    // Both lambdas turn a miss into -1, so a null result and a found entry compare as different
    // values.
    auto block = [](QarLink* link) { return link ? static_cast<int64_t>(link->location->startBlock) : -1; };
    auto first = [](QarDirectory* d) { return d ? static_cast<int64_t>(d->link->location->startBlock) : -1; };
    for (const char* query : {"f", "a", "", "dup", "b\\c", "a\\g", "a\\b\\", "a\\b", "x/y\\h", "\\e", "\\f",
                              "\\\\f", "a\\\\g", "x\\y\\h", "a/g", "\\a\\g", "A\\g", "missing", "a\\b\\\\"}) {
        EXPECT_EQ(block(indexed.FindFile(query)), block(walk.FindFile(query))) << query;
    }
    // Of the two files named dup, the later record (block 4) is the one found.
    EXPECT_EQ(block(indexed.FindFile("dup")), 4);
    EXPECT_EQ(block(indexed.FindFile("x/y\\h")), -1);  // '/' separates: no lookup reaches a name holding it
    // "a/g" reaches g at block 6, because '/' is read as '\\'.
    EXPECT_EQ(block(indexed.FindFile("a/g")), 6);
    for (const char* query : {"", "a", "a\\b", "a/b", "x/y", "x\\y", "a\\", "\\a", "A", "f"}) {
        EXPECT_EQ(first(indexed.FindDirectory(query)), first(walk.FindDirectory(query))) << query;
    }
    // "a/b" finds the directory b under a, whose first child is record 14.
    EXPECT_EQ(first(indexed.FindDirectory("a/b")), 14);
}

TEST(QarPathLookupTest, LongPathsWithEitherSeparatorAnswerAsTheWalk) {
    // Directory paths around and past the length turned on the stack.
    TempDir dir;
    const std::string path = dir / "long.qar";
    std::vector<std::string> directories;
    {
        CQar writer;
        ASSERT_TRUE(writer.Create(path.c_str(), 4096, false));
        std::string at;
        // Lengths 30, 61, ..., 247, 255, 257, 288: across the 256-byte buffer.
        for (size_t length : {30u, 30u, 30u, 30u, 30u, 30u, 30u, 30u, 7u, 1u, 30u}) {
            // Each level repeats one letter ('a' for the first), so the path lengths add up as the
            // comment above lists: 30, 61, and so on up to 288.
            at += (at.empty() ? "" : "\\") + std::string(length, static_cast<char>('a' + directories.size()));
            directories.push_back(at);
        }
        ASSERT_TRUE(writer.WriteFile((at + "\\f.txt").c_str(), "f", 1, false, false));
        ASSERT_TRUE(writer.Commit());
    }
    CQar walk, indexed;
    ASSERT_TRUE(walk.Open(path.c_str(), 0, QAR_OPEN_WRITE));
    ASSERT_TRUE(indexed.Open(path.c_str(), 0, QAR_OPEN_TREE));
    for (const std::string& d : directories) {
        std::string slashed = d;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        // The queries are the exact path, its '/' form, one character more and one character less;
        // only the first two name a directory.
        for (const std::string& query : {d, slashed, d + "x", d.substr(0, d.size() - 1)}) {
            QarDirectory* expected = walk.FindDirectory(query.c_str());
            EXPECT_EQ(expected != nullptr, query == d || query == slashed) << query.size();
            QarDirectory* found = indexed.FindDirectory(query.c_str());
            ASSERT_EQ(found != nullptr, expected != nullptr) << query.size();
            if (found) {
                // The two opens hold separate objects, so directories are compared by the start
                // block of their own record.
                EXPECT_EQ(found->link->location->startBlock, expected->link->location->startBlock);
            }
        }
    }
    // The file under the 288-character path is still found through the read-only index.
    EXPECT_NE(indexed.FindFile((directories.back() + "\\f.txt").c_str()), nullptr);
}

}  // namespace
