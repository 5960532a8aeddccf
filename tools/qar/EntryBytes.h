// The bytes of a package file as a reader sees them: stored bytes as they
// are, compressed entries unpacked chunk by chunk. Shared by the qar tool's
// mount and the client-folder check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QarInterface.h"

// Reads the whole file of 'link' through 'channel' into 'out'. False with
// 'error' set when the entry cannot be opened or read, its chunks are
// damaged, its unpacked size differs from the record, or it would unpack
// to more than maxBytes.
bool ReadEntryBytes(CQarInterface& qar, QarLink* link, int channel, uint64_t maxBytes, std::vector<uint8_t>& out,
                    std::string* error);
