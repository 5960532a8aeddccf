/*
 * Implements CFolder, a descriptor on one folder through which entries are matched, created and
 * renamed relative to the handle, plus write and sync helpers for its temporary files. Match tries
 * the exact converted name first and only then lists the folder once into a lower-cased map, which
 * Remember keeps current for names this object creates. A write goes CreateTemporary, WriteAll,
 * SyncFile, then Replace on success or Remove on failure. WriteAll and SyncFile ask
 * DiskCallAllowed before each system call and count a refusal as a failure.
 */
#include "platform/win/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/win/DiskFault.h"
#include "platform/win/Path.h"

namespace platform {
namespace {

// Only 'A' to 'Z' change; every other byte, multi-byte characters included, stays as it is, so
// keys differ only in ASCII case.
std::string Lower(const std::string& name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

CFolder::~CFolder() {
    if (m_fd >= 0) close(m_fd);
}

bool CFolder::Open(const char* path) {
    // A null or empty path opens the working folder, and so does a resolution that yields an empty
    // string.
    std::string native = path && *path ? ResolvePath(path) : std::string(".");
    m_fd = open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0;
}

bool CFolder::OpenChild(CFolder& parent, const char* name, bool* isLink) {
    if (isLink) *isLink = false;
    if (!parent.IsOpen() || !name || !*name) return false;
    std::string native = parent.Match(name);
    struct stat st;
    // The entry is checked without following it, so a link is refused before anything opens it; a
    // non-folder entry falls through and openat fails on it.
    if (fstatat(parent.m_fd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (isLink) *isLink = true;
            return false;
        }
    } else if (mkdirat(parent.m_fd, native.c_str(), 0755) == 0) {
        parent.Remember(native);
    } else if (errno != EEXIST) {
        return false;
    }
    m_fd = openat(parent.m_fd, native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP comes from O_NOFOLLOW when the entry became a link after the fstatat check; it is
    // reported as a link too.
    if (m_fd < 0 && errno == ELOOP && isLink) *isLink = true;
    return m_fd >= 0;
}

int CFolder::CreateTemporary(std::string& temporary) {
    if (m_fd < 0) return -1;
    // Shared by every CFolder in the process; with the pid it gives names no other writer picks,
    // and O_EXCL never opens an existing file.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[64];
        snprintf(name, sizeof name, ".tmpwrite.%ld.%u", static_cast<long>(getpid()), counter.fetch_add(1));
        int fd = openat(m_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        // Only a name clash is retried, at most 16 times; any other error ends the attempt.
        if (errno != EEXIST) break;
    }
    return -1;
}

bool CFolder::Replace(const std::string& temporary, const char* name) {
    if (m_fd < 0 || !name || !*name) return false;
    std::string native = Match(name);
    if (renameat(m_fd, temporary.c_str(), m_fd, native.c_str()) != 0) return false;
    // Recorded so a later Match for the same name finds this entry without listing again.
    Remember(native);
    return true;
}

void CFolder::Remove(const std::string& temporary) {
    if (m_fd >= 0 && !temporary.empty()) unlinkat(m_fd, temporary.c_str(), 0);
}

std::string CFolder::Match(const char* name) {
    std::string native = ToNativePath(name);
    struct stat st;
    if (fstatat(m_fd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return native;
    if (!m_listed) {
        // One listing per folder; names added through this object are kept up to date.
        m_listed = true;
        int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr) {
            while (dirent* entry = readdir(dir)) {
                std::string found = entry->d_name;
                if (found == "." || found == "..") continue;
                auto [it, inserted] = m_names.emplace(Lower(found), found);
                // Several names differing only in case keep the byte-wise smallest, so the choice
                // does not depend on readdir order: "Data" and "data" give "Data".
                if (!inserted && found < it->second) it->second = found;
            }
            closedir(dir);
        } else if (fd >= 0) {
            close(fd);
        }
    }
    auto it = m_names.find(Lower(native));
    return it != m_names.end() ? it->second : native;
}

void CFolder::Remember(const std::string& native) {
    // Before the first listing nothing is kept, since that listing will see the entry; emplace
    // never overwrites an existing key.
    if (m_listed) m_names.emplace(Lower(native), native);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = DiskCallAllowed(DiskCall::Write) ? write(fd, bytes, size) : -1;
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as a failure, so the loop cannot spin.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SyncFile(int fd) {
    if (!DiskCallAllowed(DiskCall::Sync)) return false;
    // Only an interrupted fsync is retried.
    while (fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace platform
