// Names taken from a package before they become part of a path on disk.
// Packages come from outside (downloads, other people's builds), so a name
// must never climb out of the folder it is extracted into or name something
// other than one plain component: empty names, "." and "..", separators of
// either kind, drive colons, NUL and control characters are refused.
#pragma once

#include <string_view>

inline bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}
