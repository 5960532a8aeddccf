/*
 * Owns a folder, either a fresh one made by mkdtemp under TMPDIR or one the caller names. It
 * writes and reads files by path relative to that folder and deletes the whole tree on
 * destruction.
 */
#include "testing/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/engine-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so 'pattern' holds the created path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// A named folder is also removed with everything in it when the object goes, even if it existed
// beforehand.
TempDir::TempDir(std::string path) : m_path(std::move(path)) { std::filesystem::create_directories(m_path); }

TempDir::~TempDir() {
    // Only the error_code overloads are used here, so a failure leaves files behind instead of
    // throwing from the destructor.
    std::error_code ec;
    // Read-only entries are made writable first so that removal never fails.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path full = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(const std::string& relative) const {
    // A missing file yields an empty string rather than an error.
    std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::path(m_path) / relative);
}
