// Paths inside a package use '\' between names; callers may also write '/'.
#pragma once

#include <algorithm>
#include <string>

namespace qar {

// The path with every '/' turned into '\' ('/' is never a GBK trail byte).
inline std::string Backslashed(const char* path) {
    std::string out = path ? path : "";
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

}  // namespace qar
