// The chunk form of compressed entries: a run of chunks, each a u32 length L
// followed by L bytes holding one complete zlib stream of at most 0x40000
// unpacked bytes. A length of 0, or the end of the stored bytes, ends the
// entry.
//
// Chunks read from a package are checked before they are used: a length over
// 0x40400 or over the stored bytes left is an error, as is a stream that does
// not unpack cleanly into 0x200000 bytes, or a length field cut off by the end
// of the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ByteOrder.h"
#include "core/Inflate.h"
#include "package/QarFormat.h"

constexpr uint32_t kQarPieceSize = qar::kChunkPiece;                // unpacked bytes per chunk written
constexpr uint32_t kQarMaxStoredChunk = qar::kMaxStoredChunk;      // stored bytes of one chunk read
constexpr uint32_t kQarMaxUnpackedChunk = qar::kMaxUnpackedChunk;  // unpacked bytes of one chunk read
constexpr uint32_t kQarCompressBound = qar::kCompressBuffer;       // room for one compressed piece

enum class QarChunkStatus { Ok, ReadFailed, BadLength, BadData, WriteFailed };

// Buffers of one chunk, allocated once and reused for every entry of a bulk
// operation (uninitialised: their contents are always written before read).
struct QarChunkBuffers {
    std::unique_ptr<uint8_t[]> stored{new uint8_t[kQarMaxStoredChunk]};
    std::unique_ptr<uint8_t[]> unpacked{new uint8_t[kQarMaxUnpackedChunk]};
};

// Walks the chunks of an entry of storedSize bytes. read(buffer, n) must
// deliver exactly n bytes or return false; write(data, n) receives each
// unpacked chunk and returns false to stop. *unpackedTotal (when given)
// receives the number of bytes unpacked.
template <class Read, class Write>
QarChunkStatus UnpackQarChunks(uint32_t storedSize, QarChunkBuffers& buffers, Read&& read, Write&& write,
                               uint64_t* unpackedTotal = nullptr) {
    uint64_t total = 0;
    uint32_t left = storedSize;
    QarChunkStatus status = QarChunkStatus::Ok;
    while (left > 0) {
        if (left < 4) {
            status = QarChunkStatus::BadLength;
            break;
        }
        uint8_t field[4];
        if (!read(field, 4u)) {
            status = QarChunkStatus::ReadFailed;
            break;
        }
        left -= 4;
        uint32_t length = ReadU32(field);
        if (length == 0) break;
        if (length > kQarMaxStoredChunk || length > left) {
            status = QarChunkStatus::BadLength;
            break;
        }
        if (!read(buffers.stored.get(), length)) {
            status = QarChunkStatus::ReadFailed;
            break;
        }
        left -= length;
        size_t unpacked = 0;
        if (!InflateWhole(buffers.stored.get(), length, buffers.unpacked.get(), kQarMaxUnpackedChunk, &unpacked)) {
            status = QarChunkStatus::BadData;
            break;
        }
        total += unpacked;
        if (!write(buffers.unpacked.get(), static_cast<uint32_t>(unpacked))) {
            status = QarChunkStatus::WriteFailed;
            break;
        }
    }
    if (unpackedTotal) *unpackedTotal = total;
    return status;
}
