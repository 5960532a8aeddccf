// File and folder services. Every path is an engine path (GBK, '\' or '/'
// separators) and goes through the path translation of Path.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Attribute bits, as the engine reads and writes them.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

namespace platform {

// Creates one folder; false when it exists already or the parent is missing.
bool CreateDirectoryA(const char* path);
// Creates a folder and every missing parent; true when the folder exists after.
bool CreateDirectoryTree(const char* path);
bool RemoveDirectoryA(const char* path);
bool DeleteFileA(const char* path);
// Renames, replacing an existing target.
bool MoveFileA(const char* from, const char* to);
// Copies through a temporary file beside the target and a rename, so a
// failed copy never leaves a half-written target. Fails when the target
// exists and failIfExists is set, or when the target is read-only.
bool CopyFileA(const char* from, const char* to, bool failIfExists);
// FILE_ATTRIBUTE_* bits; read-only means no write permission bit is set.
uint32_t GetFileAttributesA(const char* path);
bool SetFileAttributesA(const char* path, uint32_t attributes);

// The one way files are opened: open(2) of a native path (UTF-8, '/') with
// O_NONBLOCK added, so that a FIFO or a device in a file's place cannot
// block the open; then the descriptor is kept only when it is a regular file
// (a folder gives EISDIR, anything else EINVAL) and is put back into
// blocking mode. size, when given, receives the file's size from that check.
// -1 with errno set on failure. Every open below goes through it.
int OpenRegularFile(const char* nativePath, int flags, int mode = 0644, int64_t* size = nullptr);

// fopen with path translation, regular files only in every mode; size, when
// given, receives the file's size from the open's own check, so a caller that
// needs it asks the system no second time.
FILE* OpenFile(const char* path, const char* mode, int64_t* size = nullptr);
// The same for a native path (UTF-8, '/'), used as it is.
FILE* OpenNativeFile(const char* nativePath, const char* mode, int64_t* size = nullptr);
// open(2) with path translation, regular files only.
int OpenFileDescriptor(const char* path, int flags, int mode = 0644);

bool FileExists(const char* path);       // a regular file
bool DirectoryExists(const char* path);  // a folder
// Size of a regular file, or -1.
int64_t GetFileSize(const char* path);
// Reads a whole regular file of 1 to maxBytes bytes; false for anything
// else, a short read included.
bool ReadWholeFile(const char* path, int64_t maxBytes, std::vector<uint8_t>& out);

struct FindData {
    std::string name;  // GBK
    bool isDirectory = false;
    bool isSymlink = false;  // symbolic links are reported, never followed
    uint64_t size = 0;
};

// Lists the entries of a folder whose names match the wildcard pattern of the
// last component ('*' and '?', ASCII case-insensitive; "*.*" also matches
// names without a dot). "." and ".." are never listed. The result is sorted
// by upper-cased name, so the order is the same on every machine.
std::vector<FindData> FindFiles(const char* pattern);

// Wildcard match of one name, as FindFiles applies it.
bool MatchWildcard(const char* pattern, const char* name);

}  // namespace platform

// The engine's code calls these by their short names.
using platform::CopyFileA;
using platform::CreateDirectoryA;
using platform::CreateDirectoryTree;
using platform::DeleteFileA;
using platform::GetFileAttributesA;
using platform::MoveFileA;
using platform::RemoveDirectoryA;
using platform::SetFileAttributesA;
