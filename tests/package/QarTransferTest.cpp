// Import, export and merge of packages on real files in temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/ByteOrder.h"
#include "package/KeyCatalogue.h"
#include "package/Qar.h"
#include "package/QarEntryName.h"
#include "package/QarFormat.h"
#include "package/QarTransfer.h"
#include "package/NameKey.h"
#include "support/RawPackage.h"
#include "testing/TempDir.h"

namespace {

// Compressible but not trivial content.
std::string Content(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    // Multiplying the seed into the state makes different seeds give different text.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Only the seven letters 'a' to 'g' occur, which keeps the text compressible.
        out[i] = static_cast<char>('a' + ((x >> 16) % 7));
    }
    return out;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // Streams the whole file; a file that cannot be opened gives an empty string.
    content << in.rdbuf();
    return content.str();
}

void PutBytes(const std::string& path, const std::string& bytes) {
    // Truncates first, so a shorter write leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stored bytes of an entry, as they are in the package.
std::string Stored(CQar& qar, QarLink* link) {
    // Reads exactly storedSize bytes through channel 1 and leaves it open; a compressed entry
    // comes back in its chunk form.
    std::string out(link->location->storedSize, '\0');
    EXPECT_TRUE(qar.OpenEntry(link->location, 1));
    EXPECT_EQ(qar.ReadEntry(out.data(), static_cast<uint32_t>(out.size()), 1), static_cast<int>(out.size()));
    return out;
}

// A chunk: u32 length and one zlib stream of the data.
std::string Chunk(const std::string& data) {
    // compressBound gives the worst-case size; the buffer is trimmed afterwards to what compress2
    // actually wrote.
    uLongf size = compressBound(data.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    uint8_t field[4];
    // The length field counts only the packed bytes that follow it, not its own four bytes.
    WriteU32(field, static_cast<uint32_t>(size));
    return std::string(reinterpret_cast<char*>(field), 4) + packed;
}

// A bare length prefix, used to build chunks whose length disagrees with what follows.
std::string LengthField(uint32_t length) {
    uint8_t field[4];
    WriteU32(field, length);
    return std::string(reinterpret_cast<char*>(field), 4);
}

// Renames a record in a package file's current record table (same length or
// shorter), so tests can build packages no writer of ours would make.
void PatchName(const std::string& package, const std::string& from, const std::string& to) {
    std::string bytes = FileBytes(package);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(bytes.data());
    // The u64 at header offset 20 is taken as the record table's offset, and the two u32 counts at
    // 28 and 32 add up to the number of records.
    uint64_t table = ReadU64(header + 20);
    uint64_t count = static_cast<uint64_t>(ReadU32(header + 28)) + ReadU32(header + 32);
    ASSERT_LE(to.size(), from.size());
    for (uint64_t i = 0; i < count; ++i) {
        // count 16-byte location records come first, then count 56-byte info records, each
        // starting with its 32-byte name.
        char* name = bytes.data() + table + count * 16 + i * 56;
        // strnlen stops at 32, so a name that fills the field without a NUL still compares
        // correctly.
        if (std::string(name, strnlen(name, 32)) != from) continue;
        // Zero-filled first, so a shorter name leaves none of the old bytes behind.
        std::memset(name, 0, 32);
        std::memcpy(name, to.data(), to.size());
        // Only the first record with a matching name is renamed and written back.
        PutBytes(package, bytes);
        return;
    }
    FAIL() << "no record named " << from;
}

// The callbacks are plain function pointers, so they record into globals, which SetUp clears
// before each test.
std::vector<std::string> g_progress;
void RecordProgress(const char* path) { g_progress.push_back(path); }

std::vector<std::string> g_listed;
void RecordListed(const QarInfo* info) { g_listed.push_back(info->name); }

class QarTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_progress.clear();
        g_listed.clear();
    }
    // A new writable package in the temporary folder.
    std::unique_ptr<CQar> NewPackage(const std::string& name) {
        // Tests build a package inside a block and reopen it afterwards, and rely on destruction
        // to leave the written files readable.
        auto qar = std::make_unique<CQar>();
        EXPECT_TRUE(qar->Create((dir / name).c_str(), 1, true));
        qar->SetGrowSize(0x10000);  // small files, fast tests
        return qar;
    }
    std::unique_ptr<CQar> OpenPackage(const std::string& name, uint32_t flags) {
        auto qar = std::make_unique<CQar>();
        // The error code is streamed into the failure message, so a failed open shows why.
        EXPECT_TRUE(qar->Open((dir / name).c_str(), 0, flags)) << qar->GetLastError();
        return qar;
    }
    TempDir dir;
};

}  // namespace

