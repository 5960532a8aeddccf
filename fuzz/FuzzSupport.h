// Pieces the fuzz targets share: a private scratch folder per process, whole
// files written from the input, and a reader that takes typed values from the
// input (zero once it runs out, so every input is a complete program).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process alone, removed when the process ends.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return folder;
}

inline void WriteBytes(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

// Everything below 'folder' is removed, the folder itself kept (made when missing).
inline void EmptyFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
}

// A failed property of the code under test: reported like a crash, so that
// the input becomes a finding.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) ::fuzz::Fail(#condition); \
    } while (0)

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Left() const { return m_size - m_at; }
    bool Empty() const { return m_at >= m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    bool Bool() { return U8() & 1; }
    // Up to 'count' bytes (fewer at the end of the input).
    std::string_view Bytes(size_t count) {
        if (count > Left()) count = Left();
        std::string_view out(reinterpret_cast<const char*>(m_data + m_at), count);
        m_at += count;
        return out;
    }
    // A length byte, then that many bytes.
    std::string_view Text() { return Bytes(U8()); }
    std::string_view Rest() { return Bytes(Left()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace fuzz
