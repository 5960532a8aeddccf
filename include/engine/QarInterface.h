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
    virtual bool Create(const char* path, uint64_t dataAreaSize, bool failIfExists) = 0;              // 1
    virtual bool Open(const char* path, uint64_t base, uint32_t flags) = 0;                           // 2
    virtual void Close() = 0;                                                                         // 3
    virtual int GetLastError() = 0;                                                                   // 4
    virtual QarDirectory* GetRoot() = 0;                                                              // 5
    virtual const QarHeader* GetHeader() = 0;                                                         // 6
    virtual bool SetGrowSize(uint32_t bytes) = 0;                                                     // 7
    virtual void SetAutoCommit(bool autoCommit) = 0;                                                  // 8
    virtual void SetShowMessages(bool show) = 0;                                                      // 9
    virtual bool SetPackageTag(uint32_t tag) = 0;                                                     // 10
    virtual uint32_t GetPackageTag() = 0;                                                             // 11
    virtual void SetCacheIndex(bool cacheIndex) = 0;                                                  // 12
    virtual bool GetCacheIndex() = 0;                                                                 // 13
    virtual void SetPruneEmpty(bool prune) = 0;                                                       // 14
    virtual bool GetPruneEmpty() = 0;                                                                 // 15
    virtual void SetDefaultEntryFlags(uint32_t flags) = 0;                                            // 16
    virtual uint32_t GetDefaultEntryFlags() = 0;                                                      // 17
    virtual const char* GetFolder() = 0;                                                              // 18
    virtual const char* GetFileName() = 0;                                                            // 19
    virtual void SetKeepCompressed(bool keep) = 0;                                                    // 20
    virtual bool GetKeepCompressed() = 0;                                                             // 21
    virtual QarDirectory* AddDirectory(const char* path) = 0;                                         // 22
    virtual bool DeleteDirectory(const char* path) = 0;                                               // 23
    virtual QarDirectory* FindDirectory(const char* path) = 0;                                        // 24
    virtual QarLink* AddFileEntry(const char* path, uint32_t size, bool failIfExists) = 0;            // 25
    virtual QarLink* AddFileFromMemory(const char* path, const void* data, uint32_t size, bool failIfExists,
                                       bool compress, bool unpack) = 0;                               // 26
    virtual QarLink* FindFile(const char* path) = 0;                                                  // 27
    virtual QarLocation* FindLocationByKey(FileKey key) = 0;                                          // 28
    virtual QarLocation* FindLocation(const char* path) = 0;                                          // 29
    virtual QarLink* OpenFileLink(const char* path, int channel) = 0;                                 // 30
    virtual bool DeleteFileEntry(const char* path) = 0;                                               // 31
    virtual bool WriteFile(const char* path, const void* data, uint32_t size, bool compress, bool unpack) = 0;  // 32
    virtual bool OpenEntry(QarLocation* location, int channel) = 0;                                   // 33
    virtual QarLocation* OpenFile(const char* path, int channel) = 0;                                 // 34
    virtual QarLocation* OpenByKey(FileKey key, int channel) = 0;                                     // 35
    virtual QarLink* OpenLinkByKey(FileKey key, int channel) = 0;                                     // 36
    virtual bool CloseEntry(int channel) = 0;                                                         // 37
    virtual bool SeekEntry(uint32_t offset, int origin, int channel) = 0;                             // 38
    virtual int ReadEntry(void* buffer, uint32_t length, int channel) = 0;                            // 39
    virtual int WriteEntry(const void* data, uint32_t length, int channel) = 0;                       // 40
    virtual uint32_t GetEntrySize(int channel) = 0;                                                   // 41
    virtual int64_t OpenFileAndGetOffset(const char* path, int channel) = 0;                          // 42
    virtual int64_t GetEntryOffset(int channel) = 0;                                                  // 43
    virtual int GetHandle(int channel) = 0;                                                           // 44
    virtual uint64_t GetDataAreaSize() = 0;                                                           // 45
    virtual int64_t SeekRaw(uint64_t offset, int origin) = 0;                                         // 46
    virtual int ReadRaw(void* buffer, uint32_t length) = 0;                                           // 47
    virtual int WriteRaw(const void* data, uint32_t length) = 0;                                      // 48
    virtual QarLink* AddFileFromDisk(const char* directoryPath, const char* sourcePath, bool compress,
                                     bool failIfExists) = 0;                                          // 49
    virtual QarLink* CopyEntry(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination,
                               bool failIfExists) = 0;                                                // 50
    virtual QarDirectory* AddFolderFromDisk(const char* directoryPath, const char* sourceFolder, bool compress,
                                            bool failIfExists, QarProgressCallback progress) = 0;     // 51
    virtual QarDirectory* AddFolderContents(const char* directoryPath, const char* sourceFolder, bool compress,
                                            bool failIfExists, QarProgressCallback progress) = 0;     // 52
    virtual bool MergeDirectoryAs(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destinationParent,
                                  bool failIfExists, QarProgressCallback progress) = 0;               // 53
    virtual bool MergeDirectory(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destination,
                                bool failIfExists, QarProgressCallback progress) = 0;                 // 54
    virtual bool ExtractFile(QarLink* link, const char* destinationPath) = 0;                         // 55
    virtual bool ExtractFileByPath(const char* path, const char* destinationPath) = 0;                // 56
    virtual bool ExtractDirectoryByPath(const char* directoryPath, const char* destinationFolder,
                                        QarProgressCallback progress) = 0;                            // 57
    virtual bool ExtractDirectoryContentsByPath(const char* directoryPath, const char* destinationFolder,
                                                QarProgressCallback progress) = 0;                    // 58
    virtual void ExtractDirectory(const char* destinationFolder, QarDirectory* directory,
                                  QarProgressCallback progress) = 0;                                  // 59
    virtual void ExtractDirectoryContents(const char* destinationFolder, QarDirectory* directory,
                                          QarProgressCallback progress) = 0;                          // 60
    virtual bool ExportAllByKey(const char* destinationFolder) = 0;                                   // 61
    virtual bool MergePackage(const char* path, uint64_t base, QarProgressCallback progress) = 0;     // 62
    virtual bool Commit() = 0;                                                                        // 63
    virtual bool Reserved64() = 0;                                                                    // 64
    virtual bool EnumerateDirectory(const char* path, QarEnumerateCallback callback, bool wantDirectories) = 0;  // 65
    virtual bool WriteKeyCatalogue(const char* destinationFile, const char* directoryPath) = 0;       // 66
    virtual const char* GetDirectoryPath(QarDirectory* directory) = 0;                                // 67
    virtual FileKey GetNameKey(const char* path) = 0;                                                 // 68
};