TEST(QarEntryNameTest, RefusesNamesThatCouldLeaveTheFolder) {
    // safe means IsSafeEntryName accepts the name as a single path component. Empty and dot-only
    // names, '/' and '\\' separators, drive prefixes, NUL, control bytes and 0x7F are refused;
    // dots inside a name, high bytes and a lone GBK lead byte at the end are accepted.
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"a.txt", true},        {"..a", true},          {"a..", true},      {".hidden", true},
        {"\xB5\xD8\xCD\xBC", true},  // GBK text
        {"", false},            {".", false},           {"..", false},      {"a/b", false},
        {"/etc", false},        {"a\\b", false},        {"\\", false},      {"C:", false},
        {"c:x", false},         {std::string("a\0b", 3), false},          {"tab\there", false},
        {"new\nline", false},   {"del\x7F", false},     {"\x1B[2J", false},
        // GBK pairs whose trail byte is 0x5C are characters; a 0x5C after
        // them, or after a byte that starts no pair, is a separator.
        {"\x81\x5C", true},     {"\x81\x5C.txt", true}, {"a\x81\x5C\xB5\xD8", true},
        {"\x81\x5C\\", false}, {"\x81\x30\\x", false}, {"\x81", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(QarTransferTest, AddFileFromDiskBuildsThePackagePath) {
    dir.Write("src/a.txt", "alpha");
    struct Case {
        const char* directory;
        const char* stored;
    } cases[] = {{"x/y", "x\\y\\a.txt"}, {"", "a.txt"}, {"x\\y\\", "x\\y\\a.txt"}, {"\\", "a.txt"}};
    auto qar = NewPackage("p.qar");
    for (const Case& c : cases) {
        ASSERT_TRUE(qar->AddFileFromDisk(c.directory, (dir / "src/a.txt").c_str(), false, false)) << c.directory;
        QarLink* link = qar->FindFile(c.stored);
        ASSERT_NE(link, nullptr) << c.stored;
        EXPECT_EQ(Stored(*qar, link), "alpha");
        // The stored key is computed from the full package path, not from the file name alone.
        EXPECT_EQ(link->location->nameKey, qar->GetNameKey(c.stored));
    }
    // A source path without any separator has no name to take.
    EXPECT_EQ(qar->AddFileFromDisk("", "a.txt", false, false), nullptr);
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
    EXPECT_EQ(qar->AddFileFromDisk("", (dir / "src/missing").c_str(), false, false), nullptr);
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_NOT_FOUND);
    // A folder has no bytes to import, so the add returns null.
    EXPECT_EQ(qar->AddFileFromDisk("", (dir / "src").c_str(), false, false), nullptr);  // a folder is no file
    ASSERT_TRUE(qar->AddFileFromDisk("", (dir / "src/a.txt").c_str(), false, false));
    // With the last argument true an existing entry is refused as EXISTS; with false, as just
    // above, the same path is accepted again.
    EXPECT_EQ(qar->AddFileFromDisk("", (dir / "src/a.txt").c_str(), false, true), nullptr);
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_EXISTS);

    CQar reader;
    ASSERT_TRUE(reader.Open((dir / "p.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    // A package opened for reading cannot take new files and reports NOT_OPEN.
    EXPECT_EQ(reader.AddFileFromDisk("", (dir / "src/a.txt").c_str(), false, false), nullptr);
    EXPECT_EQ(reader.GetLastError(), QAR_ERROR_NOT_OPEN);
}

TEST_F(QarTransferTest, AddFileFromDiskStoresPlainAndCompressedData) {
    // Sizes around the 0x40000-byte chunk size: empty, one byte, exactly one chunk, one byte past
    // it, and two chunks plus 17 bytes.
    const size_t sizes[] = {0, 1, 0x40000, 0x40001, 0x40000 * 2 + 17};
    auto qar = NewPackage("p.qar");
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size);
        std::string content = Content(size, static_cast<uint32_t>(size));
        dir.Write("src/" + name, content);
        for (bool compress : {false, true}) {
            std::string folder = compress ? "z" : "plain";
            QarLink* link = qar->AddFileFromDisk(folder.c_str(), (dir / ("src/" + name)).c_str(), compress, false);
            ASSERT_NE(link, nullptr) << name;
            EXPECT_EQ((link->info->flags & QAR_COMPRESSED) != 0, compress);
            // unpackedSize is recorded only for compressed entries; plain ones keep 0.
            EXPECT_EQ(link->info->unpackedSize, compress ? size : 0u);
            if (compress) {
                // One chunk per 0x40000 bytes.
                std::string stored = Stored(*qar, link);
                size_t chunks = 0;
                // Walks the length prefixes: each step skips 4 bytes plus the packed length read
                // there.
                for (size_t at = 0; at + 4 <= stored.size(); ++chunks) {
                    at += 4 + ReadU32(reinterpret_cast<const uint8_t*>(stored.data() + at));
                }
                // Rounds up, for example 0x40001 bytes give 2 chunks and an empty file gives 0.
                EXPECT_EQ(chunks, (size + 0x3FFFF) / 0x40000) << name;
            }
            std::string out = dir / ("out-" + folder + name);
            // Extraction must unpack back to the original bytes, whether or not the entry was
            // compressed.
            ASSERT_TRUE(qar->ExtractFile(link, out.c_str())) << name;
            EXPECT_EQ(FileBytes(out), content) << name;
        }
    }
}

TEST_F(QarTransferTest, AddFileFromDiskRefusesASourceThatChangesWhileRead) {
    std::string content = Content(0x40000 * 2 + 5, 7);
    dir.Write("src/big", content);
    dir.Write("src/small", "short");
    // Static, because the hook is a lambda without captures, converted to a plain function pointer
    // that can only reach globals and statics.
    static std::string s_path;
    static std::string s_new;
    auto qar = NewPackage("p.qar");
    ASSERT_TRUE(qar->AddFileFromDisk("keep", (dir / "src/big").c_str(), true, false));

    struct Case {
        const char* file;
        bool compress;
        std::string changed;
    } cases[] = {
        {"big", true, content.substr(0, 0x40000) + Content(0x40005, 9)},  // same size, other bytes
        {"big", true, content + "more"},                                    // grew
        {"big", false, content.substr(0, 100)},                             // shrank
        {"small", false, "shorter and longer"},                             // grew
    };
    for (const Case& c : cases) {
        s_path = dir / (std::string("src/") + c.file);
        s_new = c.changed;
        // The hook is called with a path during the import and rewrites the source, so the bytes
        // read no longer match the size that was measured, and the add must fail.
        SetQarImportPassHook([](const char*) { PutBytes(s_path, s_new); });
        EXPECT_EQ(qar->AddFileFromDisk("x", s_path.c_str(), c.compress, false), nullptr) << c.file;
        SetQarImportPassHook(nullptr);
        // A refused add must leave no partial entry behind.
        EXPECT_EQ(qar->FindFile((std::string("x\\") + c.file).c_str()), nullptr);
        // Restores the source, so the next case starts from the original bytes.
        PutBytes(s_path, c.file == std::string("big") ? content : "short");
    }
    EXPECT_NE(qar->FindFile("keep\\big"), nullptr);
    // Only keep\\big exists, so every refused add also left the file count alone.
    EXPECT_EQ(qar->GetHeader()->fileCount, 1u);

    // Stored sizes are 32 bits: a (sparse) file of 4 GiB is refused unread.
    int fd = open((dir / "src/huge").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0x100000000ll), 0);
    close(fd);
    EXPECT_EQ(qar->AddFileFromDisk("x", (dir / "src/huge").c_str(), false, false), nullptr);
    // Refused as ARGUMENT, before any entry is made.
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_ARGUMENT);
    EXPECT_EQ(qar->FindFile("x\\huge"), nullptr);
}

