// CQar: the package object. Reading (tree and key indexes, three entry
// channels), editing in place, and the two-copy commit that leaves at least
// one valid header copy with intact tables and data after a crash at any
// point. Import, export and merge live in QarTransfer.cpp.
//
// Crash safety rests on three rules kept beyond what the header copies say:
//   - the committed tables (copy 1) and, while copy 2 is valid, copy 2's
//     tables are never overwritten by file data;
//   - blocks freed since the last commit stay aside ("pending") until the
//     next commit, and blocks a valid copy 2 may still use ("held") until copy
//     2 is rewritten or marked dirty;
//   - each commit step reaches the disk before the next one starts (syncs),
//     and copy 2 is refreshed with the last committed state first, so a
//     crash leaves the last committed state or the one being committed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/QarInterface.h"
#include "package/KeyIndex.h"
#include "package/PathIndex.h"

struct QarChunkBuffers;
struct NameKeyState;

class CQar final : public CQarInterface {
public:
    CQar();
    ~CQar() override;
    CQar(const CQar&) = delete;
    CQar& operator=(const CQar&) = delete;

    bool Create(const char* path, uint64_t dataAreaSize, bool failIfExists) override;
    bool Open(const char* path, uint64_t base, uint32_t flags) override;
    void Close() override;
    int GetLastError() override { return m_lastError; }
    QarDirectory* GetRoot() override { return m_root; }
    const QarHeader* GetHeader() override;
    bool SetGrowSize(uint32_t bytes) override;
    void SetAutoCommit(bool autoCommit) override { m_autoCommit = autoCommit; }
    void SetShowMessages(bool show) override { m_showMessages = show; }
    bool SetPackageTag(uint32_t tag) override;
    uint32_t GetPackageTag() override;
    void SetCacheIndex(bool cacheIndex) override { m_cacheIndex = cacheIndex; }
    bool GetCacheIndex() override { return m_cacheIndex; }
    void SetPruneEmpty(bool prune) override { m_pruneEmpty = prune; }
    bool GetPruneEmpty() override { return m_pruneEmpty; }
    void SetDefaultEntryFlags(uint32_t flags) override { m_defaultEntryFlags = flags; }
    uint32_t GetDefaultEntryFlags() override { return m_defaultEntryFlags; }
    const char* GetFolder() override { return m_folder.c_str(); }
    const char* GetFileName() override { return m_fileName.c_str(); }
    void SetKeepCompressed(bool keep) override { m_keepCompressed = keep; }
    bool GetKeepCompressed() override { return m_keepCompressed; }
    QarDirectory* AddDirectory(const char* path) override;
    bool DeleteDirectory(const char* path) override;
    QarDirectory* FindDirectory(const char* path) override;
    QarLink* AddFileEntry(const char* path, uint32_t size, bool failIfExists) override;
    QarLink* AddFileFromMemory(const char* path, const void* data, uint32_t size, bool failIfExists, bool compress,
                               bool unpack) override;
    QarLink* FindFile(const char* path) override;
    QarLocation* FindLocationByKey(FileKey key) override;  // inline below: the hottest lookup
    QarLocation* FindLocation(const char* path) override;
    QarLink* OpenFileLink(const char* path, int channel) override;
    bool DeleteFileEntry(const char* path) override;
    bool WriteFile(const char* path, const void* data, uint32_t size, bool compress, bool unpack) override;
    bool OpenEntry(QarLocation* location, int channel) override;
    QarLocation* OpenFile(const char* path, int channel) override;
    QarLocation* OpenByKey(FileKey key, int channel) override;
    QarLink* OpenLinkByKey(FileKey key, int channel) override;
    bool CloseEntry(int channel) override;
    bool SeekEntry(uint32_t offset, int origin, int channel) override;
    int ReadEntry(void* buffer, uint32_t length, int channel) override;
    int WriteEntry(const void* data, uint32_t length, int channel) override;
    uint32_t GetEntrySize(int channel) override;
    int64_t OpenFileAndGetOffset(const char* path, int channel) override;
    int64_t GetEntryOffset(int channel) override;
    int GetHandle(int channel) override;
    uint64_t GetDataAreaSize() override;
    int64_t SeekRaw(uint64_t offset, int origin) override;
    int ReadRaw(void* buffer, uint32_t length) override;
    int WriteRaw(const void* data, uint32_t length) override;
    QarLink* AddFileFromDisk(const char* directoryPath, const char* sourcePath, bool compress,
                             bool failIfExists) override;
    QarLink* CopyEntry(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination,
                       bool failIfExists) override;
    QarDirectory* AddFolderFromDisk(const char* directoryPath, const char* sourceFolder, bool compress,
                                    bool failIfExists, QarProgressCallback progress) override;
    QarDirectory* AddFolderContents(const char* directoryPath, const char* sourceFolder, bool compress,
                                    bool failIfExists, QarProgressCallback progress) override;
    bool MergeDirectoryAs(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destinationParent,
                          bool failIfExists, QarProgressCallback progress) override;
    bool MergeDirectory(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destination,
                        bool failIfExists, QarProgressCallback progress) override;
    bool ExtractFile(QarLink* link, const char* destinationPath) override;
    bool ExtractFileByPath(const char* path, const char* destinationPath) override;
    bool ExtractDirectoryByPath(const char* directoryPath, const char* destinationFolder,
                                QarProgressCallback progress) override;
    bool ExtractDirectoryContentsByPath(const char* directoryPath, const char* destinationFolder,
                                        QarProgressCallback progress) override;
    void ExtractDirectory(const char* destinationFolder, QarDirectory* directory,
                          QarProgressCallback progress) override;
    void ExtractDirectoryContents(const char* destinationFolder, QarDirectory* directory,
                                  QarProgressCallback progress) override;
    bool ExportAllByKey(const char* destinationFolder) override;
    bool MergePackage(const char* path, uint64_t base, QarProgressCallback progress) override;
    bool Commit() override;
    bool Reserved64() override { return false; }
    bool EnumerateDirectory(const char* path, QarEnumerateCallback callback, bool wantDirectories) override;
    bool WriteKeyCatalogue(const char* destinationFile, const char* directoryPath) override;
    const char* GetDirectoryPath(QarDirectory* directory) override;
    FileKey GetNameKey(const char* path) override;

private:
    static constexpr int kChannels = 3;

