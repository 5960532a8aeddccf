// Path translation. The engine builds paths in GBK with '\' separators, the
// way its original file system wants them; here every file-touching call first
// turns such a path into a native one:
//   - '\' becomes '/' where it is a separator, never where it is the trail
//     byte of a GBK character (0x81 0x5C is one character, not a separator);
//   - the name is converted from GBK to UTF-8 (raw bytes when not valid GBK);
//   - a leading '\' (what "%s\ini\x.ini" gives for an empty folder) stays
//     relative to the working directory instead of naming the root;
//   - when the exact path does not exist, each component is looked up ASCII
//     case-insensitively, as the original file system would match it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Separator and code-page translation only; no file-system access.
std::string ToNativePath(std::string_view enginePath);

// ToNativePath plus case-insensitive resolution of every component that
// exists under another case. Components that do not exist at all are kept as
// given, so the result also serves to create a new file or folder.
std::string ResolvePath(std::string_view enginePath);

// Resolution of a path that is already native (UTF-8, '/' separators).
std::string ResolveNativePath(std::string_view nativePath);

// A copy with every ASCII capital made small (other bytes unchanged).
std::string AsciiLowerString(std::string_view s);

// ASCII case-insensitive comparison of two names (other bytes compare exactly).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Drops the cached directory listings used by case-insensitive resolution.
void ClearPathCache();

}  // namespace platform