TEST_F(QarTransferTest, AddFolderFromDiskImportsTheTreeWithoutFollowingLinks) {
    dir.Write("src/art/a.txt", "A");
    dir.Write("src/art/.dotfile", "kept");
    dir.Write("src/art/.svn/entries", "skipped");
    dir.Write("src/art/sub/b.txt", "B");
    dir.Write("src/art/sub/deeper/c.txt", "C");
    dir.Write("outside/secret", "S");
    // loop points back up to art, elsewhere points out of the tree, and linked.txt points at a
    // file outside it.
    ASSERT_EQ(symlink((dir / "src/art").c_str(), (dir / "src/art/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "src/art/elsewhere").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/secret").c_str(), (dir / "src/art/linked.txt").c_str()), 0);

    auto qar = NewPackage("p.qar");
    // The source is given with '\\' separators and a trailing one; the folder's own name art is
    // added under data.
    QarDirectory* art = qar->AddFolderFromDisk("data", (dir.path() + "\\src\\art\\").c_str(), true, false, RecordProgress);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art, qar->FindDirectory("data\\art"));
    std::set<std::string> files;
    std::vector<std::pair<QarDirectory*, std::string>> stack{{qar->GetRoot(), ""}};
    while (!stack.empty()) {
        auto [d, prefix] = stack.back();
        stack.pop_back();
        for (auto& [name, link] : d->files) files.insert(prefix + name);
        for (auto& [name, sub] : d->directories) stack.emplace_back(sub, prefix + name + "\\");
    }
    // The .svn folder and both directory links are skipped, while the file link linked.txt and the
    // dotfile are imported.
    EXPECT_EQ(files, (std::set<std::string>{"data\\art\\.dotfile", "data\\art\\a.txt", "data\\art\\linked.txt",
                                            "data\\art\\sub\\b.txt", "data\\art\\sub\\deeper\\c.txt"}));
    // Progress is reported once for each imported file: five in all.
    EXPECT_EQ(g_progress.size(), 5u);
    ASSERT_TRUE(qar->ExtractFileByPath("data\\art\\sub\\deeper\\c.txt", (dir / "c.out").c_str()));
    EXPECT_EQ(dir.Read("c.out"), "C");

    // Contents only: what is inside the folder goes straight into the directory.
    ASSERT_NE(qar->AddFolderContents("flat", (dir / "src/art/sub").c_str(), false, false, nullptr), nullptr);
    EXPECT_NE(qar->FindFile("flat\\b.txt"), nullptr);
    EXPECT_NE(qar->FindFile("flat\\deeper\\c.txt"), nullptr);

    // Neither "src/.." nor "/" ends in a usable folder name, so both are refused as BAD_PATH.
    EXPECT_EQ(qar->AddFolderFromDisk("data", (dir / "src/..").c_str(), false, false, nullptr), nullptr);
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
    EXPECT_EQ(qar->AddFolderFromDisk("data", "/", false, false, nullptr), nullptr);
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
}

TEST_F(QarTransferTest, CopyEntryUnpacksOnlyWhatAsksForIt) {
    std::string content = Content(0x40000 + 300, 3);
    auto source = NewPackage("src.qar");
    struct Case {
        const char* name;
        bool compress;
        uint32_t extraFlags;
        bool keepCompressed;
        // extraFlags are ORed into the source entry's flags; storedUnpacked says whether the copy
        // should hold the plain bytes rather than the source's chunks.
        bool storedUnpacked;
    } cases[] = {
        {"plain", false, 0x100, false, true},
        {"packed", true, 0x100, false, false},
        {"unpack", true, QAR_UNPACK_ON_INSTALL | 0x100, false, true},
        {"kept", true, QAR_UNPACK_ON_INSTALL | 0x100, true, false},
    };
    for (const Case& c : cases) {
        QarLink* link = source->AddFileFromMemory(c.name, content.data(), static_cast<uint32_t>(content.size()), false,
                                                  c.compress, false);
        ASSERT_NE(link, nullptr);
        // Flags are changed directly on the info record, so the copy must carry them across.
        link->info->flags |= c.extraFlags;
    }
    for (const Case& c : cases) {
        auto target = NewPackage(std::string("dst-") + c.name + ".qar");
        target->SetKeepCompressed(c.keepCompressed);
        QarLink* from = source->FindFile(c.name);
        QarLink* copy = target->CopyEntry(source.get(), from, target->GetRoot(), false);
        ASSERT_NE(copy, nullptr) << c.name;
        // The 0x100 flag passes through in every case; a copy stored unpacked loses QAR_COMPRESSED
        // and QAR_UNPACK_ON_INSTALL.
        uint32_t expectedFlags = QAR_FILE | 0x100 | (c.compress ? QAR_COMPRESSED : 0) | c.extraFlags;
        if (c.storedUnpacked) expectedFlags &= ~(QAR_COMPRESSED | QAR_UNPACK_ON_INSTALL);
        EXPECT_EQ(copy->info->flags, expectedFlags) << c.name;
        // The test expects unpackedSize 0 on all four copies.
        EXPECT_EQ(copy->info->unpackedSize, 0u) << c.name;
        // The key is recomputed for the path in the target package.
        EXPECT_EQ(copy->location->nameKey, target->GetNameKey(c.name));
        if (c.storedUnpacked) {
            EXPECT_EQ(Stored(*target, copy), content) << c.name;
        } else {
            EXPECT_EQ(Stored(*target, copy), Stored(*source, from)) << c.name;
        }
    }
}

