#include "resource/ResourcePath.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace resource {

bool FormatPath(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool IsFolderBelowClient(const char* name) {
    if (!name) return false;
    std::string_view text(name);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    if (text.front() == '\\' || text.front() == '/') return false;
    if (text.find(':') != std::string_view::npos) return false;
    return ForEachPathComponent(text, [](std::string_view part) { return part != ".."; });
}

bool IsSafeResourceName(const char* name) {
    if (!name || !*name) return false;
    std::string_view text(name);
    if (text.front() == '\\' || text.front() == '/') return false;
    if (text.find(':') != std::string_view::npos) return false;
    return ForEachPathComponent(text, [](std::string_view part) { return part != "." && part != ".."; });
}

bool IsSafePackagePath(std::string_view name) {
    if (name.empty() || name.find(':') != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    return ForEachPathComponent(name, [](std::string_view part) {
        return !part.empty() && part.size() <= 32 && part != "." && part != "..";
    });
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
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < out.size() &&
            platform::IsGbkTrailByte(static_cast<unsigned char>(out[i + 1]))) {
            ++i;  // the trail byte belongs to the character
        } else if (c == '\\') {
            out[i] = '/';
        }
    }
    return out;
}

}  // namespace resource
