// Private-profile (ini) files with the semantics the engine's configuration
// code expects:
//   - section and key names compare ASCII case-insensitively;
//   - values are trimmed, and one pair of matching quotes around them removed;
//   - a missing file, section or key gives the default;
//   - results are cut to the caller's buffer;
//   - a write changes or adds one line (or a section) and keeps every other
//     byte of the file, line endings included; it goes through a temporary
//     file created exclusively beside it, synced, and renamed over it, so
//     the old file stays whole whatever fails (a failed read of the old file
//     writes nothing), and writes to one file are serialised.
// Files are read fresh on every call, so another writer's change is seen at once.
#pragma once

#include <cstdint>

namespace platform {

// Copies the value of 'key' (or 'defaultValue', or "" for a null default) into
// 'buffer', cut to size - 1 bytes, and returns the number of bytes copied.
// A null key lists the section's key names, a null section the file's section
// names, each zero-terminated with one more zero at the end.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                  uint32_t size, const char* file);

// The value as an integer: optional blanks, an optional sign, then decimal
// digits or "0x" hexadecimal, "0o" octal or "0b" binary digits, up to the first
// other character ("12ab" is 12, "abc" is 0). A missing or empty value gives
// the default. Negative values come back negative.
int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file);

// Copies the section's "key=value" lines, each zero-terminated, with one more
// zero at the end; returns the bytes copied without the last zero.
uint32_t GetPrivateProfileSectionA(const char* section, char* buffer, uint32_t size, const char* file);

// Sets 'key' in 'section' to 'value', creating the file and the section when
// needed. A null value removes the key, a null key the whole section.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

}  // namespace platform

// The engine's code calls these by their short names.
using platform::GetPrivateProfileIntA;
using platform::GetPrivateProfileSectionA;
using platform::GetPrivateProfileStringA;
using platform::WritePrivateProfileStringA;