TEST_F(QarTransferTest, CopyEntryVerifiesSizesAndLeavesNothingBehind) {
    std::string content = Content(5000, 4);
    auto source = NewPackage("src.qar");
    QarLink* liar = source->AddFileFromMemory("liar", content.data(), 5000, false, true, false);
    ASSERT_NE(liar, nullptr);
    liar->info->flags |= QAR_UNPACK_ON_INSTALL;
    // liar claims 6000 unpacked bytes, but its chunks hold only 5000.
    liar->info->unpackedSize = 6000;  // says more than the chunks hold
    // One good chunk, then a length of 0x50000 with only 20 bytes after it.
    std::string bad = Chunk("fine") + LengthField(0x50000) + std::string(20, 'x');
    QarLink* damaged = source->AddFileFromMemory("damaged", bad.data(), static_cast<uint32_t>(bad.size()), false, false, false);
    ASSERT_NE(damaged, nullptr);
    // Stored as plain bytes, then flagged as compressed, so CopyEntry has to unpack them as
    // chunks.
    damaged->info->flags |= QAR_COMPRESSED | QAR_UNPACK_ON_INSTALL;

    QarLink* boaster = source->AddFileFromMemory("boaster", content.data(), 5000, false, true, false);
    ASSERT_NE(boaster, nullptr);
    boaster->info->flags |= QAR_UNPACK_ON_INSTALL;
    boaster->info->unpackedSize = 0xFFFFFF00u;  // would make the target grow to 4 GiB

    auto target = NewPackage("dst.qar");
    struct stat before;
    ASSERT_EQ(stat((dir / "dst.qar").c_str(), &before), 0);
    // Each refused copy must leave no entry behind and the target file at its original size.
    for (const char* name : {"liar", "damaged", "boaster"}) {
        EXPECT_EQ(target->CopyEntry(source.get(), source->FindFile(name), target->GetRoot(), false), nullptr) << name;
        EXPECT_EQ(target->FindFile(name), nullptr) << name;
        struct stat after;
        ASSERT_EQ(stat((dir / "dst.qar").c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size) << name;
    }
    EXPECT_EQ(target->GetHeader()->fileCount, 0u);
    // A copy from the package into itself, here with a null link, is refused.
    EXPECT_EQ(target->CopyEntry(target.get(), target->FindFile("x"), target->GetRoot(), false), nullptr);

    // A merge copies what it can and reports the rest.
    source->AddFileFromMemory("good", "ok", 2, false, false, false);
    // Returns false because the three bad entries fail, but good is still copied, and it is the
    // only one reported to progress.
    EXPECT_FALSE(target->MergeDirectory(source.get(), source->GetRoot(), target->GetRoot(), false, RecordProgress));
    ASSERT_NE(target->FindFile("good"), nullptr);
    EXPECT_EQ(Stored(*target, target->FindFile("good")), "ok");
    EXPECT_EQ(g_progress, std::vector<std::string>{"good"});
}

TEST_F(QarTransferTest, MergePackageMergesTreesAndNeverWritesTheSource) {
    {
        auto local = NewPackage("local.qar");
        local->WriteFile("data\\a.txt", "old", 3, false, false);
        local->WriteFile("data\\keep.txt", "keep", 4, false, false);
        auto update = NewPackage("update.qar");
        // The new a.txt is compressed, while the local one is plain.
        update->WriteFile("data\\a.txt", "new", 3, true, false);
        update->WriteFile("data\\sub\\b.txt", "bee", 3, false, false);
        update->WriteFile("top.txt", "top", 3, false, false);
        update->Close();
        // One more commit, so that header copy 2 holds the same files.
        ASSERT_TRUE(update->Open((dir / "update.qar").c_str(), 0, QAR_OPEN_WRITE));
        update->SetPackageTag(188);
        ASSERT_TRUE(update->Commit());
    }
    // The source is read-only, and its copy 1 is marked dirty: a writer
    // would rewrite it, the merge must leave it exactly as it is.
    std::string update = dir / "update.qar";
    std::string bytes = FileBytes(update);
    // Marks header copy 1 dirty, as in QarReadTest, so the merge has to read from copy 2 without
    // repairing copy 1.
    bytes[63] = 1;
    PutBytes(update, bytes);
    chmod(update.c_str(), 0444);

    auto local = OpenPackage("local.qar", QAR_OPEN_WRITE);
    ASSERT_TRUE(local->MergePackage(update.c_str(), 0, RecordProgress));
    // Byte for byte unchanged, so the merge wrote nothing to the source.
    EXPECT_EQ(FileBytes(update), bytes);
    local->Close();

    auto merged = OpenPackage("local.qar", QAR_OPEN_READ | QAR_OPEN_TREE);
    struct Expect {
        const char* path;
        const char* content;
    } expected[] = {{"data\\a.txt", "new"}, {"data\\keep.txt", "keep"}, {"data\\sub\\b.txt", "bee"}, {"top.txt", "top"}};
    for (const Expect& e : expected) {
        ASSERT_TRUE(merged->ExtractFileByPath(e.path, (dir / "x").c_str())) << e.path;
        EXPECT_EQ(dir.Read("x"), e.content) << e.path;
    }
    // Files of a directory are reported before its subdirectories, each with its full path;
    // keep.txt exists only locally and is not listed.
    EXPECT_EQ(g_progress, (std::vector<std::string>{"top.txt", "data\\a.txt", "data\\sub\\b.txt"}));

    CQar notOpen;
    EXPECT_FALSE(notOpen.MergePackage(update.c_str(), 0, nullptr));
    EXPECT_EQ(notOpen.GetLastError(), QAR_ERROR_NOT_OPEN);
    auto target = OpenPackage("local.qar", QAR_OPEN_WRITE);
    // A missing source package makes the merge fail.
    EXPECT_FALSE(target->MergePackage((dir / "missing.qar").c_str(), 0, nullptr));
}

TEST_F(QarTransferTest, DeepTreesMergeWithTheirKeys) {
    constexpr uint32_t kDepth = 20000;
    // 20000 nested directories named d, with f.txt holding "deep" at the bottom.
    ASSERT_TRUE(rawqar::WriteChain(dir / "deep.qar", kDepth));
    auto source = OpenPackage("deep.qar", QAR_OPEN_TREE);
    auto target = NewPackage("dst.qar");
    QarDirectory* base = target->AddDirectory("base");
    ASSERT_TRUE(target->MergeDirectory(source.get(), source->GetRoot(), base, false, RecordProgress));
    std::string path = "base\\";
    for (uint32_t k = 0; k < kDepth; ++k) path += "d\\";
    path += "f.txt";
    // Progress gives the full target path, with base as its first component.
    EXPECT_EQ(g_progress, std::vector<std::string>{path});
    QarLink* link = target->FindFile(path.c_str());
    ASSERT_NE(link, nullptr);
    // The key is computed for the new path under base, not taken from the source.
    EXPECT_EQ(link->location->nameKey, ComputeNameKey(path.c_str()));
    EXPECT_EQ(Stored(*target, link), "deep");
    // Never into itself: the walk would follow what it makes.
    EXPECT_FALSE(target->MergeDirectory(target.get(), target->GetRoot(), base, false, nullptr));
    EXPECT_EQ(target->GetLastError(), QAR_ERROR_ARGUMENT);
    target->Close();
    auto reopened = OpenPackage("dst.qar", QAR_OPEN_READ);
    // After Close and a key-only reopen, the merged file is found by its key.
    EXPECT_NE(reopened->FindLocationByKey(ComputeNameKey(path.c_str())), nullptr);
}

TEST_F(QarTransferTest, AnEntryClaimingMoreThanItsFileIsNeverCopied) {
    // 472 bytes: one entry that claims 0xFFFFFFFF stored bytes.
    std::vector<rawqar::Record> records = {
        {1, 1, 0, "Root", QAR_DIRECTORY, 0},
        {2, 1, 0, "Texture1.qar", QAR_DIRECTORY, 0},
        {0, 0xFFFFFFFFu, ComputeNameKey("Texture1.qar\\a.tex"), "a.tex", QAR_FILE, 0},
    };
    ASSERT_TRUE(rawqar::Write(dir / "update.qar", records, 1, "tiny", 188));
    EXPECT_EQ(FileBytes(dir / "update.qar").size(), 472u);
    {
        auto local = NewPackage("local.qar");
        local->WriteFile("old.tex", "old", 3, false, false);
    }
    const std::string before = FileBytes(dir / "local.qar");
    auto local = OpenPackage("local.qar", QAR_OPEN_WRITE);
    // The source entry claims far more bytes than the 472-byte file holds, so the merge is refused
    // and the local package stays byte for byte the same.
    EXPECT_FALSE(local->MergePackage((dir / "update.qar").c_str(), 0, nullptr));
    CQar update;
    // The same claim makes the package itself fail to open, as NOT_PACKAGE.
    EXPECT_FALSE(update.Open((dir / "update.qar").c_str(), 0, QAR_OPEN_TREE));
    EXPECT_EQ(update.GetLastError(), QAR_ERROR_NOT_PACKAGE);
    local->Close();
    EXPECT_EQ(FileBytes(dir / "local.qar"), before);
}

TEST_F(QarTransferTest, MergeDirectoryAsMergesTheDirectoryItself) {
    auto source = NewPackage("src.qar");
    source->WriteFile("maps\\m1", "1", 1, false, false);
    source->WriteFile("maps\\deep\\m2", "2", 1, false, false);
    auto target = NewPackage("dst.qar");
    QarDirectory* parent = target->AddDirectory("world");
    // MergeDirectoryAs adds maps itself under world, not only its contents.
    ASSERT_TRUE(target->MergeDirectoryAs(source.get(), source->FindDirectory("maps"), parent, false, nullptr));
    EXPECT_NE(target->FindFile("world\\maps\\m1"), nullptr);
    EXPECT_NE(target->FindFile("world\\maps\\deep\\m2"), nullptr);
    // A null source directory is refused.
    EXPECT_FALSE(target->MergeDirectoryAs(source.get(), nullptr, parent, false, nullptr));
}

TEST_F(QarTransferTest, ExtractFileReplacesTheTargetOnlyWhenTheWholeEntryCopied) {
    auto qar = NewPackage("p.qar");
    std::string content = Content(0x40000 + 10, 5);
    ASSERT_TRUE(qar->WriteFile("good", content.data(), static_cast<uint32_t>(content.size()), true, false));
    struct Case {
        const char* name;
        std::string stored;
    } damaged[] = {
        {"oversized", LengthField(0x40401) + std::string(0x40401, 'x')},
        {"pastEnd", Chunk("abc") + LengthField(100) + "short"},
        {"notZlib", LengthField(5) + "hello"},
        {"cutLength", Chunk("abc") + "\x01\x02"},
        {"tooBig", [] {  // unpacks past 0x200000 bytes
             std::string big(0x200001, 'q');
             return Chunk(big);
         }()},
    };
    for (const Case& c : damaged) {
        QarLink* link = qar->AddFileFromMemory(c.name, c.stored.data(), static_cast<uint32_t>(c.stored.size()), false,
                                               false, false);
        ASSERT_NE(link, nullptr);
        // Stored plain, then flagged as compressed, so extraction reads the bytes as chunks.
        link->info->flags |= QAR_COMPRESSED;
    }
    // A chunk length of 0 ends the entry.
    std::string ended = Chunk("abc") + LengthField(0) + "ignored";
    qar->AddFileFromMemory("ended", ended.data(), static_cast<uint32_t>(ended.size()), false, false, false)->info->flags |=
        QAR_COMPRESSED;

    std::string target = dir / "out/target";
    dir.Write("out/target", "previous");
    for (const Case& c : damaged) {
        EXPECT_FALSE(qar->ExtractFileByPath(c.name, target.c_str())) << c.name;
        // The target keeps "previous" after every failure, so it is replaced only once the whole
        // entry has been copied.
        EXPECT_EQ(dir.Read("out/target"), "previous") << c.name;
    }
    // A wrong recorded size is a failed copy as well.
    qar->FindFile("good")->info->unpackedSize += 1;
    EXPECT_FALSE(qar->ExtractFileByPath("good", target.c_str()));
    EXPECT_EQ(dir.Read("out/target"), "previous");
    qar->FindFile("good")->info->unpackedSize -= 1;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);  // no temporary left

    ASSERT_TRUE(qar->ExtractFileByPath("ended", target.c_str()));
    // The zero length stops the read, so the "ignored" bytes after it are never written.
    EXPECT_EQ(dir.Read("out/target"), "abc");
    ASSERT_TRUE(qar->ExtractFileByPath("good", target.c_str()));
    EXPECT_EQ(dir.Read("out/target"), content);

    // A link at the target is replaced, never written through.
    dir.Write("elsewhere", "untouched");
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "out/link").c_str()), 0);
    ASSERT_TRUE(qar->ExtractFileByPath("ended", (dir / "out/link").c_str()));
    EXPECT_EQ(dir.Read("elsewhere"), "untouched");
    EXPECT_EQ(dir.Read("out/link"), "abc");

    EXPECT_FALSE(qar->ExtractFile(nullptr, target.c_str()));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_NOT_FOUND);
    EXPECT_FALSE(qar->ExtractFileByPath("missing", target.c_str()));
    // A destination folder that does not exist makes the extraction fail.
    EXPECT_FALSE(qar->ExtractFileByPath("good", (dir / "no/such/folder/x").c_str()));
}

