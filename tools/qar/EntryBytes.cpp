/*
 * Reads a package entry's whole contents into memory through one channel of the package interface.
 * ReadEntryBytes opens the entry and chooses between a raw copy and a chunk-by-chunk unpack by the
 * record's compressed flag. Once either path has run, it closes the channel. Both paths check a
 * byte cap before growing the output, so an oversized entry fails with a message instead of
 * filling memory.
 */
#include "tools/qar/EntryBytes.h"

#include <algorithm>

#include "package/QarChunks.h"

namespace {

bool ReadStored(CQarInterface& qar, QarLink* link, int channel, uint64_t maxBytes, std::vector<uint8_t>& out,
                std::string* error) {
    // The stored size is compared with the cap before the resize, so an oversized stored entry
    // allocates nothing.
    const uint32_t stored = link->location->storedSize;
    if (stored > maxBytes) {
        *error = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    out.resize(stored);
    if (stored > 0 && qar.ReadEntry(out.data(), stored, channel) != static_cast<int>(stored)) {
        *error = "cannot read the entry";
        return false;
    }
    return true;
}

bool Unpack(CQarInterface& qar, QarLink* link, int channel, uint64_t maxBytes, std::vector<uint8_t>& out,
            std::string* error) {
    QarChunkBuffers buffers;
    bool tooLarge = false;
    // The write callback tests the cap before each append. tooLarge records that the cap caused
    // the refusal, so a WriteFailed status can be reported as too large rather than as a keeping
    // failure.
    auto read = [&](uint8_t* buffer, uint32_t size) {
        return qar.ReadEntry(buffer, size, channel) == static_cast<int>(size);
    };
    auto write = [&](const uint8_t* data, uint32_t size) {
        if (out.size() + size > maxBytes) {
            tooLarge = true;
            return false;
        }
        out.insert(out.end(), data, data + size);
        return true;
    };
    switch (UnpackQarChunks(link->location->storedSize, buffers, read, write)) {
        case QarChunkStatus::Ok: break;
        case QarChunkStatus::WriteFailed:
            *error = tooLarge ? "unpacks to more than " + std::to_string(maxBytes) + " bytes" : "cannot keep the data";
            return false;
        case QarChunkStatus::ReadFailed: *error = "cannot read the entry"; return false;
        default: *error = "damaged compressed data"; return false;
    }
    const uint32_t recorded = link->info->unpackedSize;
    // A recorded size of 0 is taken as unknown, and the comparison is skipped.
    if (recorded != 0 && out.size() != recorded) {
        *error = "unpacks to " + std::to_string(out.size()) + " bytes, the record says " + std::to_string(recorded);
        return false;
    }
    return true;
}

}  // namespace

bool ReadEntryBytes(CQarInterface& qar, QarLink* link, int channel, uint64_t maxBytes, std::vector<uint8_t>& out,
                    std::string* error) {
    out.clear();
    if (!link || !link->location || !link->info || !qar.OpenEntry(link->location, channel)) {
        *error = "cannot open the entry";
        return false;
    }
    const bool ok = (link->info->flags & QAR_COMPRESSED) ? Unpack(qar, link, channel, maxBytes, out, error)
                                                         : ReadStored(qar, link, channel, maxBytes, out, error);
    qar.CloseEntry(channel);
    return ok;
}
