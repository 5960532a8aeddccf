// Damaged and hostile packages: refused with code 8, never read or written
// outside their arrays, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "QarSupport.h"
#include "support/RawPackage.h"
#include "testing/TempDir.h"
#include "core/ByteOrder.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"

namespace {

// Each test starts from a small committed package whose bytes are kept in good and whose header is
// decoded, so a test can damage a copy at exact offsets.
class QarHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir / "p.qar";
        CQar w;
        ASSERT_TRUE(w.Create(path.c_str(), 4096, false));
        // Records: 0 root, 1 a, 2 g, 3 a\b, 4 a\f1, 5 a\b\f2.
        ASSERT_TRUE(w.WriteFile("a\\b\\f2", "two", 3, false, false));
        ASSERT_TRUE(w.WriteFile("a\\f1", "one", 3, false, false));
        ASSERT_TRUE(w.WriteFile("g", "gee", 3, false, false));
        ASSERT_TRUE(w.Commit());
        w.Close();
        good = dir.Read("p.qar");
        header = qar::DecodeHeader(reinterpret_cast<const uint8_t*>(good.data()));
        // Three directories (root, a, a\b) and three files confirm the record order that Location
        // and Info rely on.
        ASSERT_EQ(header.directoryCount, 3u);
        ASSERT_EQ(header.fileCount, 3u);
    }
    // The record table begins with one 16-byte location per record, at recordTableOffset + 16 * i;
    // the cases below damage its first and second u32 separately.
    size_t Location(int i) const { return static_cast<size_t>(header.recordTableOffset) + 16 * i; }
    // Info records follow the six locations (16 * 6 = 96 bytes), 56 bytes each; offset 48 within a
    // record is the flags word, as the QAR_DIRECTORY case shows.
    size_t Info(int i) const { return static_cast<size_t>(header.recordTableOffset) + 16 * 6 + 56 * i; }
    static void Put32(std::string& s, size_t at, uint32_t v) { WriteU32(reinterpret_cast<uint8_t*>(&s[at]), v); }
    static void Put16(std::string& s, size_t at, uint16_t v) { WriteU16(reinterpret_cast<uint8_t*>(&s[at]), v); }
    static void Put64(std::string& s, size_t at, uint64_t v) { WriteU64(reinterpret_cast<uint8_t*>(&s[at]), v); }

    TempDir dir;
    std::string path;
    std::string good;
    QarHeader header;
};

// Each case damages one field of a fresh copy and names the open flags under which the damage must
// be refused: tree-shape cases with QAR_OPEN_TREE, free-run cases with QAR_OPEN_WRITE.
TEST_F(QarHostileTest, DamagedFieldsAreRefused) {
    struct Case {
        const char* what;
        uint32_t flags;  // open flags that must refuse it
        std::function<void(std::string&)> damage;
    };
    const uint32_t tree = QAR_OPEN_READ | QAR_OPEN_TREE;
    // Captured by value so that the record-table case points exactly at the end of the file.
    const uint64_t fileSize = good.size();
    std::vector<Case> cases = {
        {"wrong magic", QAR_OPEN_READ, [](std::string& s) { s[0] = 0x02; }},
        {"block size 0", QAR_OPEN_READ, [](std::string& s) { Put16(s, 6, 0); }},
        {"header area 64", QAR_OPEN_READ, [](std::string& s) { Put16(s, 4, 64); }},
        {"block count mismatch", QAR_OPEN_READ, [](std::string& s) { Put32(s, 36, 7); }},
        {"free table in the data area", QAR_OPEN_READ, [](std::string& s) { Put64(s, 8, 200); }},
        {"record table past the end", QAR_OPEN_READ, [=](std::string& s) { Put64(s, 20, fileSize); }},
        {"no directories", QAR_OPEN_READ, [](std::string& s) { Put32(s, 28, 0); }},
        {"huge directory count", QAR_OPEN_READ, [](std::string& s) { Put32(s, 28, 0xFFFFFFFF); }},
        {"counts that wrap 32 bits", QAR_OPEN_READ, [](std::string& s) { Put32(s, 32, 0xFFFFFFFF); }},
        {"root lists itself", tree, [this](std::string& s) { Put32(s, Location(0), 0); }},
        {"children past the table", tree, [this](std::string& s) { Put32(s, Location(0) + 4, 100); }},
        {"directory is its own child", tree, [this](std::string& s) { Put32(s, Location(1), 1); }},
        {"record visited twice", tree,
         [this](std::string& s) {
             // Directory a now lists its children from record 2, which the root also lists, so a
             // tree walk reaches one record twice.
             Put32(s, Location(1), 2);
             Put32(s, Location(1) + 4, 2);
         }},
        {"more directories than counted", tree, [this](std::string& s) { Put32(s, Info(4) + 48, QAR_DIRECTORY); }},
        {"free run over a file", QAR_OPEN_WRITE,
         [this](std::string& s) { Put32(s, static_cast<size_t>(header.freeTableOffset), 0); }},
        {"free run past the data area", QAR_OPEN_WRITE,
         [this](std::string& s) { Put32(s, static_cast<size_t>(header.freeTableOffset) + 4, 1000); }},
        {"file past the data area", QAR_OPEN_WRITE, [this](std::string& s) { Put32(s, Location(2), 1000); }},
        // Trees are what gets copied and merged: read-only tree opens check
        // every file's blocks as write opens do.
        {"file past the data area, tree", QAR_OPEN_TREE, [this](std::string& s) { Put32(s, Location(2), 1000); }},
        {"file claiming 4 GiB, tree", QAR_OPEN_TREE, [this](std::string& s) { Put32(s, Location(2) + 4, 0xFFFFFFFF); }},
        {"file claiming 4 GiB, read", tree, [this](std::string& s) { Put32(s, Location(5) + 4, 0xFFFFFFFF); }},
    };
    // Each case starts again from the undamaged bytes, so damage never builds up across cases.
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        dir.Write("p.qar", bytes);
        CQar q;
        EXPECT_FALSE(q.Open(path.c_str(), 0, c.flags)) << c.what;
        // A refusal must report QAR_ERROR_NOT_PACKAGE and leave no handle open, so GetHandle(0) is
        // -1.
        EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_PACKAGE) << c.what;
        EXPECT_EQ(q.GetHandle(0), -1) << c.what;
    }
    // The same package undamaged opens in every mode.
    dir.Write("p.qar", good);
    // The undamaged bytes open under all three flag sets, so each refusal above comes from its
    // damage alone.
    for (uint32_t flags : {QAR_OPEN_READ, tree, uint32_t{QAR_OPEN_WRITE}}) {
        CQar q;
        EXPECT_TRUE(q.Open(path.c_str(), 0, flags)) << flags;
    }
}