TEST_F(QarTransferTest, ExtractionKeepsEveryNameInsideTheDestination) {
    {
        auto qar = NewPackage("evil.qar");
        qar->WriteFile("ok.txt", "ok", 2, false, false);
        qar->WriteFile("DOTDOT\\escaped.txt", "x", 1, false, false);  // directory renamed to ".."
        qar->WriteFile("PARENTFILE", "x", 1, false, false);            // file renamed to ".."
        qar->WriteFile("sub\\DRIVE", "x", 1, false, false);             // file renamed to "c:x"
        qar->WriteFile("sub\\SLASH", "x", 1, false, false);             // file renamed to "a/b"
        qar->WriteFile("sub\\BACKSL", "x", 1, false, false);            // file renamed to "..\x"
        qar->WriteFile("sub\\CTRL", "x", 1, false, false);              // file renamed to "a\nb"
        qar->WriteFile("sub\\fine.txt", "fine", 4, false, false);
        qar->WriteFile("linked\\f.txt", "f", 1, false, false);
    }
    std::string package = dir / "evil.qar";
    // Names are patched after writing, since a writer would not store them.
    PatchName(package, "DOTDOT", "..");
    PatchName(package, "PARENTFILE", "..");
    PatchName(package, "DRIVE", "c:x");
    PatchName(package, "SLASH", "a/b");
    PatchName(package, "BACKSL", "..\\x");
    PatchName(package, "CTRL", "a\nb");

    dir.Write("outside/keep", "keep");
    std::filesystem::create_directories(dir / "dest");
    // dest/linked is a link to outside, while the package holds a directory with the same name.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "dest/linked").c_str()), 0);

    auto qar = OpenPackage("evil.qar", QAR_OPEN_READ | QAR_OPEN_TREE);
    // Fails with BAD_PATH because of the refused names, yet still writes every name that is
    // allowed.
    EXPECT_FALSE(qar->ExtractDirectoryContentsByPath("", (dir / "dest").c_str(), RecordProgress));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
    EXPECT_EQ(dir.Read("dest/ok.txt"), "ok");
    EXPECT_EQ(dir.Read("dest/sub/fine.txt"), "fine");
    EXPECT_FALSE(dir.Exists("escaped.txt"));
    EXPECT_FALSE(dir.Exists("outside/f.txt"));
    EXPECT_EQ(dir.Read("outside/keep"), "keep");
    std::set<std::string> written;
    // Collects every path under the temporary folder, except the package itself, to prove nothing
    // else was written.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        std::string relative = entry.path().string().substr(dir.path().size() + 1);
        if (relative != "evil.qar") written.insert(relative);
    }
    EXPECT_EQ(written, (std::set<std::string>{"dest", "dest/linked", "dest/ok.txt", "dest/sub", "dest/sub/fine.txt",
                                              "outside", "outside/keep"}));

    // The directory itself: a refused name refuses the whole extraction.
    EXPECT_FALSE(qar->ExtractDirectoryByPath("..", (dir / "dest2").c_str(), nullptr));
    EXPECT_FALSE(dir.Exists("dest2"));
    // sub holds refused names, so this fails, yet fine.txt is written under sub.
    EXPECT_FALSE(qar->ExtractDirectoryByPath("sub", (dir / "dest3/").c_str(), nullptr));  // holds refused names
    EXPECT_EQ(dir.Read("dest3/sub/fine.txt"), "fine");
    EXPECT_FALSE(qar->ExtractDirectoryByPath("nothing", (dir / "dest4").c_str(), nullptr));
    // A path that names no directory reports DIR_NOT_FOUND.
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_DIR_NOT_FOUND);
}

