/*
 * Checks outside names before they are joined into paths, and rewrites paths byte by byte for the
 * server or per character for local use. The checks refuse absolute or escaping names before
 * letting qar::ForEachName test each component; the converters return new strings.
 */
#include "resource/ResourcePath.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "package/QarPath.h"

namespace resource {

bool FormatPath(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // n equal to size means the text was cut: a buffer of size 8 holds only 7 characters plus the
    // NUL.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool IsFolderBelowClient(const char* name) {
    if (!name) return false;
    std::string_view text(name);
    // An empty string also gives npos here, so front() below never reads an empty view.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    if (text.front() == '\\' || text.front() == '/') return false;
    if (text.find(':') != std::string_view::npos) return false;
    return qar::ForEachName(text, [](std::string_view part) { return part != ".."; });
}

bool IsSafeResourceName(const char* name) {
    if (!name || !*name) return false;
    std::string_view text(name);
    if (text.front() == '\\' || text.front() == '/') return false;
    if (text.find(':') != std::string_view::npos) return false;
    return qar::ForEachName(text, [](std::string_view part) { return part != "." && part != ".."; });
}

bool IsSafePackagePath(std::string_view name) {
    if (name.empty() || name.find(':') != std::string_view::npos) return false;
    // An embedded NUL would cut the name short once it is used as a C string.
    if (name.find('\0') != std::string_view::npos) return false;
    return qar::ForEachName(name, qar::IsStorableName);
}

std::string ServerLower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ServerSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string ForwardSlashes(std::string_view path) {
    std::string out(path);
    // Stepping by qar::CharacterLength keeps i on the first byte of a character, so a '\' trail
    // byte is skipped rather than tested.
    for (size_t i = 0; i < out.size(); i += qar::CharacterLength(out, i)) {
        if (out[i] == '\\') out[i] = '/';  // never a trail byte, which stays with its character
    }
    return out;
}

}  // namespace resource
