/*
 * Unit tests that pin down the byte-level pieces of the package format: the case-folding name key,
 * the 64-byte header and 56-byte info encoders, the chunked compression stream and its walker, the
 * key index, and the key catalogue file. Each test feeds hand-built values or bytes through an
 * encoder or reader and checks both fixed byte offsets and the round trip back. The chunk tests
 * first build a valid stream with CompressChunks and then damage copies of it, so WalkChunks is
 * checked on both accepted and refused input. The key index test runs a std::unordered_map beside
 * the index and compares the two at intervals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "testing/TempDir.h"
#include "package/KeyCatalogue.h"
#include "package/KeyIndex.h"
#include "package/NameKey.h"
#include "package/QarFormat.h"

namespace {

// Folding touches ASCII letters only, so "abc" and "ABC" share one key while '/' and '\\' stay
// distinct.
TEST(NameKeyTest, KnownKeyAndCaseFolding) {
    EXPECT_EQ(ComputeNameKey("abc"), 0x05DBC1A505E90855ull);
    EXPECT_EQ(ComputeNameKey("ABC"), 0x05DBC1A505E90855ull);
    EXPECT_EQ(ComputeNameKey("Data\\Map\\0.map"), ComputeNameKey("DATA\\MAP\\0.MAP"));
    EXPECT_NE(ComputeNameKey("a/b"), ComputeNameKey("a\\b"));
    // Bytes outside ASCII are not folded.
    EXPECT_NE(ComputeNameKey("\xE0"), ComputeNameKey("\xC0"));
    // Empty and null names both give key 0.
    EXPECT_EQ(ComputeNameKey(""), 0u);
    EXPECT_EQ(ComputeNameKey(nullptr), 0u);
    // The length form hashes only the first n bytes, so "abcdef" cut to 3 matches "abc".
    EXPECT_EQ(ComputeNameKey("abcdef", 3), ComputeNameKey("abc"));
    // GBK bytes (中文\a.tex) are read as signed chars: bytes from 0x80 up
    // index the table below kind * 256.
    EXPECT_EQ(ComputeNameKey("\xD6\xD0\xCE\xC4\\a.tex"), 0xFE9E54FCD1B6B28Full);
}

// Each field gets a distinct value so that a field written at the wrong offset shows up in the
// byte checks.
TEST(QarFormatTest, HeaderFieldsAtTheirOffsets) {
    QarHeader h;
    h.headerAreaSize = 0x0102;
    h.blockSize = 0x0304;
    h.freeTableOffset = 0x1122334455667788ull;
    h.freeRunCount = 7;
    h.recordTableOffset = 0x0A0B0C0D0E0F1011ull;
    h.directoryCount = 3;
    h.fileCount = 4;
    h.blockCount = 5;
    h.dataAreaSize = 0x99AABBCCDDull;
    h.packageTag = 188;
    h.dirtyMark = 1;
    uint8_t b[64];
    qar::EncodeHeader(h, b);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x52);
    EXPECT_EQ(b[2], 0x41);
    EXPECT_EQ(b[3], 0x51);
    // Multi-byte fields are little-endian: 0x0A0B0C0D0E0F1011 puts 0x11 at byte 20 and 0x0A at
    // byte 27.
    EXPECT_EQ(b[20], 0x11);  // the u64 record table offset at 20
    EXPECT_EQ(b[27], 0x0A);
    EXPECT_EQ(b[52], 188);
    EXPECT_EQ(b[63], 1);
    // These gaps must read zero, so the encoder has to clear padding rather than keep whatever the
    // uninitialised buffer held.
    for (int i : {48, 49, 50, 51, 56, 57, 62}) EXPECT_EQ(b[i], 0) << i;
    QarHeader back = qar::DecodeHeader(b);
    EXPECT_EQ(back.freeTableOffset, h.freeTableOffset);
    EXPECT_EQ(back.recordTableOffset, h.recordTableOffset);
    // dataAreaSize is 0x99AABBCCDD, a 40-bit value, so this fails if any step stores it in 32
    // bits.
    EXPECT_EQ(back.dataAreaSize, h.dataAreaSize);
    EXPECT_EQ(back.blockSize, h.blockSize);
    EXPECT_EQ(back.packageTag, 188u);
}

// A name that fills all 32 bytes has no terminator on disk, yet the decoded name must still be
// NUL-terminated at length 32.
TEST(QarFormatTest, NamesOfThirtyTwoBytes) {
    QarInfo info{};
    std::memset(info.name, 'n', 32);
    info.flags = QAR_FILE;
    uint8_t b[56];
    qar::EncodeInfo(info, b);
    QarInfo back = qar::DecodeInfo(b);
    EXPECT_EQ(std::strlen(back.name), 32u);
    // A record whose name field has no NUL at all still reads at most 32 bytes.
    std::memset(b, 'x', 48);
    back = qar::DecodeInfo(b);
    EXPECT_EQ(std::strlen(back.name), 32u);
}

// 0x40000 bytes fit in one chunk, while 0x40001 bytes spill one byte into a second chunk.
TEST(QarFormatTest, ChunkBoundaries) {
    std::vector<uint8_t> data(0x40001, 0x5A), out;
    ASSERT_TRUE(qar::CompressChunks(data.data(), 0x40000, out));
    uint64_t total = 0;
    std::vector<uint8_t> unpacked;
    ASSERT_TRUE(qar::WalkChunks(out.data(), out.size(), total, &unpacked));
    EXPECT_EQ(total, 0x40000u);
    // Each chunk starts with a little-endian u32 length followed by that many bytes, so first + 4
    // equal to the whole output means one chunk.
    uint32_t first = out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24);
    EXPECT_EQ(first + 4u, out.size());  // exactly one chunk
    ASSERT_TRUE(qar::CompressChunks(data.data(), 0x40001, out));
    unpacked.clear();
    ASSERT_TRUE(qar::WalkChunks(out.data(), out.size(), total, &unpacked));
    EXPECT_EQ(total, 0x40001u);
    EXPECT_EQ(unpacked, data);
    first = out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24);
    std::vector<uint8_t> second;
    // The first chunk takes 4 + first bytes, and the second chunk's own length adds 4 more, so its
    // payload starts at 8 + first and must unpack to the one leftover byte.
    ASSERT_TRUE(qar::UnpackChunk(out.data() + 8 + first, static_cast<uint32_t>(out.size() - 8 - first), second));
    EXPECT_EQ(second.size(), 1u);
}

// WalkChunks must return false for lengths that run past the buffer, trailing bytes too short for
// a length, a damaged payload, and a chunk whose length exceeds the limit.
TEST(QarFormatTest, MalformedChunksAreRefused) {
    std::vector<uint8_t> good;
    const uint8_t text[] = "hello hello hello";
    ASSERT_TRUE(qar::CompressChunks(text, sizeof text, good));
    // Copies the valid stream and overwrites its first length field, little-endian.
    auto withLength = [&](uint32_t length) {
        std::vector<uint8_t> v = good;
        v[0] = length & 0xFF;
        v[1] = (length >> 8) & 0xFF;
        v[2] = (length >> 16) & 0xFF;
        v[3] = length >> 24;
        return v;
    };
    std::vector<uint8_t> garbage = good;
    // Byte 6 lies past the 4-byte length, so the framing stays valid and only decoding the payload
    // can catch the damage.
    garbage[6] ^= 0xFF;
    // The buffer is exactly long enough for the claimed length, so the size alone decides the
    // refusal.
    std::vector<uint8_t> big(8 + 0x40500, 0);
    big[0] = 0x00;
    big[1] = 0x05;
    big[2] = 0x04;  // 0x40500 stored bytes: over the limit
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"length past the end", withLength(static_cast<uint32_t>(good.size()))},
        {"huge length", withLength(0xFFFFFFFFu)},
        {"three stray bytes", {1, 2, 3}},
        {"good then two stray bytes", [&] { auto v = good; v.push_back(9); v.push_back(9); return v; }()},
        {"corrupt stream", garbage},
        {"oversized chunk", big},
    };
    for (const Case& c : cases) {
        uint64_t total = 0;
        // A null output asks WalkChunks to validate and total the chunks without unpacking them.
        EXPECT_FALSE(qar::WalkChunks(c.bytes.data(), c.bytes.size(), total, nullptr)) << c.what;
    }
    // A zero length ends the data early; nothing at all is fine too.
    std::vector<uint8_t> ended = good;
    // After the zero length, the two 0xFF bytes are never read as a chunk.
    ended.insert(ended.end(), {0, 0, 0, 0, 0xFF, 0xFF});
    uint64_t total = 0;
    EXPECT_TRUE(qar::WalkChunks(ended.data(), ended.size(), total, nullptr));
    // sizeof text is 18: the 17 characters plus the NUL that CompressChunks was given.
    EXPECT_EQ(total, sizeof text);
    EXPECT_TRUE(qar::WalkChunks(nullptr, 0, total, nullptr));
    // total was 18 before this call, so WalkChunks sets total rather than adding to it.
    EXPECT_EQ(total, 0u);
}

// Random inserts and erases go to both KeyIndex and a reference map; every 97 rounds, Size and
// Find for every key used must agree.
TEST(KeyIndexTest, AgreesWithAMapThroughInsertsAndErases) {
    KeyIndex<int> index;
    std::unordered_map<FileKey, int*> reference;
    static int values[64];
    uint64_t x = 88172645463325252ull;
    // Xorshift64 with a fixed seed, so every run replays the same sequence.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int round = 0; round < 20000; ++round) {
        // Few distinct keys in a small table: chains form, and erases shift them back.
        FileKey key = (next() % 300 + 1) * ((round & 1) ? 0x100000000ull : 1);
        int* value = &values[next() % 64];
        // About one step in three erases, often a key that is absent; the two structures must
        // still agree afterwards.
        if (next() % 3 == 0) {
            index.Erase(key);
            reference.erase(key);
        } else {
            index.Insert(key, value);
            reference[key] = value;
        }
        if (round % 97 == 0) {
            ASSERT_EQ(index.Size(), reference.size());
            for (FileKey k = 1; k <= 300; ++k) {
                // Both the low and the high form of each key are probed, and absent keys must give
                // nullptr.
                for (FileKey probe : {FileKey{k}, FileKey{k * 0x100000000ull}}) {
                    auto it = reference.find(probe);
                    ASSERT_EQ(index.Find(probe), it == reference.end() ? nullptr : it->second) << probe;
                }
            }
        }
    }
    EXPECT_EQ(index.Find(0), nullptr);
    // Erase with a value different from the stored one must leave key 77 mapped to &a.
    int a = 0;
    index.Insert(77, &a);
    index.Erase(77, &values[0]);  // another value: stays
    EXPECT_EQ(index.Find(77), &a);
}

TEST(KeyIndexTest, KeysSharingTheirLowBitsSpreadOut) {
    // Crafted keys that differ only in their top 16 bits: each must still
    // be found within a few probes, not at the end of one long chain.
    KeyIndex<int> index;
    int value = 0;
    // kLow fills the low 48 bits and i (at most 5000, within 16 bits) fills the top 16 bits, so
    // all 5000 keys have identical low bits.
    constexpr FileKey kLow = 0x0000123456789ABCull;
    constexpr int kCount = 5000;
    for (int i = 1; i <= kCount; ++i) index.Insert((FileKey{static_cast<uint64_t>(i)} << 48) | kLow, &value);
    size_t total = 0, longest = 0;
    for (int i = 1; i <= kCount; ++i) {
        size_t probes = index.ProbeCount((FileKey{static_cast<uint64_t>(i)} << 48) | kLow);
        total += probes;
        longest = std::max(longest, probes);
    }
    // 3 * 5000 = 15000 allows an average of just under 3 probes per key.
    EXPECT_LT(total, 3u * kCount);  // linear probing at half load averages 1.5
    EXPECT_LT(longest, 64u);
}

// Writes three keys, checks the raw layout, reads them back, then checks that a trailing partial
// key is ignored while a changed magic or a missing file is refused.
TEST(KeyCatalogueTest, RoundTripAndBadMagic) {
    TempDir dir;
    std::vector<FileKey> keys{1, 0x05DBC1A505E90855ull, 0xFFFFFFFFFFFFFFFFull};
    ASSERT_TRUE(WriteKeyCatalogueFile((dir / "a.hash").c_str(), keys));
    std::string bytes = dir.Read("a.hash");
    // A 16-byte header plus 8 bytes per key: 16 + 3 * 8 = 40.
    ASSERT_EQ(bytes.size(), 16u + 24u);
    EXPECT_EQ(bytes.substr(0, 4), "hsah");
    // Offset 8 holds the key count, 3 here.
    EXPECT_EQ(bytes[8], 3);
    std::vector<FileKey> back;
    ASSERT_TRUE(ReadKeyCatalogueFile((dir / "a.hash").c_str(), back));
    EXPECT_EQ(back, keys);
    // "xyz" is 3 bytes, too short for an 8-byte key.
    dir.Write("b.hash", bytes + "xyz");  // a partial key at the end is ignored
    back.clear();
    ASSERT_TRUE(ReadKeyCatalogueFile((dir / "b.hash").c_str(), back));
    EXPECT_EQ(back, keys);
    // Only the first 4 bytes change; the count and keys stay valid, so the magic alone is refused.
    dir.Write("c.hash", "hash" + bytes.substr(4));
    EXPECT_FALSE(ReadKeyCatalogueFile((dir / "c.hash").c_str(), back));
    EXPECT_FALSE(ReadKeyCatalogueFile((dir / "missing.hash").c_str(), back));
}

}  // namespace