    struct Channel {
        QarLocation* entry = nullptr;
        uint32_t position = 0;
    };
    // A record created after opening: its link and both records in one block.
    struct OwnedRecord {
        QarLink link;
        QarLocation location{};
        QarInfo info{};
    };

    // --- state helpers
    bool IsOpen() const { return m_handles[0] >= 0; }
    bool IsWritable() const { return IsOpen() && (m_openFlags & QAR_OPEN_WRITE) != 0; }
    bool HasTree() const { return (m_openFlags & QAR_OPEN_TREE) != 0; }
    bool ValidChannel(int channel) const { return channel >= 0 && channel < kChannels; }
    void SetError(int code) { m_lastError = code; }
    // What every edit needs first: the package open for writing
    // (QAR_ERROR_NOT_OPEN) and no operation under way (QAR_ERROR_BUSY).
    bool CanEdit();
    // The directory an AddDirectory or DeleteDirectory call names, checked as
    // an edit: null is QAR_ERROR_ARGUMENT, then CanEdit, then the path with
    // '/' read as '\' and no trailing separators, empty being
    // QAR_ERROR_BAD_PATH.
    bool DirectoryEditPath(const char* path, std::string& normal);
    void RecordPath(const char* path);
    void ReleaseAll();  // tree, indexes, runs, arrays, handles; no commit
    void ShowMessage(const char* format, const char* a, const char* b);

    // --- reading
    bool ReadHeaders();
    bool CheckHeader(uint64_t fileSize);
    bool LoadFreeRuns();
    bool LoadRecords();
    bool CheckFreeRuns();
    uint64_t BlockOffset(uint32_t block) const;  // absolute
    // The file's blocks lie inside the data area (which lies inside the file).
    bool InDataArea(const QarLocation& location) const;
    QarDirectory* WalkDirectory(std::string_view path);
    // Read-only tree opens: every file and directory a path lookup can
    // reach, by its full path, so FindFile and FindDirectory cost one hash
    // lookup. Built at the first such lookup; the tree cannot change then.
    // False (after building) when the walk must answer instead: the tree
    // can change, or its paths pass what the index addresses.
    bool PathIndexReady();
    void BuildPathIndex();

    // --- tree edits
    QarDirectory* NewDirectoryNode();
    OwnedRecord* NewRecord();
    QarDirectory* AddDirectoryRecord(const std::string& name, QarDirectory* parent);
    bool RemoveDirectoryRecord(const std::string& name, QarDirectory* parent);
    // Shared with CopyEntry: creates a file record of size stored bytes in
    // parent, allocating its blocks, and opens it on channel 0. The key is
    // that of directoryPath\name; a walk that already holds the key state of
    // directoryPath with its trailing '\' passes it as directoryKey.
    QarLink* AddFileRecord(const std::string& directoryPath, const std::string& name, uint32_t size,
                           QarDirectory* parent, bool failIfExists, const NameKeyState* directoryKey = nullptr);
    bool DeleteFileRecord(const std::string& name, QarDirectory* parent);
    void IndexRemove(QarLink* link);

