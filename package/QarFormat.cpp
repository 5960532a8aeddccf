/*
 * Converts the package's on-disk records between structs and fixed-size byte layouts, and builds
 * and checks the chunked compressed form of entries. Header, free runs, locations and info records
 * are written field by field at fixed offsets, so the layout does not depend on struct padding.
 * CompressChunks builds the length-prefixed chunk run that WalkChunks and UnpackChunk read back
 * under the same size limits.
 */
#include "package/QarFormat.h"

#include <zlib.h>

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Inflate.h"

namespace qar {

QarHeader FreshHeader() { return QarHeader{}; }

void EncodeHeader(const QarHeader& h, uint8_t* out) {
    // No field uses bytes 48–51 or 56–62, so the memset leaves them zero.
    std::memset(out, 0, kHeaderSize);
    WriteU32(out + 0, h.magic);
    WriteU16(out + 4, h.headerAreaSize);
    WriteU16(out + 6, h.blockSize);
    WriteU64(out + 8, h.freeTableOffset);
    WriteU32(out + 16, h.freeRunCount);
    WriteU64(out + 20, h.recordTableOffset);
    WriteU32(out + 28, h.directoryCount);
    WriteU32(out + 32, h.fileCount);
    WriteU32(out + 36, h.blockCount);
    WriteU64(out + 40, h.dataAreaSize);
    WriteU32(out + 52, h.packageTag);
    out[63] = h.dirtyMark;
}

QarHeader DecodeHeader(const uint8_t* in) {
    QarHeader h;
    h.magic = ReadU32(in + 0);
    h.headerAreaSize = ReadU16(in + 4);
    h.blockSize = ReadU16(in + 6);
    h.freeTableOffset = ReadU64(in + 8);
    h.freeRunCount = ReadU32(in + 16);
    h.recordTableOffset = ReadU64(in + 20);
    h.directoryCount = ReadU32(in + 28);
    h.fileCount = ReadU32(in + 32);
    h.blockCount = ReadU32(in + 36);
    h.dataAreaSize = ReadU64(in + 40);
    h.packageTag = ReadU32(in + 52);
    h.dirtyMark = in[63];
    return h;
}

void EncodeFreeRun(const QarFreeRun& run, uint8_t* out) {
    WriteU32(out, run.startBlock);
    WriteU32(out + 4, run.blockCount);
}

QarFreeRun DecodeFreeRun(const uint8_t* in) { return QarFreeRun{ReadU32(in), ReadU32(in + 4)}; }

void EncodeLocation(const QarLocation& location, uint8_t* out) {
    WriteU32(out, location.startBlock);
    WriteU32(out + 4, location.storedSize);
    WriteU64(out + 8, location.nameKey);
}

QarLocation DecodeLocation(const uint8_t* in) { return QarLocation{ReadU32(in), ReadU32(in + 4), ReadU64(in + 8)}; }

void EncodeInfo(const QarInfo& info, uint8_t* out) {
    // strnlen limits the copy to QAR_MAX_NAME bytes, and the zero fill pads everything the name
    // and the two numbers leave unused.
    std::memset(out, 0, kInfoSize);
    size_t n = strnlen(info.name, QAR_MAX_NAME);
    std::memcpy(out, info.name, n);
    WriteU32(out + 48, info.flags);
    WriteU32(out + 52, info.unpackedSize);
}

QarInfo DecodeInfo(const uint8_t* in) {
    QarInfo info{};
    size_t n = 0;
    while (n < QAR_MAX_NAME && in[n]) ++n;
    std::memcpy(info.name, in, n);
    info.name[n] = 0;
    info.flags = ReadU32(in + 48);
    info.unpackedSize = ReadU32(in + 52);
    return info;
}

uint64_t TableBytes(const QarHeader& h) {
    // Counts are widened to 64 bits before multiplying, so large counts cannot overflow. TableEnd
    // treats the free-run table and the records as one block starting at freeTableOffset.
    return static_cast<uint64_t>(h.freeRunCount) * kFreeRunSize +
           (static_cast<uint64_t>(h.directoryCount) + h.fileCount) * kRecordSize;
}

uint64_t TableEnd(const QarHeader& h) { return h.freeTableOffset + TableBytes(h); }

uint32_t BlocksFor(uint64_t storedSize, uint32_t blockSize) {
    // An entry always gets at least one block: storedSize 0 gives 1, and 5000 bytes with blockSize
    // 4096 gives 2.
    if (blockSize == 0) return 1;
    uint64_t n = (storedSize + blockSize - 1) / blockSize;
    return n == 0 ? 1 : static_cast<uint32_t>(n);
}

bool CompressPiece(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    // compressBound sizes the buffer for the worst case, so compress2 has room, and the vector is
    // then cut to the real length.
    uLongf length = compressBound(static_cast<uLong>(size));
    out.resize(length);
    if (compress2(out.data(), &length, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    out.resize(length);
    return true;
}

bool CompressChunks(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    std::vector<uint8_t> piece;
    // Each piece of at most kChunkPiece bytes becomes its own zlib stream behind a 4-byte length.
    // Empty input gives no chunks at all, and no zero length is appended, since readers also stop
    // at the end of the stored bytes.
    for (size_t at = 0; at < size; at += kChunkPiece) {
        size_t n = size - at < kChunkPiece ? size - at : kChunkPiece;
        if (!CompressPiece(data + at, n, piece)) return false;
        uint8_t length[4];
        WriteU32(length, static_cast<uint32_t>(piece.size()));
        out.insert(out.end(), length, length + 4);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return true;
}

bool UnpackChunk(const uint8_t* chunk, uint32_t storedLength, std::vector<uint8_t>& out) {
    if (storedLength > kMaxStoredChunk) return false;
    // out is sized to the largest allowed chunk so InflateWhole can write into it directly, and it
    // is cut to the real length only on success.
    out.resize(kMaxUnpackedChunk);
    size_t length = 0;
    if (!InflateWhole(chunk, storedLength, out.data(), kMaxUnpackedChunk, &length)) return false;
    out.resize(length);
    return true;
}

bool WalkChunks(const uint8_t* data, size_t size, uint64_t& unpackedTotal, std::vector<uint8_t>* sink) {
    // unpackedTotal is reset first, so after a failure it holds the bytes from the chunks that
    // unpacked before the bad one.
    unpackedTotal = 0;
    std::vector<uint8_t> unpacked;
    size_t at = 0;
    while (at < size) {
        size_t remaining = size - at;
        if (remaining < 4) return false;
        uint32_t length = ReadU32(data + at);
        if (length == 0) break;
        // remaining is at least 4 here, so remaining - 4 cannot wrap. A length past the end of the
        // data or above kMaxStoredChunk rejects the whole entry.
        if (length > remaining - 4 || length > kMaxStoredChunk) return false;
        if (!UnpackChunk(data + at + 4, length, unpacked)) return false;
        unpackedTotal += unpacked.size();
        if (sink) sink->insert(sink->end(), unpacked.begin(), unpacked.end());
        at += 4 + static_cast<size_t>(length);
    }
    return true;
}

}  // namespace qar
