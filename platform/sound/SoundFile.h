// Opening sound files (music tracks, MIDI files) by engine path.
//
// A name in a client folder can be a FIFO or a device as well as a file;
// an ordinary open of a FIFO waits for a writer that never comes, and the
// player with it. So the file is opened with O_NONBLOCK, which never waits,
// checked with fstat to be a regular file, and only then read (blocking
// again, as reads of a regular file always are).
#pragma once

#include <cstdint>
#include <vector>

namespace platform::sound {

// A read-only descriptor of a regular file, or -1 (anything else, or not
// there). 'size', when given, receives the file's size.
int OpenSoundFile(const char* path, int64_t* size = nullptr);
// Reads a whole regular file of 1 to maxBytes bytes; false for anything
// else, a short read included.
bool ReadSoundFile(const char* path, int64_t maxBytes, std::vector<uint8_t>& out);

}  // namespace platform::sound