    // --- blocks
    static void InsertRun(std::vector<QarFreeRun>& runs, uint32_t start, uint32_t count);
    static void MoveRuns(std::vector<QarFreeRun>& from, std::vector<QarFreeRun>& to);
    static void RemoveRange(std::vector<QarFreeRun>& runs, uint32_t start, uint32_t count);
    void ReleaseBlocks(const QarLocation* location);  // a deleted or pruned file's blocks
    bool AllocateRun(uint32_t blocks, uint32_t& start);
    // Grows the data area by at least bytes, and so that a free run of
    // neededBlocks blocks follows.
    bool Grow(uint64_t bytes, uint32_t neededBlocks = 0);
    bool InvalidatePrevious();  // marks header copy 2 dirty on disk
    std::vector<QarFreeRun> DiskFreeRuns() const;

    // --- commit
    bool CommitBody();
    bool WriteRecordTable();
    void CountTree(QarDirectory* directory, uint32_t& directories, uint32_t& files);
    void Prune(QarDirectory* directory);
    bool EnsureFileSize(uint64_t size);

    // --- state
    std::string m_folder;
    std::string m_fileName;
    std::string m_path;        // the path as given to Open or Create
    std::string m_openFolder;  // its folder part, as given
    std::vector<std::unique_ptr<QarDirectory>> m_ownedDirectories;
    std::vector<std::unique_ptr<OwnedRecord>> m_ownedRecords;
    uint32_t m_growSize = 0xA00000;
    bool m_autoCommit = true;
    bool m_showMessages = false;
    bool m_cacheIndex = true;
    bool m_pruneEmpty = false;
    uint32_t m_defaultEntryFlags = 0;
    int m_lastError = QAR_ERROR_NONE;
    QarHeader m_header;    // current
    QarHeader m_previous;  // image of header copy 2
    QarHeader m_snapshot;  // the current header as last read or committed
    QarDirectory* m_root = nullptr;
    std::unique_ptr<QarDirectory[]> m_directoryArray;
    int m_handles[kChannels] = {-1, -1, -1};
    std::vector<QarFreeRun> m_freeRuns;     // allocatable now, ascending, never touching
    std::vector<QarFreeRun> m_pendingRuns;  // freed since the last commit
    std::vector<QarFreeRun> m_heldRuns;     // may still be used by a valid header copy 2
    std::unordered_set<const QarLocation*> m_freshLocations;  // files allocated since the last commit
    Channel m_channels[kChannels];
    bool m_modified = false;
    bool m_busy = false;
    bool m_copy1Valid = false;  // header copy 1 on disk is clean and its tables intact
    uint64_t m_base = 0;
    uint64_t m_rawPosition = 0;  // channel 0's raw position, from the file start
    uint32_t m_openFlags = QAR_OPEN_READ;
    KeyIndex<QarLocation> m_locationIndex;
    KeyIndex<QarLink> m_nameIndex;
    PathIndex<QarLink> m_filePaths;
    PathIndex<QarDirectory> m_directoryPaths;
    bool m_pathIndexBuilt = false;
    std::unique_ptr<QarLocation[]> m_locationArray;
    std::unique_ptr<QarInfo[]> m_infoArray;
    std::unique_ptr<QarLink[]> m_linkArray;
    uint32_t m_arrayCount = 0;
    bool m_keepCompressed = false;
    std::string m_directoryPath;  // GetDirectoryPath's text, per object
    std::string m_createTarget;   // Create: the final path while building under a temporary name

    // --- import, export and merge (QarTransfer.cpp)
    QarChunkBuffers& ChunkBuffers();
    bool SaveEntry(QarLocation* location, bool unpack, uint32_t expectUnpacked, const std::string& target);
    // CopyEntry into a destination whose path (and the key state of that path
    // with its trailing '\') the caller already has.
    QarLink* CopyEntryInto(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination,
                           const std::string& directoryPath, const NameKeyState& directoryKey, bool failIfExists);
    uint32_t ExtractDirectoryTree(const char* destinationFolder, QarDirectory* directory, QarProgressCallback progress,
                                  bool itself);
    bool ExtractByPath(const char* directoryPath, const char* destinationFolder, QarProgressCallback progress,
                       bool itself);
    std::shared_ptr<QarChunkBuffers> m_chunkBuffers;  // made on first use
};

inline QarLocation* CQar::FindLocationByKey(FileKey key) {
    if (m_handles[0] < 0) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    if ((m_openFlags & (QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS)) == (QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS)) {
        QarLink* link = m_nameIndex.Find(key);
        return link ? link->location : nullptr;
    }
    if (m_openFlags & QAR_OPEN_KEY_INDEX) return m_locationIndex.Find(key);
    return nullptr;
}
