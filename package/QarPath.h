// Paths inside a package: names separated by '\' (callers may also write
// '/'). Every place that splits such a path into names or checks one name
// (the package writer, lookups, extraction, the resource manager's download
// names, the qar tool and its check) walks it here, so a path means the same
// names everywhere. Names are GBK, walked by the one rule of
// platform/codepage/GbkChar.h: a lead byte and a trail byte after it are one
// character, and a '\' (0x5C) that is such a trail byte belongs to the
// character and separates nothing ("\x81\\.." is one name, not "\x81" and
// "..").
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codepage/GbkChar.h"

namespace qar {

// Longest name a record holds.
constexpr size_t kMaxStoredName = 32;

// The path with every '/' turned into '\' ('/' is never a GBK trail byte).
inline std::string Backslashed(const char* path) {
    std::string out = path ? path : "";
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Bytes of the character starting at text[i]: 2 for a GBK pair, else 1.
inline size_t CharacterLength(std::string_view text, size_t i) {
    return i + 1 < text.size() && platform::IsGbkChar(static_cast<unsigned char>(text[i]),
                                                      static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Calls visit(name) for every name of the path, split at separators (empty
// names included: "a\\\\b" gives "a", "" and "b"); each name is a view into
// path. Stops and returns false as soon as visit does.
template <class Visit>
bool ForEachName(std::string_view path, Visit&& visit) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i += CharacterLength(path, i)) {
        if (!IsSeparator(path[i])) continue;
        if (!visit(path.substr(start, i - start))) return false;
        start = i + 1;
    }
    return visit(path.substr(start));
}

// Position of the last separator; npos when there is none.
inline size_t LastSeparator(std::string_view path) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += CharacterLength(path, i)) {
        if (IsSeparator(path[i])) last = i;
    }
    return last;
}

// The path split at its last separator: (folder, name); the folder is empty
// when there is no separator.
inline std::pair<std::string_view, std::string_view> SplitLast(std::string_view path) {
    const size_t at = LastSeparator(path);
    if (at == std::string_view::npos) return {std::string_view(), path};
    return {path.substr(0, at), path.substr(at + 1)};
}

// The path without the separators at its end (a trail byte 0x5C stays).
inline std::string_view WithoutTrailingSeparators(std::string_view path) {
    while (!path.empty() && LastSeparator(path) == path.size() - 1) path.remove_suffix(1);
    return path;
}

// Whether a name holds a separator.
inline bool HoldsSeparator(std::string_view name) { return LastSeparator(name) != std::string_view::npos; }

// Whether the name ends in a lead byte that no trail byte follows: a '\'
// after it, as a path goes on below the name, would become its trail byte.
inline bool EndsInHalfCharacter(std::string_view name) {
    size_t last = 0;  // where the last character starts
    for (size_t i = 0; i < name.size(); i += CharacterLength(name, i)) last = i;
    return !name.empty() && CharacterLength(name, last) == 1 &&
           platform::IsGbkLeadByte(static_cast<unsigned char>(name[last]));
}

// Whether the writer may store a record of this name: 1 to 32 bytes, neither
// "." nor "..", no separator, and no half character at its end, so that the
// paths through it split back into the same names.
inline bool IsStorableName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxStoredName && name != "." && name != ".." && !HoldsSeparator(name) &&
           !EndsInHalfCharacter(name);
}

}  // namespace qar
