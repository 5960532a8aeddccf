/*
 * Checks the download wire format byte by byte. Request messages are built from records as a
 * 40-byte header plus 28 bytes per entry, with at most 71 entries. Answers are parsed from a
 * 41-byte head followed by the name and the data, and the answer's check value is compared with
 * the tail of the data. Each test builds its expected bytes by hand and compares them with what
 * BuildRequestMessage, ParseDownloadAnswer and AnswerCheckValueMatches produce or accept.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/ByteOrder.h"
#include "resource/DownloadMessage.h"

namespace {

using namespace resource;

TEST(DownloadMessageTest, RequestMessageByteForByte) {
    // Records are filled by position. Only the first, second, third and fourth fields reach the
    // message; the array and the last two words do not.
    DownloadRecord records[2] = {};
    records[0] = {0x00030005u, 0x1122334455667788ull, 7, 2, {9, 9, 9}, 0xABCDEF01u, 0x55555555u};
    records[1] = {0x0001FFFFu, 0xFFFFFFFF00000001ull, 255, 12, {}, 0, 1};
    uint8_t message[kRequestBufferSize];
    std::fill(std::begin(message), std::end(message), 0xEE);
    size_t length = BuildRequestMessage(records, 2, message);
    // 40 header bytes plus 2 entries of 28 bytes each gives 96.
    ASSERT_EQ(length, 40u + 2 * 28);

    std::vector<uint8_t> expected(length, 0);
    // Little-endian u16 0x1001, then the entry count 2. The rest of the 40-byte header stays zero.
    const uint8_t header[] = {0x01, 0x10, 0x02, 0x00};
    std::copy(std::begin(header), std::end(header), expected.begin());
    const uint8_t first[] = {0x05, 0x00, 0x03, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x07, 0, 0, 0, 0x02};
    std::copy(std::begin(first), std::end(first), expected.begin() + 40);
    // The second entry starts at 40 + 28 = 68. 255 fits in the first byte of its u32 field, and 12
    // becomes 0x0C at entry byte 16.
    const uint8_t second[] = {0xFF, 0xFF, 0x01, 0x00, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x0C};
    std::copy(std::begin(second), std::end(second), expected.begin() + 68);
    // Bytes 17 to 27 of each entry (reserved words and request time) are zero.
    EXPECT_EQ(std::vector<uint8_t>(message, message + length), expected);
    // The buffer was filled with 0xEE, so this shows the builder writes nothing past the length it
    // returns.
    EXPECT_EQ(message[length], 0xEE);
}

TEST(DownloadMessageTest, RequestMessageHoldsAtMost71Entries) {
    std::vector<DownloadRecord> records(80);
    uint8_t message[kRequestBufferSize];
    // 80 records are offered but only 71 are written: 40 + 71 * 28 = 2028 bytes.
    EXPECT_EQ(BuildRequestMessage(records.data(), records.size(), message), 40u + 71 * 28);
    EXPECT_EQ(ReadU16(message + 2), 71);
    EXPECT_LE(40u + 71 * 28, kRequestBufferSize);
}

std::vector<uint8_t> Answer(FileKey key, uint32_t flags, uint32_t check, const std::string& name,
                            const std::string& data) {
    // Bytes the layout does not name are filled with 0xAA, so the parser is shown to ignore them.
    // Key at 8, flags at 20, check at 32, name length at 40, name from 41, then data.
    std::vector<uint8_t> m(41 + name.size() + data.size(), 0xAA);
    WriteU64(m.data() + 8, key);
    WriteU32(m.data() + 20, flags);
    WriteU32(m.data() + 32, check);
    m[40] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), m.begin() + 41);
    std::copy(data.begin(), data.end(), m.begin() + 41 + name.size());
    return m;
}

TEST(DownloadMessageTest, AnswerFieldsAndBounds) {
    auto m = Answer(0x0102030405060708ull, 0x14, 0xFFFFFFFFu, "a\\b", "xyz");
    DownloadAnswer answer;
    ASSERT_TRUE(ParseDownloadAnswer(m.data(), static_cast<int>(m.size()), answer));
    EXPECT_EQ(answer.key, 0x0102030405060708ull);
    EXPECT_EQ(answer.flags, 0x14u);
    EXPECT_EQ(answer.name, "a\\b");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data), answer.dataSize), "xyz");

    // No data byte after the name: refused.
    EXPECT_FALSE(ParseDownloadAnswer(m.data(), 41 + 3, answer));
    // Shorter than 42 bytes: refused before byte 40 (the name length) is
    // read. Each message lies in a buffer of exactly its length, so a read
    // past it is caught; 42 bytes with an empty name and one data byte pass.
    auto tiny = Answer(0, 0, 0xFFFFFFFFu, "", "z");
    for (size_t length = 0; length <= 42; ++length) {
        std::vector<uint8_t> exact(tiny.begin(), tiny.begin() + static_cast<ptrdiff_t>(length));
        // Lengths 0 to 41 are refused; only 42 (41 head bytes, an empty name, one data byte)
        // parses.
        EXPECT_EQ(ParseDownloadAnswer(exact.data(), static_cast<int>(length), answer), length == 42) << length;
    }
    EXPECT_FALSE(ParseDownloadAnswer(nullptr, 100, answer));
    // A name length that runs past the message.
    tiny[40] = 200;
    // 41 + 200 name bytes runs far past a 42-byte message.
    EXPECT_FALSE(ParseDownloadAnswer(tiny.data(), 42, answer));
}

TEST(DownloadMessageTest, CheckValueIsTheLastFourBytes) {
    DownloadAnswer answer;
    // The data ends 11 22 33 44, read little-endian as 0x44332211, which equals the check value.
    auto m = Answer(1, 0, 0x44332211u, "n", std::string("data\x11\x22\x33\x44", 8));
    ASSERT_TRUE(ParseDownloadAnswer(m.data(), static_cast<int>(m.size()), answer));
    EXPECT_TRUE(AnswerCheckValueMatches(answer));
    m.back() = 0;
    ASSERT_TRUE(ParseDownloadAnswer(m.data(), static_cast<int>(m.size()), answer));
    EXPECT_FALSE(AnswerCheckValueMatches(answer));
    // No check value, or three data bytes or fewer: no tail check.
    auto none = Answer(1, 0, 0xFFFFFFFFu, "n", "abcdefgh");
    ASSERT_TRUE(ParseDownloadAnswer(none.data(), static_cast<int>(none.size()), answer));
    // 0xFFFFFFFF means no check value, so any tail passes.
    EXPECT_TRUE(AnswerCheckValueMatches(answer));
    auto shortData = Answer(1, 0, 0x12345678u, "n", "abc");
    ASSERT_TRUE(ParseDownloadAnswer(shortData.data(), static_cast<int>(shortData.size()), answer));
    // Three data bytes cannot hold a four-byte tail, so 0x12345678 is not compared.
    EXPECT_TRUE(AnswerCheckValueMatches(answer));
}

}  // namespace