TEST_F(QarTransferTest, GbkNamesWithA5CTrailByteAreExtracted) {
    // 81 5C is one GBK character (U+4E5A, UTF-8 E4 B9 97 on disk): a directory
    // and a file named with it, written record by record.
    const std::string name = "\x81\x5C";
    std::vector<rawqar::Record> records = {
        {1, 2, 0, "Root", QAR_DIRECTORY, 0},
        {3, 1, 0, name, QAR_DIRECTORY, 0},
        {0, 5, ComputeNameKey("plain.txt"), "plain.txt", QAR_FILE, 0},
        {1, 3, ComputeNameKey((name + "\\" + name + ".txt").c_str()), name + ".txt", QAR_FILE, 0},
    };
    // The 123 zero bytes pad "plain" out to 128 bytes, so "gbk" follows at the start of the next
    // block, where the second file's start block points.
    ASSERT_TRUE(rawqar::Write(dir / "gbk.qar", records, 2, "plain" + std::string(123, '\0') + "gbk"));
    auto qar = OpenPackage("gbk.qar", QAR_OPEN_TREE);
    ASSERT_TRUE(qar->ExtractDirectoryContentsByPath("", (dir / "out").c_str(), nullptr));
    EXPECT_EQ(dir.Read("out/\xE4\xB9\x97/\xE4\xB9\x97.txt"), "gbk");
    EXPECT_EQ(dir.Read("out/plain.txt"), "plain");
    // The tree is keyed by the raw GBK bytes, not by the UTF-8 form used on disk.
    QarDirectory* gbk = qar->GetRoot()->directories.at(name);
    ASSERT_TRUE(qar->ExtractFile(gbk->files.at(name + ".txt"), (dir / ("one" + name)).c_str()));
    EXPECT_EQ(dir.Read("one\xE4\xB9\x97"), "gbk");
}

