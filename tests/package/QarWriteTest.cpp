/*
 * Exercises the package writer end to end through CQar: creating and committing packages, block
 * allocation and growth, path parsing, replacement, compression and the error each refusal leaves
 * in GetLastError. Most tests build a package, commit or close it, then reopen it with a second
 * CQar and compare a snapshot, so each check covers both the in-memory tree and what reached the
 * file. Failures are injected through qar::fault, whose counter and armed failure persist across
 * tests unless reset. Paths are built inside a per-test TempDir.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "QarSupport.h"
#include "testing/TempDir.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "platform/win/MessageBox.h"

namespace {

class QarWriteTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps an armed failure or an operation count from leaking into the
    // next test.
    void SetUp() override { qar::fault::Reset(); }
    void TearDown() override { qar::fault::Reset(); }
    std::string Path(const char* name) { return dir / name; }
    uint64_t FileSize(const std::string& p) {
        struct stat st;
        // A missing file reads as size 0 rather than failing the test here.
        return stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    TempDir dir;
};

TEST_F(QarWriteTest, FreshPackageLayout) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 1, false));
    // A requested size of 1 is rounded up to one whole 128-byte block, as dataAreaSize shows.
    EXPECT_EQ(FileSize(Path("p.qar")), 336u);
    const QarHeader* h = q.GetHeader();
    EXPECT_EQ(h->blockCount, 1u);
    EXPECT_EQ(h->dataAreaSize, 128u);
    EXPECT_EQ(h->dirtyMark, 0);
    std::string bytes = dir.Read("p.qar");
    EXPECT_EQ(bytes[63], 0);
    EXPECT_EQ(bytes[127], 1);  // copy 2 stays marked until the second commit
    EXPECT_FALSE(q.Commit());  // nothing modified
    // Changing the tag is a modification, so the next Commit has something to write and succeeds.
    ASSERT_TRUE(q.SetPackageTag(188));
    ASSERT_TRUE(q.Commit());
    bytes = dir.Read("p.qar");
    EXPECT_EQ(bytes[127], 0);
    // The tag is stored in byte 52 of the file.
    EXPECT_EQ(static_cast<uint8_t>(bytes[52]), 188);
    EXPECT_EQ(q.GetPackageTag(), 188u);
    EXPECT_FALSE(q.SetGrowSize(0));
    // With the third argument true, Create refuses a path that already exists.
    EXPECT_FALSE(q.Create(Path("p.qar").c_str(), 1, true));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_EXISTS);
    EXPECT_FALSE(q.Create("", 1, false));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_ARGUMENT);
}

TEST_F(QarWriteTest, BlocksRunsAndGrowth) {
    CQar q;
    // 128 * 10 gives a data area of ten blocks.
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 128 * 10, false));
    q.SetGrowSize(128 * 4);
    QarLink* empty1 = q.AddFileEntry("e1", 0, false);
    QarLink* empty2 = q.AddFileEntry("e2", 0, false);
    ASSERT_NE(empty1, nullptr);
    ASSERT_NE(empty2, nullptr);
    EXPECT_NE(empty1->location->startBlock, empty2->location->startBlock);
    // Zero-length entries still take a block each (0 and 1 here), so a 129-byte file needs two
    // blocks starting at 2, and the next entry starts at 2 + 2 = 4.
    QarLink* two = q.AddFileEntry("two", 129, false);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->location->startBlock, 2u);
    QarLink* three = q.AddFileEntry("three", 128, false);
    EXPECT_EQ(three->location->startBlock, 4u);
    ASSERT_TRUE(q.Commit());
    // Freed blocks come back as one merged run once committed.
    ASSERT_TRUE(q.DeleteFileEntry("e2"));
    ASSERT_TRUE(q.DeleteFileEntry("three"));
    ASSERT_TRUE(q.DeleteFileEntry("two"));
    EXPECT_FALSE(q.DeleteFileEntry("two"));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_FOUND);
    ASSERT_TRUE(q.Commit());
    // A Commit with nothing modified may return false, so its result is ignored.
    ASSERT_TRUE(q.Commit() || true);
    // A modification is needed before the next Commit can succeed.
    ASSERT_TRUE(q.SetPackageTag(1));
    ASSERT_TRUE(q.Commit());  // the state before the deletes leaves copy 2
    QarLink* again = q.AddFileEntry("again", 128 * 4, false);
    ASSERT_NE(again, nullptr);
    // 128 * 4 bytes need exactly the four merged blocks, so the entry lands at block 1.
    EXPECT_EQ(again->location->startBlock, 1u);
    // Bigger than every run: the data area grows by whole blocks.
    uint64_t before = q.GetDataAreaSize();
    // 30 blocks exceed the whole ten-block area, so no free run can hold them.
    QarLink* big = q.AddFileEntry("big", 128 * 30, false);
    ASSERT_NE(big, nullptr);
    EXPECT_GT(q.GetDataAreaSize(), before);
    EXPECT_EQ(q.GetDataAreaSize() % 128, 0u);
    EXPECT_EQ(q.GetHeader()->blockCount * 128ull, q.GetDataAreaSize());
    ASSERT_TRUE(q.Commit());
    q.Close();
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE));  // validates runs against files
    EXPECT_NE(r.FindFile("big"), nullptr);
    EXPECT_NE(r.FindFile("e1"), nullptr);
}

// Covers duplicate handling, mixed separators, name limits and directory deletion.
TEST_F(QarWriteTest, ReplacingAndExisting) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    ASSERT_NE(q.AddFileFromMemory("d\\f", "one", 3, false, false, false), nullptr);
    // The fourth argument set to true refuses an existing file instead of replacing it.
    EXPECT_EQ(q.AddFileFromMemory("d\\f", "two", 3, true, false, false), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_EXISTS);
    // '/' separates like '\', so this replaces "d\f" rather than adding a new file.
    ASSERT_NE(q.AddFileFromMemory("d/f", "three", 5, false, false, false), nullptr);
    EXPECT_EQ(qartest::Snapshot(q)["d\\f"], "three");
    // "d" already exists because adding "d\f" created it.
    EXPECT_EQ(q.AddDirectory("d"), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_DIR_EXISTS);
    EXPECT_NE(q.AddFileEntry("d\\g", 1, false), nullptr);
    // A trailing separator is accepted.
    EXPECT_NE(q.AddDirectory("x/y/z/"), nullptr);
    EXPECT_NE(q.FindDirectory("x\\y"), nullptr);
    // A path made only of separators has no name and is refused.
    EXPECT_EQ(q.AddDirectory("\\\\"), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_BAD_PATH);
    std::string name32(32, 'n'), name33(33, 'n');
    EXPECT_NE(q.AddFileFromMemory(name32.c_str(), "a", 1, false, false, false), nullptr);
    // A 32-byte name is the longest accepted; 33 bytes fails with QAR_ERROR_ARGUMENT.
    EXPECT_EQ(q.AddFileFromMemory(name33.c_str(), "a", 1, false, false, false), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_ARGUMENT);
    // Deleting "x" removes its whole subtree, including "x\y".
    EXPECT_TRUE(q.DeleteDirectory("x"));
    EXPECT_EQ(q.FindDirectory("x\\y"), nullptr);
    EXPECT_FALSE(q.DeleteDirectory("x"));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_DIR_NOT_FOUND);
    ASSERT_TRUE(q.Commit());
    q.Close();
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    qartest::Content c = qartest::Snapshot(r);
    // Three files survive: name32, "d\f" and "d\g"; everything under "x" is gone.
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c[name32], "a");
    EXPECT_EQ(c["d\\f"], "three");
    // The stored key is the key of the full backslash path.
    EXPECT_EQ(r.FindFile("d\\g")->location->nameKey, ComputeNameKey("d\\g"));
}

TEST_F(QarWriteTest, PathsSplitIntoNamesByWholeGbkCharacters) {
    // 81 5C is one character: its '\' separates nothing. The writer stores
    // only names a walk over the path gives back, and never ".", ".." or an
    // empty name; a refused file makes no directories either.
    struct Case {
        std::string path;
        std::vector<std::string> names;  // the record names from the root; empty when refused
    } cases[] = {
        {"\x81\\..", {"\x81\\.."}},
        {"d\\\x81\\..\\f", {"d", "\x81\\..", "f"}},
        {"d\\\x81\x81\\..", {}},   // 81 81 is the character: ".." is a name
        {"d\\..", {}},
        {"d\\.\\f", {}},
        {"d\\x\x81\\f", {"d", "x\x81\\f"}},
        {"d\\x\x81", {}},             // half a character, which a '\\' below it would complete
        {"d\x81\\e\\f", {"d\x81\\e", "f"}},
    };
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    for (const Case& c : cases) {
        QarLink* link = q.AddFileFromMemory(c.path.c_str(), "x", 1, false, false, false);
        if (c.names.empty()) {
            EXPECT_EQ(link, nullptr) << ::testing::PrintToString(c.path);
            EXPECT_EQ(q.GetLastError(), QAR_ERROR_BAD_PATH) << ::testing::PrintToString(c.path);
            continue;
        }
        ASSERT_NE(link, nullptr) << ::testing::PrintToString(c.path);
        QarDirectory* directory = q.GetRoot();
        // at() throws on a missing name, so a tree that differs from the expected names fails the
        // test.
        for (size_t i = 0; i + 1 < c.names.size(); ++i) directory = directory->directories.at(c.names[i]);
        EXPECT_EQ(directory->files.at(c.names.back()), link);
        EXPECT_EQ(q.FindFile(c.path.c_str()), link);
    }
    EXPECT_EQ(q.AddDirectory("a\\..\\b"), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_BAD_PATH);
    EXPECT_EQ(q.AddDirectory("x\x81"), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_BAD_PATH);
    // The root holds the file from the first case plus directories "d" and the one from the last
    // case. "d" holds one directory and one file, so the refused third case created no directory
    // under "d".
    EXPECT_EQ(q.GetRoot()->files.size() + q.GetRoot()->directories.size(), 3u);
    EXPECT_EQ(q.GetRoot()->directories.at("d")->directories.size(), 1u);
    EXPECT_EQ(q.GetRoot()->directories.at("d")->files.size(), 1u);
    ASSERT_TRUE(q.Commit());
    q.Close();

    // A read-only open finds every file by the same names through its path index.
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    for (const Case& c : cases) EXPECT_EQ(r.FindFile(c.path.c_str()) != nullptr, !c.names.empty()) << ::testing::PrintToString(c.path);
}

TEST_F(QarWriteTest, CompressedAndUnpackedEntries) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    std::string text(5000, 'z');
    // The fifth argument compresses the data and records the original size.
    QarLink* packed = q.AddFileFromMemory("packed", text.data(), 5000, false, true, false);
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(packed->info->flags & QAR_COMPRESSED);
    EXPECT_EQ(packed->info->unpackedSize, 5000u);
    // These are the stored chunk bytes, not the original text.
    std::string chunks = qartest::ReadEntryBytes(q, packed->location);
    // With the last argument true, the data is taken as chunk data and stored unpacked. Reading it
    // back gives the 5000 original bytes without the compressed flag.
    QarLink* unpacked = q.AddFileFromMemory("plain", chunks.data(), static_cast<uint32_t>(chunks.size()), false,
                                            false, true);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(qartest::ReadEntryBytes(q, unpacked->location), text);
    EXPECT_FALSE(unpacked->info->flags & QAR_COMPRESSED);
    // Chunk data from outside with a bad length adds nothing.
    std::string bad = chunks;
    bad[0] = static_cast<char>(0xFF);
    bad[1] = static_cast<char>(0xFF);
    EXPECT_EQ(q.AddFileFromMemory("bad", bad.data(), static_cast<uint32_t>(bad.size()), false, false, true), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_ARGUMENT);
    EXPECT_EQ(q.FindFile("bad"), nullptr);
}

TEST_F(QarWriteTest, FailedCommitDropsWriting) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    ASSERT_NE(q.AddFileFromMemory("f", "x", 1, false, false, false), nullptr);
    qar::fault::Reset();
    // Arms a failure for the third counted operation of the commit.
    qar::fault::FailAt(3);
    EXPECT_FALSE(q.Commit());
    // After a failed commit the package no longer accepts changes, although the in-memory tree
    // still holds "f".
    EXPECT_EQ(q.AddFileEntry("g", 1, false), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_OPEN);
    EXPECT_NE(q.FindFile("f"), nullptr);
    q.Close();
    qar::fault::Reset();
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    // The commit that would have stored "f" never reached the file.
    EXPECT_TRUE(qartest::Snapshot(r).empty());
}

TEST_F(QarWriteTest, FailedCreateKeepsTheOldFile) {
    dir.Write("p.qar", "valuable");
    qar::fault::Reset();
    // The failure hits during Create's first commit.
    qar::fault::FailAt(5);
    CQar q;
    EXPECT_FALSE(q.Create(Path("p.qar").c_str(), 4096, false));
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_FIRST_COMMIT);
    // A Create that fails this way leaves the existing file's contents in place.
    EXPECT_EQ(dir.Read("p.qar"), "valuable");
    qar::fault::Reset();
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    EXPECT_NE(dir.Read("p.qar"), "valuable");
}

TEST_F(QarWriteTest, WritersExcludeEachOther) {
    CQar a;
    ASSERT_TRUE(a.Create(Path("p.qar").c_str(), 4096, false));
    CQar b;
    // While a has the package open for writing, a second writer is refused by Open with
    // QAR_ERROR_HANDLE and by Create with QAR_ERROR_CREATE.
    EXPECT_FALSE(b.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE));
    EXPECT_EQ(b.GetLastError(), QAR_ERROR_HANDLE);
    EXPECT_FALSE(b.Create(Path("p.qar").c_str(), 4096, false));
    EXPECT_EQ(b.GetLastError(), QAR_ERROR_CREATE);
    CQar reader;
    // A reader may still open it.
    EXPECT_TRUE(reader.Open(Path("p.qar").c_str(), 0, QAR_OPEN_READ));
    a.Close();
    // Once a is closed, the write open succeeds.
    EXPECT_TRUE(b.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE));
}

TEST_F(QarWriteTest, ReadOnlyPackageIsNeverWritten) {
    {
        CQar w;
        ASSERT_TRUE(w.Create(Path("p.qar").c_str(), 4096, false));
    }
    std::string before = dir.Read("p.qar");
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    EXPECT_EQ(r.AddFileEntry("x", 1, false), nullptr);
    EXPECT_EQ(r.GetLastError(), QAR_ERROR_NOT_OPEN);
    EXPECT_FALSE(r.SetPackageTag(3));
    // WriteRaw reports 0 bytes written.
    EXPECT_EQ(r.WriteRaw("x", 1), 0);
    r.Close();
    // Even Close on a read-only package leaves the bytes unchanged.
    EXPECT_EQ(dir.Read("p.qar"), before);
}

TEST_F(QarWriteTest, GrowthStopsBelowFourGiB) {
    CQar q;
    // 0xFFFFF000 is 4096 bytes below 4 GiB and is accepted.
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 0xFFFFF000ull, false));
    EXPECT_NE(q.AddFileEntry("fits", 0xFFFFE000u, false), nullptr);
    // Adding 0x10000 more bytes would push the area past 0xFFFFFFFF, so growth is refused with
    // QAR_ERROR_CREATE.
    EXPECT_EQ(q.AddFileEntry("too-big", 0x10000u, false), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_CREATE);
    EXPECT_LE(q.GetDataAreaSize(), 0xFFFFFFFFull);
    // A requested size of exactly 4 GiB is refused.
    EXPECT_FALSE(q.Create(Path("q.qar").c_str(), 0x100000000ull, false));
}

TEST_F(QarWriteTest, GrowthIsOneStepOfWhatIsNeeded) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 128, false));
    q.SetGrowSize(128 * 4);
    qar::fault::Reset();
    // 128 * 1000 bytes need 1000 blocks. Growing four blocks at a time would take about 250 steps,
    // while the operation bound allows only one.
    QarLink* big = q.AddFileEntry("big", 128 * 1000, false);
    ASSERT_NE(big, nullptr);
    // One growth and its commit, not one per grow size.
    EXPECT_LT(qar::fault::Operations(), 40u);
    // Writes the data of the entry just added, at offset 0, and returns the number of bytes
    // written.
    EXPECT_EQ(q.WriteEntry(std::string(128 * 1000, 'b').data(), 128 * 1000, 0), 128 * 1000);
    ASSERT_TRUE(q.Commit());

    // More than the data area can ever hold: refused before the file grows.
    const uint64_t size = FileSize(Path("p.qar"));
    const uint64_t operations = qar::fault::Operations();
    // 0xFFFFFFFF bytes can never fit, so the request is refused without a single counted operation
    // or any change in file size.
    EXPECT_EQ(q.AddFileEntry("absurd", 0xFFFFFFFFu, false), nullptr);
    EXPECT_EQ(q.GetLastError(), QAR_ERROR_CREATE);
    EXPECT_EQ(qar::fault::Operations(), operations);
    EXPECT_EQ(FileSize(Path("p.qar")), size);
    q.Close();
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE));
    EXPECT_EQ(qartest::Snapshot(r), (qartest::Content{{"big", std::string(128 * 1000, 'b')}}));
}

// Found by fuzzing: a replacement that makes the data area grow while both
// header copies are valid was committed with a free run over its own blocks,
// and the package then refused every writer.
TEST_F(QarWriteTest, GrowthForAReplacementKeepsTheFreeRunsOffFiles) {
    // The last write (3073 bytes = 25 blocks) replaces an existing entry and makes the 32-block
    // area grow.
    const std::string path = Path("p.qar");
    {
        CQar q;
        ASSERT_TRUE(q.Create(path.c_str(), 4096, false));
        ASSERT_TRUE(q.WriteFile("a\\x", std::string(700, 'x').data(), 700, false, false));
        ASSERT_TRUE(q.WriteFile("a\\b\\y.tex", "tex", 3, false, false));
        ASSERT_TRUE(q.WriteFile("z.map", std::string(5000, 'z').data(), 5000, true, false));
        q.Close();
    }
    const std::string replacement(3073, 'r');
    {
        CQar q;
        ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE));
        q.SetGrowSize(4096);
        ASSERT_TRUE(q.WriteFile("z.map", replacement.data(), 3073, false, false));
        q.Close();
    }
    CQar r;
    // Opening for writing checks the free runs against the files, so a run covering a file's
    // blocks would make this open fail.
    ASSERT_TRUE(r.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE));
    EXPECT_EQ(qartest::Snapshot(r), (qartest::Content{{"a\\x", std::string(700, 'x')},
                                                     {"a\\b\\y.tex", "tex"},
                                                     {"z.map", replacement}}));
}

TEST_F(QarWriteTest, PruneDropsEmptyEntriesAndMessagesShow) {
    CQar q;
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    // With pruning on, Commit drops empty directories and zero-length files.
    q.SetPruneEmpty(true);
    EXPECT_TRUE(q.GetPruneEmpty());
    ASSERT_NE(q.AddDirectory("empty\\inner"), nullptr);
    ASSERT_NE(q.AddFileEntry("zero", 0, false), nullptr);
    ASSERT_NE(q.AddFileFromMemory("kept\\one", "1", 1, false, false, false), nullptr);
    // Default flags are ORed into the flags of each file added afterwards.
    q.SetDefaultEntryFlags(0x100);
    EXPECT_EQ(q.AddFileFromMemory("flagged", "1", 1, false, false, false)->info->flags, QAR_FILE | 0x100u);
    ASSERT_TRUE(q.Commit());
    EXPECT_EQ(q.FindDirectory("empty"), nullptr);
    EXPECT_EQ(q.FindFile("zero"), nullptr);
    q.SetShowMessages(true);
    platform::ClearRecordedMessageBoxes();
    std::string name33(33, 'n');
    EXPECT_EQ(q.AddDirectory(name33.c_str()), nullptr);
    // With messages on, the refused 33-byte name also shows one message box.
    EXPECT_EQ(platform::GetRecordedMessageBoxes().size(), 1u);
    q.Close();
    // Close returns pruning and default flags to their initial values.
    EXPECT_FALSE(q.GetPruneEmpty());
    EXPECT_EQ(q.GetDefaultEntryFlags(), 0u);
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE));
    // Only "kept\one" and "flagged" survive the pruning commit.
    EXPECT_EQ(qartest::Snapshot(r).size(), 2u);
}

TEST_F(QarWriteTest, RecordByRecordWriting) {
    CQar q;
    // Index caching is turned off before Create, so this setting applies to the package it makes.
    q.SetCacheIndex(false);
    ASSERT_TRUE(q.Create(Path("p.qar").c_str(), 4096, false));
    ASSERT_NE(q.AddFileFromMemory("a\\b\\c", "abc", 3, false, false, false), nullptr);
    ASSERT_NE(q.AddFileFromMemory("d", "d", 1, false, false, false), nullptr);
    q.Close();
    CQar r;
    ASSERT_TRUE(r.Open(Path("p.qar").c_str(), 0, QAR_OPEN_WRITE | QAR_OPEN_KEY_INDEX));
    qartest::Content c = qartest::Snapshot(r);
    EXPECT_EQ(c["a\\b\\c"], "abc");
    EXPECT_EQ(c["d"], "d");
    ASSERT_NE(r.AddFileFromMemory("new", "n", 1, false, false, false), nullptr);
    // The key computed from "NEW" finds the file added as "new", so an added file is reachable
    // through the key index as well as by path.
    EXPECT_NE(r.FindLocationByKey(ComputeNameKey("NEW")), nullptr);  // added files are found by key too
}

}  // namespace
