/*
 * Writes a catalogue as its 16-byte header followed by eight bytes per key, and reads one back by
 * checking the magic, skipping the other header words, then appending keys in 8000-byte blocks
 * until a read comes back short. Reading appends to the caller's vector without clearing it.
 */
#include "package/KeyCatalogue.h"

#include <cstdio>
#include <memory>

#include "core/ByteOrder.h"
#include "engine/DataStreamInterface.h"
#include "platform/win/File.h"
#include "stream/FileStream.h"

void EncodeCatalogueHeader(uint8_t* out, uint32_t count) {
    WriteU32(out, KEY_CATALOGUE_MAGIC);
    WriteU32(out + 4, KEY_CATALOGUE_VERSION);
    WriteU32(out + 8, count);
    WriteU32(out + 12, 0);
}

bool WriteKeyCatalogueFile(const char* path, const std::vector<FileKey>& keys) {
    FILE* file = platform::OpenFile(path, "wb");
    if (!file) return false;
    uint8_t header[KEY_CATALOGUE_HEADER_SIZE];
    EncodeCatalogueHeader(header, static_cast<uint32_t>(keys.size()));
    // Once the header write fails, ok stays false and the keys are skipped, but the file is still
    // closed; a failed close also fails the write.
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    std::vector<uint8_t> bytes(keys.size() * 8);
    for (size_t i = 0; i < keys.size(); ++i) WriteU64(&bytes[i * 8], keys[i]);
    if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool ReadKeyCatalogue(DataStreamInterface& stream, std::vector<FileKey>& keys) {
    uint8_t header[KEY_CATALOGUE_HEADER_SIZE];
    if (stream.Read(header, 4) != 4 || ReadU32(header) != KEY_CATALOGUE_MAGIC) return false;
    if (stream.Read(header + 4, 12) != 12) return true;  // header cut short: no keys
    uint8_t block[8 * 1000];
    for (;;) {
        unsigned n = stream.Read(block, sizeof block);
        // Only whole keys are taken: a short final read of 13 bytes yields one key and drops five
        // bytes.
        for (unsigned i = 0; i + 8 <= n; i += 8) keys.push_back(ReadU64(block + i));
        if (n < sizeof block) break;
    }
    return true;
}

bool ReadKeyCatalogueFile(const char* path, std::vector<FileKey>& keys) {
    FILE* file = platform::OpenFile(path, "rb");
    if (!file) return false;
    CFileStream stream(file, true);
    return ReadKeyCatalogue(stream, keys);
}