TEST_F(QarTransferTest, ExtractDirectoryWritesTheTreeUnderItsName) {
    auto qar = NewPackage("p.qar");
    qar->WriteFile("maps\\a", "A", 1, true, false);
    qar->WriteFile("maps\\inner\\b", "B", 1, false, false);
    // An empty file inside its own directory must still be created on disk.
    qar->WriteFile("maps\\empty\\z", "", 0, false, false);
    ASSERT_TRUE(qar->ExtractDirectoryByPath("maps", (dir / "out").c_str(), RecordProgress));
    EXPECT_EQ(dir.Read("out/maps/a"), "A");
    EXPECT_EQ(dir.Read("out/maps/inner/b"), "B");
    EXPECT_TRUE(dir.Exists("out/maps/empty/z"));
    // Progress is reported once for each of the three files.
    EXPECT_EQ(g_progress.size(), 3u);
    // ExtractDirectory writes the directory under its own name, which for the root is "Root".
    qar->ExtractDirectory((dir / "whole").c_str(), qar->GetRoot(), nullptr);
    EXPECT_EQ(dir.Read("whole/Root/maps/a"), "A");
    // ExtractDirectoryContents writes only the children, without the maps level.
    qar->ExtractDirectoryContents((dir / "flat").c_str(), qar->FindDirectory("maps"), nullptr);
    EXPECT_EQ(dir.Read("flat/inner/b"), "B");
}

TEST_F(QarTransferTest, ExportAllByKeyNamesFilesBySignedKey) {
    std::vector<std::string> names;
    {
        auto qar = NewPackage("p.qar");
        for (int i = 0; i < 12; ++i) {
            std::string name = "dir\\file" + std::to_string(i);
            std::string content = "content " + std::to_string(i);
            // Even-numbered files are compressed and odd ones are not.
            ASSERT_TRUE(qar->WriteFile(name.c_str(), content.data(), static_cast<uint32_t>(content.size()), i % 2 == 0, false));
            names.push_back(name);
        }
        qar->WriteFile("empty", "", 0, false, false);
    }
    auto qar = OpenPackage("p.qar", QAR_OPEN_READ);
    ASSERT_TRUE(qar->ExportAllByKey((dir / "keys").c_str()));
    bool sawNegative = false;
    bool sawBlockZero = false;
    for (size_t i = 0; i < names.size(); ++i) {
        FileKey key = qar->GetNameKey(names[i].c_str());
        char name[32];
        // Each exported file is named by its key printed as a signed 64-bit decimal.
        snprintf(name, sizeof name, "%" PRId64, static_cast<int64_t>(key));
        sawNegative |= name[0] == '-';
        // Checks that a negative key and the entry at block 0 both occur, so neither case goes
        // untested.
        sawBlockZero |= qar->FindLocationByKey(key)->startBlock == 0;
        ASSERT_TRUE(dir.Exists(std::string("keys/") + name)) << names[i];
        std::string stored(qar->FindLocationByKey(key)->storedSize, '\0');
        qar->OpenEntry(qar->FindLocationByKey(key), 1);
        qar->ReadEntry(stored.data(), static_cast<uint32_t>(stored.size()), 1);
        EXPECT_EQ(dir.Read(std::string("keys/") + name), stored);  // compressed entries stay in chunk form
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawBlockZero);
    // Twelve files: the empty entry produces none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "keys"), {}), 12);

    auto tree = OpenPackage("p.qar", QAR_OPEN_TREE);
    // A tree-only open has no key index, so the export fails with NOT_OPEN.
    EXPECT_FALSE(tree->ExportAllByKey((dir / "keys2").c_str()));
    EXPECT_EQ(tree->GetLastError(), QAR_ERROR_NOT_OPEN);
}

