// On-disk layout of .qar packages, read and written field by field in
// little-endian order (offsets from the package base):
//   0    header copy 1 (64 bytes, the current header)
//   64   header copy 2 (64 bytes, the previous committed header)
//   headerAreaSize         data area: blockCount blocks of blockSize bytes
//   freeTableOffset        freeRunCount x 8-byte free runs
//   recordTableOffset      N x 16-byte location records, then N x 56-byte
//                          info records, N = directoryCount + fileCount
// Compressed entries are chunks: u32 length L, then L bytes of one zlib
// stream of at most 0x40000 unpacked bytes. Readers accept chunks of at most
// 0x40400 stored and 0x200000 unpacked bytes and refuse anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/QarInterface.h"

namespace qar {

constexpr size_t kHeaderSize = 64;
constexpr size_t kFreeRunSize = 8;
constexpr size_t kLocationSize = 16;
constexpr size_t kInfoSize = 56;
constexpr size_t kRecordSize = kLocationSize + kInfoSize;
constexpr uint64_t kDirtyOffset1 = 63;
constexpr uint64_t kDirtyOffset2 = 127;

constexpr uint32_t kChunkPiece = 0x40000;         // unpacked bytes per chunk written
constexpr uint32_t kMaxStoredChunk = 0x40400;     // largest chunk accepted
constexpr uint32_t kMaxUnpackedChunk = 0x200000;  // largest unpacked chunk accepted
constexpr uint32_t kCompressBuffer = 0x100000;    // room for one compressed piece

// The header of a freshly created package (dirtyMark 1, nothing allocated).
QarHeader FreshHeader();

void EncodeHeader(const QarHeader& header, uint8_t* out);  // 64 bytes
QarHeader DecodeHeader(const uint8_t* in);
void EncodeFreeRun(const QarFreeRun& run, uint8_t* out);   // 8 bytes
QarFreeRun DecodeFreeRun(const uint8_t* in);
void EncodeLocation(const QarLocation& location, uint8_t* out);  // 16 bytes
QarLocation DecodeLocation(const uint8_t* in);
void EncodeInfo(const QarInfo& info, uint8_t* out);        // 56 bytes, name NUL-padded
QarInfo DecodeInfo(const uint8_t* in);                     // name taken up to 32 bytes

// Bytes of the tables of a header: free runs plus both record arrays.
uint64_t TableBytes(const QarHeader& header);
// End of the tables of a header, from the base.
uint64_t TableEnd(const QarHeader& header);
// Blocks that stored bytes take: at least 1.
uint32_t BlocksFor(uint64_t storedSize, uint32_t blockSize);

// One zlib stream at the default level; false when zlib fails.
bool CompressPiece(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// The whole chunk form of data (pieces of kChunkPiece bytes).
bool CompressChunks(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// Unpacks one chunk body of stored bytes into out (at most kMaxUnpackedChunk
// bytes); false for an oversized chunk or any zlib failure.
bool UnpackChunk(const uint8_t* chunk, uint32_t storedLength, std::vector<uint8_t>& out);

// Walks data in chunk form, checking every length against what remains and
// unpacking each chunk. Stops at the end or at a chunk length 0. Returns
// false for a malformed chunk; unpackedTotal is the sum of unpacked bytes.
// When sink is given each chunk's unpacked bytes are appended to it.
bool WalkChunks(const uint8_t* data, size_t size, uint64_t& unpackedTotal, std::vector<uint8_t>* sink);

}  // namespace qar
