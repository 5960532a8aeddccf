// Key catalogues: the keys of all files below one package directory. A
// 16-byte header of four u32 (0x68617368 "hsah", 1, key count, 0), then the
// u64 keys. Readers check the magic, ignore the other three words and take
// keys until the end of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Types.h"

class DataStreamInterface;

constexpr uint32_t KEY_CATALOGUE_MAGIC = 0x68617368;
constexpr uint32_t KEY_CATALOGUE_VERSION = 1;
constexpr unsigned KEY_CATALOGUE_HEADER_SIZE = 16;

void EncodeCatalogueHeader(uint8_t* out, uint32_t count);  // 16 bytes

// Writes a whole catalogue to an engine path (created or truncated).
bool WriteKeyCatalogueFile(const char* path, const std::vector<FileKey>& keys);
// Reads a catalogue: false when the file cannot be opened or its magic is
// wrong; a trailing partial key is ignored.
bool ReadKeyCatalogueFile(const char* path, std::vector<FileKey>& keys);
bool ReadKeyCatalogue(DataStreamInterface& stream, std::vector<FileKey>& keys);
