/*
 * Win32-style file calls on POSIX: each path goes through ResolvePath before use. Opens go through
 * OpenRegularFile, which opens without blocking, refuses anything but a regular file and then
 * restores blocking mode, so a FIFO or device cannot stall the caller. Attributes map onto mode
 * bits: directory, and read-only when no write bit is set. FindFiles lists one folder, converts
 * names to GBK, matches them against a case-insensitive wildcard and sorts them.
 */
#include "platform/win/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/codepage/CodePage.h"
#include "platform/win/Path.h"

namespace platform {

namespace {

// A file counts as read-only only when all three of these bits are clear.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A null path resolves as an empty one.
std::string Native(const char* path) { return platform::ResolvePath(path ? path : ""); }

// open(2) flags of an fopen mode ("r", "w" or "a", optionally with '+';
// 'b' means nothing here).
int OpenFlags(const char* mode) {
    // E.g. "rb" gives O_RDONLY and "a+b" gives O_RDWR|O_CREAT|O_APPEND; any first letter other
    // than 'w' or 'a' opens for reading.
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'w': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return both ? O_RDWR : O_RDONLY;
    }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper case for ASCII letters only; bytes above 0x7F, as in GBK names, pass unchanged.
std::string UpperName(const std::string& name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

// Recursive match, ASCII case-insensitive: '?' takes one character, '*' any run including none.
// Runs of '*' count as one, a trailing '*' takes the rest at once, otherwise each suffix is tried,
// e.g. "a*c" against "abc" tries "bc", then "c", which matches.
bool MatchFrom(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            for (const char* rest = n; *rest; ++rest) {
                if (MatchFrom(p + 1, rest)) return true;
            }
            return MatchFrom(p + 1, n + std::strlen(n));
        }
        if (!*n) return false;
        // Every pattern character other than '?' must equal the name's character, ignoring ASCII
        // case.
        if (*p != '?' && AsciiLower(*p) != AsciiLower(*n)) return false;
        ++n;
    }
    // With the pattern used up, the name must be used up too.
    return *n == '\0';
}

// Writes 'size' bytes at 'data' fully; false on any error.
bool WriteAll(int fd, const char* data, size_t size) {
    // Short writes are continued and EINTR retried until every byte is written.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CreateDirectoryA(const char* path) {
    if (!path || !*path) return false;
    // Only the last component is created, mode 0755 less the umask; an existing path fails.
    return mkdir(Native(path).c_str(), 0755) == 0;
}

bool CreateDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    std::string native = Native(path);
    // Checks each '/' prefix, e.g. "a/b/c" gives "a", "a/b", then "a/b/c"; starting at 1 skips the
    // empty prefix of an absolute path. A prefix that is not a directory fails, and EEXIST from a
    // concurrent creator is accepted.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos < native.size() && native[pos] != '/') continue;
        std::string prefix = native.substr(0, pos);
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveDirectoryA(const char* path) { return path && rmdir(Native(path).c_str()) == 0; }

bool DeleteFileA(const char* path) {
    if (!path) return false;
    std::string native = Native(path);
    struct stat st;
    // lstat, so a symlink is removed itself rather than its target; directories are refused.
    if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(native.c_str()) == 0;
}

bool MoveFileA(const char* from, const char* to) {
    if (!from || !to) return false;
    return rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool CopyFileA(const char* from, const char* to, bool failIfExists) {
    if (!from || !to) return false;
    std::string source = Native(from);
    std::string target = Native(to);
    struct stat targetStat;
    // An existing target is refused when failIfExists is set, when it is a directory, or when it
    // has no write bit.
    if (stat(target.c_str(), &targetStat) == 0) {
        if (failIfExists || S_ISDIR(targetStat.st_mode) || (targetStat.st_mode & kWriteBits) == 0) return false;
    }
    int in = OpenRegularFile(source.c_str(), O_RDONLY);
    if (in < 0) return false;
    struct stat sourceStat;
    if (fstat(in, &sourceStat) != 0) {
        close(in);
        return false;
    }
    // The copy goes to a temporary beside the target (created 0600, named with the process id) and
    // is renamed over it only when complete, so the target holds either the old file or the whole
    // copy.
    std::string temporary = target + ".tmpcopy." + std::to_string(getpid());
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error fails the copy; a read of 0 is the end of the file.
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && fchmod(out, sourceStat.st_mode & 07777) == 0;
    // close runs first so the descriptor is always closed, and its result counts because a
    // deferred write error can show up there.
    ok = close(out) == 0 && ok;
    close(in);
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    // On any failure the temporary is removed and the target is left untouched.
    if (!ok) unlink(temporary.c_str());
    return ok;
}

uint32_t GetFileAttributesA(const char* path) {
    if (!path) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL only when no other bit applies: a writable file gives NORMAL, a directory without
    // write bits gives DIRECTORY|READONLY.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributesA(const char* path, uint32_t attributes) {
    if (!path) return false;
    std::string native = Native(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return false;
    // Keeps the permission and special bits, dropping the file-type bits.
    mode_t mode = st.st_mode & 07777;
    // Read-only drops every write bit; clearing it gives the owner write access back.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~kWriteBits) : (mode | S_IWUSR);
    return chmod(native.c_str(), mode) == 0;
}

int OpenRegularFile(const char* nativePath, int flags, int mode, int64_t* size) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_CLOEXEC keeps the
    // descriptor from child processes.
    int fd = open(nativePath, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno tells a directory (EISDIR) from other non-regular files (EINVAL), and is set after
        // close so close cannot overwrite it; st is zeroed, so a failed fstat gives EINVAL.
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return -1;
    }
    // Non-blocking mode stays only when the caller asked for it.
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    if (size) *size = static_cast<int64_t>(st.st_size);
    return fd;
}

int OpenFileDescriptor(const char* path, int flags, int mode) {
    // A null or empty path fails with ENOENT, like a missing file.
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    return OpenRegularFile(Native(path).c_str(), flags, mode);
}

FILE* OpenFile(const char* path, const char* mode, int64_t* size) {
    if (!path || !*path || !mode) {
        errno = ENOENT;
        return nullptr;
    }
    return OpenNativeFile(Native(path).c_str(), mode, size);
}

FILE* OpenNativeFile(const char* nativePath, const char* mode, int64_t* size) {
    const int fd = OpenRegularFile(nativePath, OpenFlags(mode), 0666, size);
    if (fd < 0) return nullptr;
    // Once fdopen succeeds the FILE owns the descriptor; if it fails, the descriptor is closed
    // here.
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

bool FileExists(const char* path) {
    struct stat st;
    return path && stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* path) {
    struct stat st;
    return path && stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t GetFileSize(const char* path) {
    struct stat st;
    if (!path || stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(const char* path, int64_t maxBytes, std::vector<uint8_t>& out) {
    int64_t size = 0;
    FILE* file = OpenFile(path, "rb", &size);
    if (!file) return false;
    // Empty files and files over maxBytes are refused.
    if (size <= 0 || size > maxBytes) {
        std::fclose(file);
        return false;
    }
    out.resize(static_cast<size_t>(size));
    size_t got = std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    // A short read, e.g. from a file that shrank after the open, counts as failure.
    return got == out.size();
}

bool MatchWildcard(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // "*.*" is the classic "every file", including names without a dot.
    if (std::strcmp(pattern, "*.*") == 0) return true;
    return MatchFrom(pattern, name);
}

std::vector<FindData> FindFiles(const char* pattern) {
    std::vector<FindData> result;
    if (!pattern || !*pattern) return result;
    std::string native = ToNativePath(pattern);
    size_t slash = native.rfind('/');
    std::string folder;  // empty: the working directory
    if (slash == 0) {
        folder.assign(1, '/');
    } else if (slash != std::string::npos) {
        folder.assign(native, 0, slash);
    }
    // The wildcard is converted to GBK so it compares with the GBK entry names.
    std::string wildcard = Utf8ToGbk(slash == std::string::npos ? native : native.substr(slash + 1));
    std::string resolved = folder.empty() ? std::string(".") : ResolveNativePath(folder);

    DIR* dir = opendir(resolved.c_str());
    if (!dir) return result;
    while (dirent* entry = readdir(dir)) {
        std::string diskName = entry->d_name;
        if (diskName == "." || diskName == "..") continue;
        std::string name = Utf8ToGbk(diskName);
        if (!MatchWildcard(wildcard.c_str(), name.c_str())) continue;
        struct stat st;
        std::string full = resolved + "/" + diskName;
        // lstat, so symlinks are reported as links rather than followed; entries that vanish
        // meanwhile are skipped.
        if (lstat(full.c_str(), &st) != 0) continue;
        FindData data;
        data.name = std::move(name);
        data.isSymlink = S_ISLNK(st.st_mode);
        data.isDirectory = S_ISDIR(st.st_mode);
        // Only regular files report a size; everything else gets 0.
        data.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        result.push_back(std::move(data));
    }
    closedir(dir);
    // Sorted by ASCII-uppercased name, ties broken by the exact bytes, e.g. "A.WAV" before
    // "a.wav".
    std::sort(result.begin(), result.end(), [](const FindData& a, const FindData& b) {
        std::string ua = UpperName(a.name), ub = UpperName(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return result;
}

}  // namespace platform
