/*
 * Encodes batched download requests into a fixed little-endian layout and splits the host's
 * answers into fields. It also applies the optional four-byte tail check to the answer data. A
 * parsed answer points into the message bytes, so the message must outlive it.
 */
#include "resource/DownloadMessage.h"

#include <cstring>

#include "core/ByteOrder.h"

namespace resource {

size_t BuildRequestMessage(const DownloadRecord* records, size_t count, uint8_t* out) {
    // More than 71 records are cut to 71, the most a 2048-byte buffer holds (40 + 28 × 71 = 2028).
    if (count > kMaxRequestEntries) count = kMaxRequestEntries;
    size_t length = kRequestHeaderSize + kRequestEntrySize * count;
    std::memset(out, 0, length);
    WriteU16(out, kRequestMessageCode);
    WriteU16(out + 2, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = out + kRequestHeaderSize + kRequestEntrySize * i;
        WriteU32(entry, records[i].textureId);
        WriteU64(entry + 4, records[i].key);
        WriteU32(entry + 12, records[i].number);
        entry[16] = records[i].kind;
        // Bytes 17 to 27 stay zero: the request time is not sent.
    }
    return length;
}

bool ParseDownloadAnswer(const void* message, int length, DownloadAnswer& answer) {
    if (!message || length < kMinAnswerLength) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    size_t nameLength = bytes[40];
    // Example: length 50 with name length 8 gives 49, below 50, which leaves one data byte; name
    // length 9 is refused.
    if (kAnswerNameOffset + nameLength >= static_cast<size_t>(length)) return false;
    answer.key = ReadU64(bytes + 8);
    answer.flags = ReadU32(bytes + 20);
    answer.checkValue = ReadU32(bytes + 32);
    answer.name = std::string_view(reinterpret_cast<const char*>(bytes + kAnswerNameOffset), nameLength);
    answer.data = bytes + kAnswerNameOffset + nameLength;
    answer.dataSize = static_cast<uint32_t>(static_cast<size_t>(length) - kAnswerNameOffset - nameLength);
    return true;
}

bool AnswerCheckValueMatches(const DownloadAnswer& answer) {
    // No check value, or three or fewer data bytes, counts as a match. Otherwise the last four
    // data bytes, which are also the message's last four, are compared.
    if (answer.checkValue == kNoCheckValue || answer.dataSize <= 3) return true;
    return ReadU32(answer.data + answer.dataSize - 4) == answer.checkValue;
}

}  // namespace resource
