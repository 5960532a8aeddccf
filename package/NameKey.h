// The 64-bit name key of a path inside a package or on the server:
// (H(path, 1) << 32) | H(path, 2) over a table of 1280 16-bit values. ASCII
// letters are folded to upper case, nothing else is: the key of abc and of
// ABC is 0x05DBC1A505E90855, while a/b and a\b differ.
#pragma once

#include <cstddef>

#include "engine/Types.h"

// Key of a NUL-terminated path exactly as passed; 0 for null or empty.
FileKey ComputeNameKey(const char* path);
// Key of the first length bytes of path.
FileKey ComputeNameKey(const char* path, size_t length);