TEST_F(QarHostileTest, KeyLookupsSkipAFileBeyondTheDataArea) {
    // Without a tree the rest of the package stays usable: the bad entry is
    // simply not found.
    std::string bytes = good;
    // With g's size set to 0xFFFFFFFF, a plain read open must still succeed; the lookup of g gives
    // null while a\f1 still reads back its three bytes.
    Put32(bytes, Location(2) + 4, 0xFFFFFFFF);  // g
    dir.Write("p.qar", bytes);
    CQar q;
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ));
    EXPECT_EQ(q.FindLocation("g"), nullptr);
    QarLocation* f1 = q.FindLocation("a\\f1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(qartest::ReadEntryBytes(q, f1), "one");
}

TEST_F(QarHostileTest, AbsurdRecordCountsAreRefusedBeforeAnythingIsAllocated) {
    // Sparse files whose headers claim 2^32 - 1 records: all directories (a
    // table of 309 GB that is a hole), or files that cannot each have a block.
    struct Case {
        uint32_t directories, files;
    } cases[] = {{0xFFFFFFFFu, 0}, {1, 0xFFFFFFFEu}};
    for (const Case& c : cases) {
        // Writes a package at path whose header claims these counts; every open mode must refuse
        // it.
        ASSERT_TRUE(rawqar::WriteClaimedCounts(path, c.directories, c.files));
        for (uint32_t flags : {uint32_t{QAR_OPEN_READ}, uint32_t{QAR_OPEN_TREE}, uint32_t{QAR_OPEN_WRITE}}) {
            CQar q;
            EXPECT_FALSE(q.Open(path.c_str(), 0, flags)) << c.directories << " " << flags;
            EXPECT_EQ(q.GetLastError(), QAR_ERROR_NOT_PACKAGE);
        }
    }
}

TEST_F(QarHostileTest, NamesWithoutTerminatorAreCut) {
    std::string bytes = good;
    // Fills g's 32-byte name and the 16 bytes after it with 'x', so there is no NUL; stopping at
    // 48 leaves the flags word intact.
    for (int i = 0; i < 48; ++i) bytes[Info(2) + i] = 'x';
    dir.Write("p.qar", bytes);
    CQar q;
    ASSERT_TRUE(q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    EXPECT_NE(q.FindFile(std::string(32, 'x').c_str()), nullptr);
}

// Return values are ignored throughout: what counts is that every open, read and edit of a
// truncated or flipped package completes.
TEST_F(QarHostileTest, EveryTruncationAndByteFlipIsSafe) {
    qar::fault::Reset();
    qar::fault::SkipSyncs(true);  // thousands of commits; the disk is not the point here
    // Cut short anywhere: refused or read within bounds, never a crash.
    for (size_t cut = 0; cut < good.size(); cut += 37) {
        dir.Write("p.qar", good.substr(0, cut));
        CQar q;
        if (q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) qartest::Snapshot(q);
    }
    // Every byte of header copy 1 and every other byte of the tables flipped, in read and write mode.
    std::vector<size_t> positions;
    for (size_t i = 0; i < 64; ++i) positions.push_back(i);
    positions.push_back(127);
    // Every second byte from the free table offset to the end of the file is flipped.
    for (size_t i = static_cast<size_t>(header.freeTableOffset); i < good.size(); i += 2) positions.push_back(i);
    for (size_t at : positions) {
        for (uint32_t flags : {uint32_t{QAR_OPEN_READ | QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS}, uint32_t{QAR_OPEN_WRITE}}) {
            std::string bytes = good;
            // XOR with 0xA5 flips four bits, so the byte always changes.
            bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
            dir.Write("p.qar", bytes);
            CQar q;
            q.SetGrowSize(1024);
            // A refusal is an acceptable outcome; a package that opens must then survive a
            // snapshot, a lookup and, in write mode, edits and a commit.
            if (!q.Open(path.c_str(), 0, flags)) continue;
            qartest::Snapshot(q);
            q.FindLocation("a\\f1");
            if (flags & QAR_OPEN_WRITE) {
                q.WriteFile("new\\file", "data", 4, false, false);
                q.DeleteFileEntry("g");
                q.Commit();
            }
        }
    }
    // Clears the fault settings so that skipped syncs do not carry over into later tests.
    qar::fault::Reset();
}

}  // namespace
