/*
 * Drives CStreamManager's download path over a client folder that SetUp fills with three
 * catalogues, a fixed tick count and captured debug output. Texture requests go out as messages
 * recorded by client.host. OnDownloadedFile checks each answer and moves its key from pending to
 * received. SaveDownloadedFileToQar stores it into the catalogue's package, where OpenTextureFile
 * and HasFileInLocalQar then find it. Stores given a record need no earlier request, but get the
 * same checks on key, check value and name. A forked child that holds a package open shows
 * received files kept loose until the package is free.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "core/ByteOrder.h"
#include "package/Qar.h"
#include "platform/win/Debug.h"
#include "platform/win/Time.h"
#include "testing/ClientFolder.h"
#include "testing/DownloadAnswer.h"
#include "tools/qar/Check.h"

namespace {

std::string TexName(int index) {
    char name[64];
    // Index 5 gives items\000\00005.tex and 123 gives items\001\00123.tex; the folder is index /
    // 100.
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    return name;
}

// What the checker finds wrong with a package; nothing when it is clean.
std::vector<std::string> CheckProblems(const std::string& path) {
    sCheckReport_t report;
    // A package the checker cannot read yields one problem, so comparisons with an empty list
    // fail.
    if (!CheckPackage(path, report)) return {"cannot be read"};
    return report.problems;
}

DownloadRecord TextureRecord(uint32_t index, uint32_t number) {
    DownloadRecord record{};
    // Library 1 in the high half, image index in the low half: index 5 gives 0x10005.
    record.textureId = 0x10000 | index;
    record.number = number;
    return record;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every run sees the same clock.
        platform::SetTickCountHook([] { return 123456u; });
        // Debug lines are appended under m_debugMutex, the same lock Debug takes to copy them.
        platform::SetDebugOutputHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_debugMutex);
            m_debug.push_back(text);
        });
        std::vector<std::string> names;
        for (int i = 0; i < 200; ++i) {
            // 199 names: indexes 0 to 199 without 7.
            if (i != 7) names.push_back(TexName(i));  // image 7 is not on the server
        }
        // Catalogue order matters: a record's number picks Texture1 as 1, Texture2 as 2 and Data1
        // as 3.
        client.MakeCatalogue("Data/Texture1.qar.hash", {"other.tex"});
        client.MakeCatalogue("Data/Texture2.qar.hash", names);
        client.MakeCatalogue("Data/Data1.qar.hash", {"map\\1.map", "mask\\1.msk"});
    }
    void TearDown() override {
        platform::SetTickCountHook(nullptr);
        platform::SetDebugOutputHook(nullptr);
    }

    CStreamManager& Loaded() {
        CStreamManager& m = client.Create();
        m.SetDownloadEnabled(true);
        m.LoadHashFiles();
        // Calls made while loading are dropped, so Messages sees only what the test itself
        // triggers.
        client.host.ClearCalls();
        return m;
    }

    std::vector<std::vector<uint8_t>> Messages() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& call : client.host.Calls("SendDownloadRequest")) {
            // The first recorded argument must be the byte count of the message sent.
            EXPECT_EQ(call.args[0], std::to_string(call.bytes.size()));
            out.push_back(call.bytes);
        }
        return out;
    }

    std::vector<std::string> Debug() {
        std::lock_guard<std::mutex> lock(m_debugMutex);
        return m_debug;
    }

    ClientFolder client;
    std::mutex m_debugMutex;
    std::vector<std::string> m_debug;
};

TEST_F(DownloadTest, RangeRequestByteForByte) {
    CStreamManager& m = Loaded();
    // Range 5 to 9 ends before 9. Each entry carries the library's low half in its high 16 bits
    // (0x00030005 for image 5), catalogue number 2 at byte 12 and kind 4 at byte 16.
    m.RequestTextureRange("items", 0x10003, 5, 9, 4);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Images 5, 6 and 8; 7 is not listed.
    std::vector<uint8_t> expected(40 + 3 * 28, 0);
    WriteU16(expected.data(), 0x1001);
    WriteU16(expected.data() + 2, 3);
    int indexes[] = {5, 6, 8};
    for (int e = 0; e < 3; ++e) {
        uint8_t* entry = expected.data() + 40 + 28 * e;
        WriteU32(entry, 0x00030000u + indexes[e]);
        WriteU64(entry + 4, KeyOf(TexName(indexes[e])));
        WriteU32(entry + 12, 2);
        entry[16] = 4;
    }
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(m.GetPendingRequestCount(), 3);

    // The same range again: everything is pending, nothing is sent.
    client.host.ClearCalls();
    // Library 3 names the same entries as 0x10003, since only the low 16 bits of the library
    // count.
    m.RequestTextureRange("items", 3, 5, 9, 4);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DownloadTest, LargeRangesAreSplitIntoMessagesOf71) {
    CStreamManager& m = Loaded();
    // Range 0 to 200 covers 199 listed images: 71 + 71 + 57.
    m.RequestTextureRange("items", 1, 0, 200, 0);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(ReadU16(messages[0].data() + 2), 71);
    EXPECT_EQ(ReadU16(messages[1].data() + 2), 71);
    EXPECT_EQ(ReadU16(messages[2].data() + 2), 199 - 142);
    EXPECT_EQ(messages[2].size(), 40u + 57 * 28);
    // The last entry of the third message is image 199 of library 1.
    EXPECT_EQ(ReadU32(messages[2].data() + 40 + 28 * 56), 0x10000u + 199);
    EXPECT_EQ(m.GetPendingRequestCount(), 199);
}

TEST_F(DownloadTest, NothingIsRequestedWhenItShouldNotBe) {
    CStreamManager& m = Loaded();
    m.RequestTextureRange("items", 1, 0, 10, 12);  // kind 12
    // A null library name sends nothing.
    m.RequestTextureRange(nullptr, 1, 0, 10, 0);
    m.RequestTextureRange("items", 1, 7, 8, 0);  // not on the server
    // A start past the end is an empty range.
    m.RequestTextureRange("items", 1, 10, 5, 0);  // empty range
    m.SetDownloadEnabled(false);
    // With downloads turned off, even a valid range sends nothing.
    m.RequestTextureRange("items", 1, 0, 10, 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m.GetPendingRequestCount(), 0);
}

TEST_F(DownloadTest, HostRangesAreClamped) {
    CStreamManager& m = Loaded();
    // A huge range is clamped to the 16-bit index space and the library to
    // 16 bits; only the 199 listed images are asked for.
    m.RequestTextureRange("items", 0x7FFF0001, -1000000, 0x7FFFFFFF, 0);
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(ReadU32(messages[0].data() + 40), 0x00010000u);
    EXPECT_EQ(m.GetPendingRequestCount(), 199);
}

TEST_F(DownloadTest, AnswerChecks) {
    CStreamManager& m = Loaded();
    m.RequestTextureRange("items", 1, 5, 6, 0);
    const std::string name = TexName(5);

    // The data ends 01 02 03 04, so check 0x04030201 matches its tail.
    auto good = DownloadAnswer(name, "image data\x01\x02\x03\x04", 0, 0x04030201u);
    EXPECT_FALSE(m.OnDownloadedFile(good.data(), 40));
    EXPECT_FALSE(m.OnDownloadedFile(good.data(), 41));
    // The head and the name with no data byte after them.
    EXPECT_FALSE(m.OnDownloadedFile(good.data(), static_cast<int>(41 + name.size())));  // no data byte
    EXPECT_FALSE(m.OnDownloadedFile(nullptr, 100));

    // This key is not KeyOf(name). Printed as signed it is -9223372036854775807, as the first
    // debug line shows.
    auto wrongKey = DownloadAnswer(name, "data", 0, 0xFFFFFFFFu, 0x8000000000000001ull);
    EXPECT_FALSE(m.OnDownloadedFile(wrongKey.data(), static_cast<int>(wrongKey.size())));
    auto wrongCheck = DownloadAnswer(name, "image data\x01\x02\x03\x04", 0, 0x11111111u);
    // The tail reads 0x04030201, not 0x11111111.
    EXPECT_FALSE(m.OnDownloadedFile(wrongCheck.data(), static_cast<int>(wrongCheck.size())));
    // Refused answers leave the key pending and nothing received.
    EXPECT_EQ(m.GetPendingRequestCount(), 1);
    EXPECT_EQ(m.GetReceivedFileCount(), 0);

    auto debug = Debug();
    // One debug line per refused answer. The key mismatch shows both keys and the name; the check
    // mismatch shows the computed key and the name.
    ASSERT_EQ(debug.size(), 2u);
    const long long computed = static_cast<long long>(KeyOf(name));
    EXPECT_EQ(debug[0], "Hash\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:" + std::to_string(computed) +
                            ",-9223372036854775807," + name);
    EXPECT_EQ(debug[1], "\xCA\xFD\xBE\xDD\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:" + std::to_string(computed) + "," + name);

    // Only this answer moves the key from pending to received.
    EXPECT_TRUE(m.OnDownloadedFile(good.data(), static_cast<int>(good.size())));
    EXPECT_EQ(m.GetPendingRequestCount(), 0);
    EXPECT_EQ(m.GetReceivedFileCount(), 1);

    // An answer for a key that is not pending is accepted and changes nothing.
    auto stray = DownloadAnswer(TexName(6), "x");
    // Image 6 was never requested. The answer is still accepted and leaves a debug line holding
    // its key with a trailing comma.
    EXPECT_TRUE(m.OnDownloadedFile(stray.data(), static_cast<int>(stray.size())));
    EXPECT_EQ(Debug().back(), "\xCA\xD5\xB5\xBD\xB5\xC4\xCE\xC4\xBC\xFE" "Hash\xB4\xED\xCE\xF3:" +
                                  std::to_string(static_cast<long long>(KeyOf(TexName(6)))) + ",");
    EXPECT_EQ(m.GetReceivedFileCount(), 1);
}

TEST_F(DownloadTest, ReceivedFilesAreStoredAndReadBack) {
    CStreamManager& m = Loaded();
    m.RequestTextureRange("items", 1, 5, 7, 0);
    const std::string data = "stored image";
    auto answer = DownloadAnswer(TexName(5), data);
    ASSERT_TRUE(m.OnDownloadedFile(answer.data(), static_cast<int>(answer.size())));
    // Receiving alone creates no package; the first store does.
    EXPECT_FALSE(client.Exists("Data/Texture2.qar"));

    // With no record, the store uses the entry received above and consumes it.
    ASSERT_TRUE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr));
    EXPECT_EQ(m.GetReceivedFileCount(), 0);
    // The package of catalogue 2 was created at the first store.
    EXPECT_TRUE(client.Exists("Data/Texture2.qar"));
    EXPECT_FALSE(client.Exists("Data/Texture1.qar"));
    EXPECT_TRUE(m.HasFileInLocalQar(TexName(5).c_str()));
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(5).c_str(), false, 0, 0, 0)), data);
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(5).c_str(), true, 0, 0, 0)), data);

    // Stored a second time, it is no longer received: nothing stored, false.
    EXPECT_FALSE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr));

    // The store survives a restart.
    client.Destroy();
    CStreamManager& again = Loaded();
    EXPECT_EQ(ReadAll(again.OpenTextureFile(TexName(5).c_str(), true, 0, 0, 0)), data);
}

TEST_F(DownloadTest, HostRecordsAreCheckedLikeAnswers) {
    CStreamManager& m = Loaded();
    DownloadRecord record{};
    record.textureId = 0x10005;
    record.number = 2;
    auto good = DownloadAnswer(TexName(5), "abc");
    // Key 99 is not the name's key.
    auto wrongKey = DownloadAnswer(TexName(5), "abc", 0, 0xFFFFFFFFu, 99);
    // Check value 1 does not match the tail efgh.
    auto badCheck = DownloadAnswer(TexName(5), "abcdefgh", 0, 1);
    // Parts of .. in the name are refused.
    auto traversal = DownloadAnswer("..\\..\\evil.tex", "abc");
    // A first part of 33 characters is refused.
    auto tooLong = DownloadAnswer(std::string(33, 'n') + "\\x.tex", "abc");
    // The double backslash leaves an empty part.
    auto empty = DownloadAnswer("a\\\\b.tex", "abc");
    for (auto* bad : {&wrongKey, &badCheck, &traversal, &tooLong, &empty}) {
        EXPECT_FALSE(m.SaveDownloadedFileToQar(bad->data(), static_cast<int>(bad->size()), &record));
    }
    // 41 bytes hold no name and no data.
    EXPECT_FALSE(m.SaveDownloadedFileToQar(good.data(), 41, &record));
    // None of the refused stores created the package.
    EXPECT_FALSE(client.Exists("Data/Texture2.qar"));

    // A record whose number has no package record stores nothing.
    record.number = 9;
    // No catalogue has number 9.
    EXPECT_FALSE(m.SaveDownloadedFileToQar(good.data(), static_cast<int>(good.size()), &record));
    record.number = 2;
    EXPECT_TRUE(m.SaveDownloadedFileToQar(good.data(), static_cast<int>(good.size()), &record));
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(5).c_str(), false, 0, 0, 0)), "abc");
}

TEST_F(DownloadTest, NamesSplitAsThePackageSplitsThem) {
    // 81 5C is one GBK character: the '\\' in it separates nothing, so
    // "\x81\\.." is one name, which the package keeps as it is. Where a '\\'
    // does separate, a ".." or a half character is refused.
    struct Case {
        std::string name;
        bool stored;
    } cases[] = {
        {"items\\\x81\\..", true},
        {"items\\\x81\x81\\..", false},
        {"items\\\x81\\..\\..", false},
        {"items\\x\x81", false},
    };
    CStreamManager& m = Loaded();
    // Image 5 of library 1, catalogue 2 (Texture2).
    DownloadRecord record = TextureRecord(5, 2);
    for (const Case& c : cases) {
        auto answer = DownloadAnswer(c.name, "data");
        // The printed name identifies the failing case.
        EXPECT_EQ(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), &record), c.stored)
            << ::testing::PrintToString(c.name);
    }
    // The kept name reads back exactly as it was stored.
    EXPECT_EQ(ReadAll(m.OpenTextureFile("items\\\x81\\..", false, 0, 0, 0)), "data");
    client.Destroy();
    EXPECT_EQ(CheckProblems(client.Path("Data/Texture2.qar")), std::vector<std::string>{});
    CQar package;
    ASSERT_TRUE(package.Open(client.Path("Data/Texture2.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    QarDirectory* items = package.GetRoot()->directories.at("items");
    // The package holds one file directly under items and made no folder from the split character.
    EXPECT_TRUE(items->directories.empty());
    EXPECT_EQ(items->files.size(), 1u);
    EXPECT_NE(package.FindFile("items\\\x81\\.."), nullptr);
}

TEST_F(DownloadTest, AStoredFileReplacesTheEntryItsKeyFinds) {
    // Name keys ignore ASCII case: the second answer names the first file.
    ASSERT_EQ(KeyOf("good\\ok.tex"), KeyOf("GOOD\\OK.TEX"));
    CStreamManager& m = Loaded();
    DownloadRecord record = TextureRecord(5, 2);
    auto first = DownloadAnswer("good\\ok.tex", "first");
    auto second = DownloadAnswer("GOOD\\OK.TEX", "second");
    ASSERT_TRUE(m.SaveDownloadedFileToQar(first.data(), static_cast<int>(first.size()), &record));
    // The second store replaces the first entry's data.
    ASSERT_TRUE(m.SaveDownloadedFileToQar(second.data(), static_cast<int>(second.size()), &record));
    EXPECT_EQ(ReadAll(m.OpenTextureFile("good\\ok.tex", false, 0, 0, 0)), "second");
    client.Destroy();
    EXPECT_EQ(CheckProblems(client.Path("Data/Texture2.qar")), std::vector<std::string>{});
    CQar package;
    ASSERT_TRUE(package.Open(client.Path("Data/Texture2.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    // Still one file and one directory: the entry was replaced, not added beside the first.
    EXPECT_EQ(package.GetHeader()->fileCount, 1u);
    EXPECT_EQ(package.GetRoot()->directories.size(), 1u);
    QarLink* link = package.FindFile("good\\ok.tex");
    ASSERT_NE(link, nullptr);
    std::string data(link->location->storedSize, '\0');
    ASSERT_TRUE(package.OpenEntry(link->location, 0));
    // storedSize is 6, the length of "second", and the read returns all of it.
    EXPECT_EQ(package.ReadEntry(data.data(), static_cast<uint32_t>(data.size()), 0), 6);
    EXPECT_EQ(data, "second");
}

TEST_F(DownloadTest, DataFilesGoToDataPackagesButNeverMasks) {
    CStreamManager& m = Loaded();
    DownloadRecord record{};
    record.textureId = 0;
    // Record 3 targets Data1.qar.
    record.number = 3;  // Data1 is the third catalogue
    auto map = DownloadAnswer("map\\1.map", "map data");
    auto mask = DownloadAnswer("mask\\1.msk", "mask data");
    EXPECT_TRUE(m.SaveDownloadedFileToQar(map.data(), static_cast<int>(map.size()), &record));
    // A mask name is refused even though Data1's catalogue lists it.
    EXPECT_FALSE(m.SaveDownloadedFileToQar(mask.data(), static_cast<int>(mask.size()), &record));
    EXPECT_TRUE(m.HasFileInLocalQar("map\\1.map"));
    EXPECT_FALSE(m.HasFileInLocalQar("mask\\1.msk"));
}

TEST_F(DownloadTest, AFailedStoreKeepsTheReceivedEntry) {
    // A file where the package should be, that is not a package: the store
    // fails and never overwrites it.
    client.WriteFile("Data/Texture2.qar", "not a package");
    CStreamManager& m = Loaded();
    m.RequestTextureRange("items", 1, 5, 6, 0);
    auto answer = DownloadAnswer(TexName(5), "abc");
    ASSERT_TRUE(m.OnDownloadedFile(answer.data(), static_cast<int>(answer.size())));
    // The store fails, the received entry stays for a later try, and the file is left unchanged.
    EXPECT_FALSE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), nullptr));
    EXPECT_EQ(m.GetReceivedFileCount(), 1);
    EXPECT_EQ(client.ReadFile("Data/Texture2.qar"), "not a package");
}

TEST_F(DownloadTest, ChunkFormAnswersAreUnpackedWhenFlagged) {
    CStreamManager& m = Loaded();
    // One chunk: u32 length and a zlib stream of "unpacked!".
    static const uint8_t zlibData[] = {0x78, 0x9c, 0x2b, 0xcd, 0x2b, 0x48, 0x4c, 0xce, 0x4e, 0x4d,
                                       0x51, 0x04, 0x00, 0x12, 0x9f, 0x03, 0x6d};
    std::string chunk(4, '\0');
    // Length is a little-endian u32. 17 fits in its first byte; the other three stay zero.
    chunk[0] = static_cast<char>(sizeof zlibData);
    chunk.append(reinterpret_cast<const char*>(zlibData), sizeof zlibData);
    DownloadRecord record{};
    record.textureId = 0x10005;
    record.number = 2;
    // Flags 0x14 mark the data as chunk form, so it is unpacked before storing.
    auto answer = DownloadAnswer(TexName(5), chunk, 0x14);
    ASSERT_TRUE(m.SaveDownloadedFileToQar(answer.data(), static_cast<int>(answer.size()), &record));
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(5).c_str(), false, 0, 0, 0)), "unpacked!");
}

// Another client on the same folder: a child process that holds a package
// open for writing until Release.
class OtherClient {
public:
    // Two pipes: the child opens the package for writing and reports y or n, then blocks until
    // Release sends a byte. The constructor waits for that report, so Holding is settled when it
    // returns. If a pipe cannot be made, there is no child and Holding is false.
    explicit OtherClient(const std::string& package) {
        if (pipe(m_toChild) != 0 || pipe(m_fromChild) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            CQar held;
            char answer = held.Open(package.c_str(), 0, QAR_OPEN_WRITE) ? 'y' : 'n';
            ssize_t ignored = write(m_fromChild[1], &answer, 1);
            ignored = read(m_toChild[0], &answer, 1);  // until Release
            (void)ignored;
            // _exit ends the child without running atexit handlers or flushing the stdio buffers
            // it copied from the parent.
            _exit(0);
        }
        char answer = 'n';
        m_holding = read(m_fromChild[0], &answer, 1) == 1 && answer == 'y';
    }
    ~OtherClient() { Release(); }
    bool Holding() const { return m_holding; }
    void Release() {
        // Safe to call twice: after the first call m_pid is -1, so the destructor does nothing
        // more.
        if (m_pid <= 0) return;
        ssize_t ignored = write(m_toChild[1], "x", 1);
        (void)ignored;
        int status = 0;
        // Waiting for the child means it has exited, and its handle on the package is closed
        // before Release returns.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        for (int fd : {m_toChild[0], m_toChild[1], m_fromChild[0], m_fromChild[1]}) close(fd);
    }

private:
    int m_toChild[2] = {-1, -1};
    int m_fromChild[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_holding = false;
};

TEST_F(DownloadTest, ASecondClientReadsALockedPackageAndLosesNothingItReceives) {
    client.MakePackage("Data/Texture2.qar", {{TexName(3), "packed 3"}});
    OtherClient other(client.Path("Data/Texture2.qar"));
    ASSERT_TRUE(other.Holding());

    // The package is found read-only: nothing it holds is asked for again.
    CStreamManager& m = Loaded();
    // The package held by the child is still read, and image 3 is served from it.
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(3).c_str(), true, 0, 0, 0)), "packed 3");
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(3).c_str(), false, 0, 0, 0)), "packed 3");
    EXPECT_TRUE(m.HasFileInLocalQar(TexName(3).c_str()));
    // The image already in the package is not asked for.
    EXPECT_TRUE(client.host.Calls("RequestDownload").empty());

    // What arrives meanwhile is kept as a loose file the next lookup finds.
    DownloadRecord record{};
    record.textureId = 0x10005;
    record.number = 2;
    auto five = DownloadAnswer(TexName(5), "received 5");
    ASSERT_TRUE(m.SaveDownloadedFileToQar(five.data(), static_cast<int>(five.size()), &record));
    // The backslashes of the name become folders under a folder named after the package.
    EXPECT_EQ(client.ReadFile("Data/Texture2/items/000/00005.tex"), "received 5");
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(5).c_str(), true, 0, 0, 0)), "received 5");

    // Once the other client has gone, received files go into the package.
    other.Release();
    auto six = DownloadAnswer(TexName(6), "received 6");
    ASSERT_TRUE(m.SaveDownloadedFileToQar(six.data(), static_cast<int>(six.size()), &record));
    // With the package free, image 6 goes into the package, and no loose file is written.
    EXPECT_FALSE(client.Exists("Data/Texture2/items/000/00006.tex"));
    EXPECT_TRUE(m.HasFileInLocalQar(TexName(6).c_str()));
    // The stored image 6 did not displace image 3, which was already in the package.
    EXPECT_TRUE(m.HasFileInLocalQar(TexName(3).c_str()));
    EXPECT_EQ(ReadAll(m.OpenTextureFile(TexName(6).c_str(), false, 0, 0, 0)), "received 6");
}

}  // namespace
