// The .qar package object: one instance opens one package file and serves
// lookups by path or name key, entry reads through three channels, in-place
// editing with a crash-safe commit, and import, export and merge. The 69
// virtual slots below are in their fixed order.
//
// Package objects never report to the host: a failing call stores a code
// (QAR_ERROR_*) that GetLastError returns, and success leaves it alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/Types.h"

// Open flags.
constexpr uint32_t QAR_OPEN_READ = 0x01;       // without QAR_OPEN_WRITE also sets QAR_OPEN_KEY_INDEX
constexpr uint32_t QAR_OPEN_WRITE = 0x02;      // read and write; also sets QAR_OPEN_TREE
constexpr uint32_t QAR_OPEN_TREE = 0x04;       // directory tree with names
constexpr uint32_t QAR_OPEN_KEY_INDEX = 0x08;  // location key index
constexpr uint32_t QAR_OPEN_NAME_KEYS = 0x10;  // name key index; paths looked up by key

// Record flags (QarInfo::flags).
constexpr uint32_t QAR_DIRECTORY = 0x01;
constexpr uint32_t QAR_FILE = 0x02;
constexpr uint32_t QAR_COMPRESSED = 0x04;
constexpr uint32_t QAR_UNPACK_ON_INSTALL = 0x10;

// Last-error codes.
constexpr int QAR_ERROR_CREATE = 1;           // cannot create or resize; transfer busy or without arguments
constexpr int QAR_ERROR_ARGUMENT = 2;         // bad argument, missing tree, write past an entry's end
constexpr int QAR_ERROR_NOT_OPEN = 3;         // not open, or not in the needed mode
constexpr int QAR_ERROR_EXISTS = 4;           // already exists
constexpr int QAR_ERROR_NOT_FOUND = 5;        // file not found, source cannot be opened
constexpr int QAR_ERROR_FIRST_COMMIT = 6;     // the first commit of a new package failed
constexpr int QAR_ERROR_HANDLE = 7;           // a file handle cannot be opened
constexpr int QAR_ERROR_NOT_PACKAGE = 8;      // not a package, or a damaged one
constexpr int QAR_ERROR_DIR_EXISTS = 9;       // directory already exists
constexpr int QAR_ERROR_DIR_NOT_FOUND = 10;   // directory not found
constexpr int QAR_ERROR_BAD_PATH = 11;        // bad path, or the catalogue file cannot be created
constexpr int QAR_ERROR_BUSY = 12;            // a commit is in progress
constexpr int QAR_ERROR_NONE = 13;            // nothing has failed since construction

constexpr uint32_t QAR_MAGIC = 0x51415201;
constexpr uint32_t QAR_MAX_NAME = 32;  // bytes of a record name

// The 64-byte package header (header copy 1 at the base, copy 2 at base + 64).
struct QarHeader {
    uint32_t magic = QAR_MAGIC;
    uint16_t headerAreaSize = 128;
    uint16_t blockSize = 128;
    uint64_t freeTableOffset = 0;
    uint32_t freeRunCount = 0;
    uint64_t recordTableOffset = 0;
    uint32_t directoryCount = 0;
    uint32_t fileCount = 0;
    uint32_t blockCount = 0;
    uint64_t dataAreaSize = 0;
    uint32_t packageTag = 0;
    uint8_t dirtyMark = 1;
};

// One free block range of the data area.
struct QarFreeRun {
    uint32_t startBlock;
    uint32_t blockCount;
};

// Location record. A directory stores firstChild / childCount in the first
// two fields and key 0; a file stores startBlock / storedSize and the key of
// its full path.
struct QarLocation {
    uint32_t startBlock;  // directory: firstChild
    uint32_t storedSize;  // directory: childCount
    FileKey nameKey;
};

// Info record: the entry's own name (at most 32 bytes, always NUL-terminated
// here), flags, and the unpacked size of a compressed file (0 when unknown).
struct QarInfo {
    char name[QAR_MAX_NAME + 1];
    uint32_t flags;
    uint32_t unpackedSize;
};

