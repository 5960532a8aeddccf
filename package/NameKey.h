// The 64-bit name key of a path inside a package or on the server:
// (H(path, 1) << 32) | H(path, 2) over a table of 1280 16-bit values. ASCII
// letters are folded to upper case, nothing else is: the key of abc and of
// ABC is 0x05DBC1A505E90855, while a/b and a\b differ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Types.h"

// Key of a NUL-terminated path exactly as passed; 0 for null or empty.
FileKey ComputeNameKey(const char* path);
// Key of the first length bytes of path.
FileKey ComputeNameKey(const char* path, size_t length);

// The key of a path built one piece at a time: walks over a tree keep the
// state of a directory's path (with its trailing '\\') and add each child's
// name to it, instead of hashing the whole path again for every entry.
struct NameKeyState {
    uint32_t high1 = 0x7FED7FED, high2 = 0xEEEEEEEE;  // H(path, 1)
    uint32_t low1 = 0x7FED7FED, low2 = 0xEEEEEEEE;    // H(path, 2)
    size_t length = 0;                                // bytes taken so far
};
// The state after 'length' more bytes of path.
NameKeyState AdvanceNameKey(NameKeyState state, const char* bytes, size_t length);
// The key of the path taken so far; 0 for the empty path.
FileKey FinishNameKey(const NameKeyState& state);
