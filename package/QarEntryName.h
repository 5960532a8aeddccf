// Names taken from a package before they become part of a path on disk.
// Packages come from outside (downloads, other people's builds), so a name
// must never climb out of the folder it is extracted into or name something
// other than one plain component: empty names, "." and "..", separators of
// either kind, drive colons, NUL and control characters are refused. Names are
// GBK, walked as every package path is (QarPath.h): a 0x5C that is the
// trail byte of a GBK pair (81 5C, for one) is part of a character, not a
// separator, and is accepted.
#pragma once

#include <string_view>

#include "package/QarPath.h"

inline bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); i += qar::CharacterLength(name, i)) {
        if (qar::CharacterLength(name, i) == 2) continue;  // no trail byte is a control byte, '/' or ':'
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || qar::IsSeparator(name[i]) || c == ':') return false;
    }
    return true;
}
