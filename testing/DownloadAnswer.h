// Answer messages of the game server, as a host's network thread hands them
// to OnDownloadedFile and SaveDownloadedFileToQar (layout in
// resource/DownloadMessage.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Types.h"

// The answer carrying 'data' as the file 'name' (package path, '\'
// separators): its key is the name's own unless 'key' is given, with the
// entry flags and the check value (0xFFFFFFFF: none) as given.
std::vector<uint8_t> DownloadAnswer(const std::string& name, const std::string& data, uint32_t flags = 0,
                                    uint32_t check = 0xFFFFFFFFu, FileKey key = 0);