TEST_F(QarTransferTest, EnumerateDirectoryReadsCommittedRecords) {
    {
        auto qar = NewPackage("p.qar");
        qar->WriteFile("Data\\a", "a", 1, false, false);
        qar->WriteFile("Data\\b", "b", 1, false, false);
        qar->WriteFile("Data\\Sub\\c", "c", 1, false, false);
        qar->WriteFile("top", "t", 1, false, false);
    }
    auto qar = OpenPackage("p.qar", QAR_OPEN_WRITE);
    // Written but not committed, so the enumeration, which reads committed records, does not list
    // it.
    qar->WriteFile("Data\\unsaved", "u", 1, false, false);
    struct Case {
        const char* path;
        bool directories;
        std::vector<std::string> listed;
    } cases[] = {
        {"", false, {"top"}},          {"", true, {"Data"}},      {"data\\", false, {"a", "b"}},
        {"DATA/sub", false, {"c"}},    {"Data", true, {"Sub"}},
    };
    for (const Case& c : cases) {
        g_listed.clear();
        ASSERT_TRUE(qar->EnumerateDirectory(c.path, RecordListed, c.directories)) << c.path;
        EXPECT_EQ(g_listed, c.listed) << c.path;
    }
    // A file is not a directory, so the path is refused as BAD_PATH.
    EXPECT_FALSE(qar->EnumerateDirectory("top", RecordListed, false));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
    // A null callback is refused and reported as CREATE.
    EXPECT_FALSE(qar->EnumerateDirectory("", nullptr, false));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_CREATE);
    qar->Close();

    // Records changed on disk behind an open package: the directory whose
    // children end the table claims one child more, and the bytes after the
    // table look like a file record. The range past the record count is
    // refused, not read, although every byte of it is inside the file.
    auto reader = OpenPackage("p.qar", QAR_OPEN_READ);
    const uint64_t count = uint64_t{reader->GetHeader()->directoryCount} + reader->GetHeader()->fileCount;
    std::string path = dir / "p.qar";
    std::string bytes = FileBytes(path);
    uint8_t* raw = reinterpret_cast<uint8_t*>(bytes.data());
    const uint64_t table = ReadU64(raw + 20);
    const uint64_t infos = table + count * 16;
    ASSERT_EQ(bytes.size(), infos + count * 56);  // the tables end the file
    uint64_t last = count;
    for (uint64_t i = 0; i < count; ++i) {
        bool directory = (qar::DecodeInfo(raw + infos + i * 56).flags & QAR_DIRECTORY) != 0;
        if (directory && ReadU32(raw + table + i * 16) + ReadU32(raw + table + i * 16 + 4) == count) last = i;
    }
    ASSERT_LT(last, count);
    ASSERT_STREQ(qar::DecodeInfo(raw + infos + last * 56).name, "Sub");
    // Raising Sub's child count by one makes it claim a record at index count, just past the
    // table; the 56 bytes appended next look like a file record named ghost.
    WriteU32(raw + table + last * 16 + 4, ReadU32(raw + table + last * 16 + 4) + 1);
    QarInfo ghost{};
    std::strcpy(ghost.name, "ghost");
    ghost.flags = QAR_FILE;
    uint8_t extra[56];
    qar::EncodeInfo(ghost, extra);
    bytes.append(reinterpret_cast<const char*>(extra), sizeof extra);
    PutBytes(path, bytes);
    g_listed.clear();
    // The out-of-range claim is refused as NOT_PACKAGE before any child is passed to the callback.
    EXPECT_FALSE(reader->EnumerateDirectory("Data\\Sub", RecordListed, false));
    EXPECT_EQ(reader->GetLastError(), QAR_ERROR_NOT_PACKAGE);
    EXPECT_TRUE(g_listed.empty());

    CQar closed;
    EXPECT_FALSE(closed.EnumerateDirectory("", RecordListed, false));
    EXPECT_EQ(closed.GetLastError(), QAR_ERROR_NOT_OPEN);
}

TEST_F(QarTransferTest, WriteKeyCatalogueListsOwnFilesFirst) {
    auto qar = NewPackage("p.qar");
    // Written out of order and across two directories, so the catalogue's order and its filter can
    // both be checked.
    for (const char* path : {"d\\f3", "d\\f1", "d\\f2", "d\\sub\\g2", "d\\sub\\g1", "other\\x"}) {
        qar->WriteFile(path, "x", 1, false, false);
    }
    ASSERT_TRUE(qar->WriteKeyCatalogue((dir / "d.hash").c_str(), "d"));
    std::vector<FileKey> keys;
    ASSERT_TRUE(ReadKeyCatalogueFile((dir / "d.hash").c_str(), keys));
    std::vector<FileKey> expected;
    // Only d's own files, in name order, then those of d\\sub; other\\x is left out.
    for (const char* path : {"d\\f1", "d\\f2", "d\\f3", "d\\sub\\g1", "d\\sub\\g2"}) expected.push_back(qar->GetNameKey(path));
    EXPECT_EQ(keys, expected);
    std::string bytes = FileBytes(dir / "d.hash");
    // A 16-byte header, then 8 bytes per key: five keys.
    ASSERT_EQ(bytes.size(), 16u + 5 * 8);
    EXPECT_EQ(ReadU32(reinterpret_cast<const uint8_t*>(bytes.data())), 0x68617368u);
    // The u32 at offset 8 holds the number of keys.
    EXPECT_EQ(ReadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + 8), 5u);

    // A package directory that does not exist makes the call fail.
    EXPECT_FALSE(qar->WriteKeyCatalogue((dir / "x.hash").c_str(), "missing"));
    // A missing output folder is reported as BAD_PATH.
    EXPECT_FALSE(qar->WriteKeyCatalogue((dir / "no/folder/x.hash").c_str(), "d"));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_BAD_PATH);
    // A null output path is reported as CREATE.
    EXPECT_FALSE(qar->WriteKeyCatalogue(nullptr, "d"));
    EXPECT_EQ(qar->GetLastError(), QAR_ERROR_CREATE);
}
