// One whole zlib stream inflated into a buffer in a single call, for data
// whose stored bytes are all in memory (texture blocks, package chunks).
// Streams read piece by piece keep using zlib's inflate.
#pragma once

#include <cstddef>
#include <cstdint>

// Inflates the zlib stream in[0, inSize) into out[0, capacity). True when the
// stream is whole and valid and fits; *unpacked then holds its size. Bytes
// after the end of the stream are ignored, as zlib's uncompress does. False
// for damaged or cut-off data and for data that would unpack to more than
// `capacity` bytes (the contents of `out` are then undefined).
bool InflateWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* unpacked);
