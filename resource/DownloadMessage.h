// The two messages the resource manager exchanges with the host about
// batched downloads, read and written field by field (little-endian).
//
// Request message (to SendDownloadRequest):
//   0  u16  code 0x1001
//   2  u16  entry count n (at most 71)
//   4  36   zero
//   40 n x 28 entries: u32 texture id, u64 key, u32 catalogue number,
//             u8 request kind, 7 zero bytes, 4 zero bytes (the request
//             time is not sent)
//
// Answer message (to OnDownloadedFile / SaveDownloadedFileToQar):
//   8  u64  file key
//   20 u32  entry flags (bit 2 chunk form, bit 4 unpack when stored)
//   32 u32  check value, 0xFFFFFFFF = none
//   40 u8   name length L
//   41 L    name (package path, '\' separators, no terminator)
//   41+L    file data, at least one byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/StreamManagerInterface.h"

namespace resource {

constexpr uint16_t kRequestMessageCode = 0x1001;
constexpr size_t kRequestHeaderSize = 40;
constexpr size_t kRequestEntrySize = 28;
constexpr size_t kRequestBufferSize = 2048;
constexpr size_t kMaxRequestEntries = (kRequestBufferSize - kRequestHeaderSize) / kRequestEntrySize;  // 71
static_assert(kMaxRequestEntries == 71, "the request buffer holds 71 entries");

// Writes one request message for 'count' records (at most 71) into 'out'
// (kRequestBufferSize bytes) and returns its length, 40 + 28 * count.
size_t BuildRequestMessage(const DownloadRecord* records, size_t count, uint8_t* out);

constexpr size_t kAnswerNameOffset = 41;
// The smallest answer: the header, an empty name and one data byte.
constexpr int kMinAnswerLength = 42;
constexpr uint32_t kNoCheckValue = 0xFFFFFFFFu;
constexpr uint32_t kFlagChunkForm = 0x04;
constexpr uint32_t kFlagUnpackWhenStored = 0x10;

struct DownloadAnswer {
    FileKey key = 0;
    uint32_t flags = 0;
    uint32_t checkValue = kNoCheckValue;
    std::string_view name;  // not terminated: never use as a C string
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
};

// Splits an answer into its fields. False for a null message, fewer than 42
// bytes, or a name that leaves no data byte.
bool ParseDownloadAnswer(const void* message, int length, DownloadAnswer& answer);

// The tail check: with a check value other than 0xFFFFFFFF and more than
// three data bytes, the last four bytes of the message must equal it.
bool AnswerCheckValueMatches(const DownloadAnswer& answer);

}  // namespace resource