struct QarDirectory;

// A record in the tree: a file, or a directory's own record.
struct QarLink {
    QarLocation* location = nullptr;
    QarInfo* info = nullptr;
    QarDirectory* parent = nullptr;  // none for the root
};

// A directory of the tree; children ordered byte-wise by name.
struct QarDirectory {
    QarLink* link = nullptr;
    std::map<std::string, QarDirectory*> directories;
    std::map<std::string, QarLink*> files;
};

// Called with the path of each file handled by a bulk operation.
typedef void (*QarProgressCallback)(const char* path);
// Called with each record EnumerateDirectory lists.
typedef void (*QarEnumerateCallback)(const QarInfo* info);

class CQarInterface {
public:
    virtual ~CQarInterface() {}                                                                       // 0
    // A new, empty package file at base 0 with the given data area in bytes; false when it exists (with
    // failIfExists, QAR_ERROR_EXISTS) or cannot be made.
    virtual bool Create(const char* path, uint64_t dataAreaSize, bool failIfExists) = 0;              // 1
    // Opens the package at byte offset base with QAR_OPEN_* flags; false (and an error code) when it is not
    // usable.
    virtual bool Open(const char* path, uint64_t base, uint32_t flags) = 0;                           // 2
    // Commits pending changes, frees the tree and indexes and closes the handles; refused while busy.
    virtual void Close() = 0;                                                                         // 3
    // The last QAR_ERROR_* code; never reset by a success.
    virtual int GetLastError() = 0;                                                                   // 4
    // The root directory, null without a tree (QAR_OPEN_TREE).
    virtual QarDirectory* GetRoot() = 0;                                                              // 5
    // The current header; null when not open.
    virtual const QarHeader* GetHeader() = 0;                                                         // 6
    // Bytes the data area grows by when full; false for 0 (the old value stays).
    virtual bool SetGrowSize(uint32_t bytes) = 0;                                                     // 7
    // Whether each edit commits at once (the default); off, Commit and Close write the changes.
    virtual void SetAutoCommit(bool autoCommit) = 0;                                                  // 8
    // Whether failures also show a message box (the error code is set either way).
    virtual void SetShowMessages(bool show) = 0;                                                      // 9
    // A free 32-bit value kept in the header; false unless open for writing.
    virtual bool SetPackageTag(uint32_t tag) = 0;                                                     // 10
    // The header's tag; 0xFFFFFFFF when not open.
    virtual uint32_t GetPackageTag() = 0;                                                             // 11
    // Bulk (true) or record-by-record reading of the record table; set before Open or Create.
    virtual void SetCacheIndex(bool cacheIndex) = 0;                                                  // 12
    virtual bool GetCacheIndex() = 0;                                                                 // 13
    // Whether a commit drops directories left without files or subdirectories.
    virtual void SetPruneEmpty(bool prune) = 0;                                                       // 14
    virtual bool GetPruneEmpty() = 0;                                                                 // 15
    // QAR_* record flags given to files added from now on.
    virtual void SetDefaultEntryFlags(uint32_t flags) = 0;                                            // 16
    virtual uint32_t GetDefaultEntryFlags() = 0;                                                      // 17
    // The folder part of the last Create or Open path (backslash separators); never null.
    virtual const char* GetFolder() = 0;                                                              // 18
    // The file name part of that path; never null.
    virtual const char* GetFileName() = 0;                                                            // 19
    // Whether copies and merges keep entries marked QAR_UNPACK_ON_INSTALL compressed instead of
    // unpacking them.
    virtual void SetKeepCompressed(bool keep) = 0;                                                    // 20
    virtual bool GetKeepCompressed() = 0;                                                             // 21
    // Creates the directory and missing parents; null on failure (QAR_ERROR_DIR_EXISTS when it exists).
    virtual QarDirectory* AddDirectory(const char* path) = 0;                                         // 22
    // Removes the directory with everything below it; false on failure.
    virtual bool DeleteDirectory(const char* path) = 0;                                               // 23
    // Exact-name lookup ("" is the root); null when missing, without an error code.
    virtual QarDirectory* FindDirectory(const char* path) = 0;                                        // 24
    // A file of exactly size stored bytes, opened on channel 0 for WriteEntry; null on failure.
    virtual QarLink* AddFileEntry(const char* path, uint32_t size, bool failIfExists) = 0;            // 25
    // A file from a memory block, optionally compressed, or unpacked from chunk form; null on failure.
    virtual QarLink* AddFileFromMemory(const char* path, const void* data, uint32_t size, bool failIfExists,
                                       bool compress, bool unpack) = 0;                               // 26
    // Lookup in the tree, '/' read as '\' (or by name key with QAR_OPEN_NAME_KEYS); null when missing.
    virtual QarLink* FindFile(const char* path) = 0;                                                  // 27
    // Lookup by 64-bit name key in the key index; null when missing or not open.
    virtual QarLocation* FindLocationByKey(FileKey key) = 0;                                          // 28
    // By key (ignoring ASCII case) or by exact name, as the open flags say; null when missing.
    virtual QarLocation* FindLocation(const char* path) = 0;                                          // 29
    // Finds the file and makes it the channel's entry at position 0; null when missing.
    virtual QarLink* OpenFileLink(const char* path, int channel) = 0;                                 // 30
    // False on failure (QAR_ERROR_NOT_FOUND when missing).
    virtual bool DeleteFileEntry(const char* path) = 0;                                               // 31
    // AddFileFromMemory replacing an existing file; false on failure.
    virtual bool WriteFile(const char* path, const void* data, uint32_t size, bool compress, bool unpack) = 0;  // 32
    // Makes the location the channel's entry at position 0; false without a location or when busy.
    virtual bool OpenEntry(QarLocation* location, int channel) = 0;                                   // 33
    // FindLocation, then as OpenEntry; null when missing.
    virtual QarLocation* OpenFile(const char* path, int channel) = 0;                                 // 34
    // Key lookup, then as OpenEntry; null when missing.
    virtual QarLocation* OpenByKey(FileKey key, int channel) = 0;                                     // 35
    // Name key lookup, then as OpenEntry; the link, null when missing.
    virtual QarLink* OpenLinkByKey(FileKey key, int channel) = 0;                                     // 36
    // Clears the channel's entry; always true.
    virtual bool CloseEntry(int channel) = 0;                                                         // 37
    // Origin 0 from the start, 1 from the position, 2 back from the end; false for a target at or past the end.
    virtual bool SeekEntry(uint32_t offset, int origin, int channel) = 0;                             // 38
    // Reads up to length stored bytes at the channel's position; the count read, 0 at the end or on failure.
    virtual int ReadEntry(void* buffer, uint32_t length, int channel) = 0;                            // 39
    // Writes up to length bytes into the channel's entry (channel 0 only); the count written, 0 on failure.
    virtual int WriteEntry(const void* data, uint32_t length, int channel) = 0;                       // 40
    // Stored size of the channel's entry in bytes; 0 without one.
    virtual uint32_t GetEntrySize(int channel) = 0;                                                   // 41
    // OpenFile, then GetEntryOffset; -1 when missing.
    virtual int64_t OpenFileAndGetOffset(const char* path, int channel) = 0;                          // 42
    // Absolute file offset of the channel's entry data; -1 without one.
    virtual int64_t GetEntryOffset(int channel) = 0;                                                  // 43
    // The channel's file descriptor; -1 when closed.
    virtual int GetHandle(int channel) = 0;                                                           // 44
    // Bytes of the data area; 0 when not open.
    virtual uint64_t GetDataAreaSize() = 0;                                                           // 45
    // Moves handle 0 to base + offset (origin 0 start, 1 current, 2 end); the absolute position, -1 on failure.
    virtual int64_t SeekRaw(uint64_t offset, int origin) = 0;                                         // 46
    // Reads at handle 0's position; the count read, 0 on failure.
    virtual int ReadRaw(void* buffer, uint32_t length) = 0;                                           // 47
    // Writes at handle 0's position; the count written, 0 on failure.
    virtual int WriteRaw(const void* data, uint32_t length) = 0;                                      // 48
    // Imports one file into the package directory; null on failure.
    virtual QarLink* AddFileFromDisk(const char* directoryPath, const char* sourcePath, bool compress,
                                     bool failIfExists) = 0;                                          // 49
    // Copies a file of another package into the destination directory; null on failure.
    virtual QarLink* CopyEntry(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination,
                               bool failIfExists) = 0;                                                // 50
    // Imports the folder itself as a subdirectory; null on failure.
    virtual QarDirectory* AddFolderFromDisk(const char* directoryPath, const char* sourceFolder, bool compress,
                                            bool failIfExists, QarProgressCallback progress) = 0;     // 51
    // Imports what the folder holds; null on failure.
    virtual QarDirectory* AddFolderContents(const char* directoryPath, const char* sourceFolder, bool compress,
                                            bool failIfExists, QarProgressCallback progress) = 0;     // 52
    // Merges the source directory itself below the destination parent; false on failure.
    virtual bool MergeDirectoryAs(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destinationParent,
                                  bool failIfExists, QarProgressCallback progress) = 0;               // 53
    // Merges the source directory's contents into the destination; false on failure.
    virtual bool MergeDirectory(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destination,
                                bool failIfExists, QarProgressCallback progress) = 0;                 // 54
    // Writes the file (unpacked) to the destination path; false on failure.
    virtual bool ExtractFile(QarLink* link, const char* destinationPath) = 0;                         // 55
    // FindFile, then ExtractFile; false on failure.
    virtual bool ExtractFileByPath(const char* path, const char* destinationPath) = 0;                // 56
    // The directory as a folder of its name inside the destination; false when missing.
    virtual bool ExtractDirectoryByPath(const char* directoryPath, const char* destinationFolder,
                                        QarProgressCallback progress) = 0;                            // 57
    // The directory's contents into the destination; false when missing.
    virtual bool ExtractDirectoryContentsByPath(const char* directoryPath, const char* destinationFolder,
                                                QarProgressCallback progress) = 0;                    // 58
    // As ExtractDirectoryByPath for a directory of the tree ("Root" for the root).
    virtual void ExtractDirectory(const char* destinationFolder, QarDirectory* directory,
                                  QarProgressCallback progress) = 0;                                  // 59
    // As ExtractDirectoryContentsByPath for a directory of the tree.
    virtual void ExtractDirectoryContents(const char* destinationFolder, QarDirectory* directory,
                                          QarProgressCallback progress) = 0;                          // 60
    // Every file into one folder, named by the signed decimal of its key; false on failure.
    virtual bool ExportAllByKey(const char* destinationFolder) = 0;                                   // 61
    // Merges the whole package at path (offset base) into the root; false on failure.
    virtual bool MergePackage(const char* path, uint64_t base, QarProgressCallback progress) = 0;     // 62
    // Writes tables and headers crash-safely; false on failure, and when nothing changed.
    virtual bool Commit() = 0;                                                                        // 63
    // Always false.
    virtual bool Reserved64() = 0;                                                                    // 64
    // Calls back for each record below path as stored on disk (unsaved changes ignored); false on failure.
    virtual bool EnumerateDirectory(const char* path, QarEnumerateCallback callback, bool wantDirectories) = 0;  // 65
    // Writes the key catalogue of the files below the directory path; false on failure.
    virtual bool WriteKeyCatalogue(const char* destinationFile, const char* directoryPath) = 0;       // 66
    // The directory's path from the root, backslash-separated; one buffer shared by all packages, valid
    // until the next call.
    virtual const char* GetDirectoryPath(QarDirectory* directory) = 0;                                // 67
    // The 64-bit name key of the path as given; 0 for null.
    virtual FileKey GetNameKey(const char* path) = 0;                                                 // 68
};
