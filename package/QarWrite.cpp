// CQar writing: creation, tree edits, block allocation and growth, entry
// data from memory, and the commit.
//
// The commit keeps a valid header copy on disk at every instant, and after a
// crash the package opens with the last committed state or the one being
// committed:
//   1. copy 2 is rewritten with the last committed header (its tables and
//      blocks are untouched since), so both copies name that state;
//   2. the new tables go after the data area, clear of copy 2's tables;
//   3. sync; copy 1 marked dirty; sync; free runs and records written; sync;
//      clean copy 1 written; sync.
// Blocks freed since the last commit are not reused before it ("pending"),
// blocks the state in copy 2 still uses wait until copy 2 is rewritten or
// marked dirty ("held"), and growth never hands out the blocks holding the
// tables of a valid header copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>

#include "package/NameKey.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "package/QarPath.h"
#include "platform/win/File.h"

namespace {

constexpr uint64_t kDataAreaLimit = 0xFFFFFFFFull;

// The path split at its last separator, as owned strings.
std::pair<std::string, std::string> SplitLast(const std::string& p) {
    auto [folder, name] = qar::SplitLast(p);
    return {std::string(folder), std::string(name)};
}

void SetName(QarInfo& info, const std::string& name) {
    std::memset(info.name, 0, sizeof info.name);
    std::memcpy(info.name, name.data(), std::min<size_t>(name.size(), QAR_MAX_NAME));
}

const char kAddDirectoryFailed[] = "\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC,%s";
const char kDeleteDirectoryFailed[] = "\xC9\xBE\xB3\xFD\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC,%s";
const char kAddFileFailed[] = "\xCC\xED\xBC\xD3\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC,%s\\%s";

std::atomic<unsigned> g_createCounter{0};

}  // namespace

// ---------------------------------------------------------------- free runs

void CQar::InsertRun(std::vector<QarFreeRun>& runs, uint32_t start, uint32_t count) {
    if (count == 0) return;
    uint64_t s = start, e = uint64_t{start} + count;
    // First run that ends at or after s: everything before stays.
    auto it = std::lower_bound(runs.begin(), runs.end(), s,
                               [](const QarFreeRun& r, uint64_t v) { return uint64_t{r.startBlock} + r.blockCount < v; });
    auto last = it;
    // Merge every run that touches or overlaps [s, e).
    while (last != runs.end() && last->startBlock <= e) {
        s = std::min<uint64_t>(s, last->startBlock);
        e = std::max<uint64_t>(e, uint64_t{last->startBlock} + last->blockCount);
        ++last;
    }
    it = runs.erase(it, last);
    runs.insert(it, QarFreeRun{static_cast<uint32_t>(s), static_cast<uint32_t>(e - s)});
}

void CQar::MoveRuns(std::vector<QarFreeRun>& from, std::vector<QarFreeRun>& to) {
    for (const QarFreeRun& run : from) InsertRun(to, run.startBlock, run.blockCount);
    from.clear();
}

void CQar::RemoveRange(std::vector<QarFreeRun>& runs, uint32_t start, uint32_t count) {
    uint64_t s = start, e = uint64_t{start} + count;
    std::vector<QarFreeRun> out;
    out.reserve(runs.size() + 1);
    for (const QarFreeRun& r : runs) {
        uint64_t rs = r.startBlock, re = rs + r.blockCount;
        if (re <= s || rs >= e) {
            out.push_back(r);
            continue;
        }
        if (rs < s) out.push_back(QarFreeRun{r.startBlock, static_cast<uint32_t>(s - rs)});
        if (re > e) out.push_back(QarFreeRun{static_cast<uint32_t>(e), static_cast<uint32_t>(re - e)});
    }
    runs.swap(out);
}

std::vector<QarFreeRun> CQar::DiskFreeRuns() const {
    std::vector<QarFreeRun> all = m_freeRuns;
    for (const QarFreeRun& r : m_pendingRuns) InsertRun(all, r.startBlock, r.blockCount);
    for (const QarFreeRun& r : m_heldRuns) InsertRun(all, r.startBlock, r.blockCount);
    return all;
}

void CQar::ReleaseBlocks(const QarLocation* location) {
    uint32_t blocks = qar::BlocksFor(location->storedSize, m_header.blockSize);
    if (m_freshLocations.erase(location)) {
        // Never committed: no header copy can refer to these blocks.
        InsertRun(m_freeRuns, location->startBlock, blocks);
    } else {
        InsertRun(m_pendingRuns, location->startBlock, blocks);
    }
}

bool CQar::InvalidatePrevious() {
    if (m_previous.dirtyMark == 0) {
        // Copy 1 on disk must be whole before copy 2 stops counting.
        if (!m_copy1Valid) {
            m_modified = true;
            if (!Commit()) return false;
        }
        if (m_previous.dirtyMark == 0) {
            uint8_t one = 1;
            if (!qar::WriteAt(m_handles[0], &one, 1, m_base + qar::kDirtyOffset2) || !qar::SyncFile(m_handles[0]))
                return false;
            m_previous.dirtyMark = 1;
        }
    }
    MoveRuns(m_heldRuns, m_freeRuns);
    return true;
}

bool CQar::AllocateRun(uint32_t blocks, uint32_t& start) {
    auto firstFit = [&](const std::vector<QarFreeRun>& runs) -> const QarFreeRun* {
        for (const QarFreeRun& r : runs)
            if (r.blockCount >= blocks) return &r;
        return nullptr;
    };
    for (bool grown = false;;) {
        if (const QarFreeRun* run = firstFit(m_freeRuns)) {
            start = run->startBlock;
            return true;
        }
        if (firstFit(m_heldRuns) || (!m_heldRuns.empty() && firstFit(DiskFreeRuns()))) {
            if (!InvalidatePrevious()) return false;
            if (const QarFreeRun* run = firstFit(m_freeRuns)) {
                start = run->startBlock;
                return true;
            }
        }
        // No room: the data area grows once, by what this allocation needs
        // (at least the grow size), never step by step with a commit each.
        if (grown) {
            SetError(QAR_ERROR_CREATE);
            return false;
        }
        if (!Grow(m_growSize, blocks)) return false;
        grown = true;
    }
}

bool CQar::Grow(uint64_t bytes, uint32_t neededBlocks) {
    if (!CanEdit()) return false;
    const uint32_t blockSize = m_header.blockSize;
    const uint64_t dataEnd = m_header.headerAreaSize + m_header.dataAreaSize;
    const uint32_t oldBlocks = m_header.blockCount;
    uint64_t g = bytes;
    // Always past the committed tables, so that they stay intact whether or
    // not a commit follows the growth.
    uint64_t t = qar::TableEnd(m_snapshot) + 1024;
    if (t > dataEnd + g) g = t - dataEnd;
    if (neededBlocks) {
        // The new free run begins after the tables of every valid header copy
        // that the growth covers (those blocks stay reserved below), or else
        // where the free run touching the old end begins.
        uint64_t from = oldBlocks;
        auto tablesEnd = [&](const QarHeader& h) {
            uint64_t end = qar::TableEnd(h);
            if (end > dataEnd) from = std::max<uint64_t>(from, (end - m_header.headerAreaSize + blockSize - 1) / blockSize);
        };
        tablesEnd(m_snapshot);
        if (m_previous.dirtyMark == 0) tablesEnd(m_previous);
        if (from == oldBlocks) {
            for (const QarFreeRun& r : m_freeRuns)
                if (uint64_t{r.startBlock} + r.blockCount == oldBlocks) from = r.startBlock;
        }
        uint64_t endNeeded = from + neededBlocks;
        if (endNeeded > oldBlocks) g = std::max(g, (endNeeded - oldBlocks) * blockSize);
    }
    g = (g + blockSize - 1) / blockSize * blockSize;
    uint64_t newSize = m_header.dataAreaSize + g;
    if (newSize > kDataAreaLimit) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    uint32_t newBlocks = static_cast<uint32_t>(newSize / blockSize);
    uint64_t records = uint64_t{m_header.directoryCount} + m_header.fileCount;
    uint64_t runs = DiskFreeRuns().size() + 2;
    if (!EnsureFileSize(m_base + m_header.headerAreaSize + newSize + runs * qar::kFreeRunSize +
                        records * qar::kRecordSize)) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    m_header.dataAreaSize = newSize;
    m_header.blockCount = newBlocks;
    m_header.freeTableOffset = m_header.headerAreaSize + newSize;
    m_header.recordTableOffset = m_header.freeTableOffset + runs * qar::kFreeRunSize;

    // The new blocks are free, except those over tables a valid header copy
    // still uses. A block under the tables of both copies is reserved once,
    // for the copy in use (pending outlasts held): in both lists it would
    // come free while the other copy still needs it.
    std::vector<QarFreeRun> added{QarFreeRun{oldBlocks, newBlocks - oldBlocks}};
    auto reserve = [&](const QarHeader& h, std::vector<QarFreeRun>& into) {
        uint64_t begin = h.freeTableOffset, end = qar::TableEnd(h);
        if (end <= begin || end <= m_header.headerAreaSize) return;
        uint64_t first = begin > m_header.headerAreaSize ? (begin - m_header.headerAreaSize) / blockSize : 0;
        uint64_t last = (end - m_header.headerAreaSize + blockSize - 1) / blockSize;
        first = std::max<uint64_t>(first, oldBlocks);
        last = std::min<uint64_t>(last, newBlocks);
        if (first >= last) return;
        for (const QarFreeRun& r : added) {
            const uint64_t from = std::max<uint64_t>(first, r.startBlock);
            const uint64_t to = std::min<uint64_t>(last, uint64_t{r.startBlock} + r.blockCount);
            if (from < to) InsertRun(into, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
        }
        RemoveRange(added, static_cast<uint32_t>(first), static_cast<uint32_t>(last - first));
    };
    reserve(m_snapshot, m_pendingRuns);
    if (m_previous.dirtyMark == 0) reserve(m_previous, m_heldRuns);
    for (const QarFreeRun& r : added) InsertRun(m_freeRuns, r.startBlock, r.blockCount);
    m_modified = true;
    if (m_autoCommit) return Commit();
    return true;
}

bool CQar::EnsureFileSize(uint64_t size) {
    struct stat st;
    if (fstat(m_handles[0], &st) != 0) return false;
    if (static_cast<uint64_t>(st.st_size) >= size) return true;
    return qar::ResizeFile(m_handles[0], size);
}

// ---------------------------------------------------------------- directories

QarDirectory* CQar::AddDirectoryRecord(const std::string& name, QarDirectory* parent) {
    if (!parent || name.empty() || name.size() > QAR_MAX_NAME || !IsWritable()) {
        ShowMessage(kAddDirectoryFailed, name.c_str(), nullptr);
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    if (!qar::IsStorableName(name)) {
        ShowMessage(kAddDirectoryFailed, name.c_str(), nullptr);
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    if (parent->directories.count(name)) {
        SetError(QAR_ERROR_DIR_EXISTS);
        return nullptr;
    }
    QarDirectory* node = NewDirectoryNode();
    OwnedRecord* record = NewRecord();
    SetName(record->info, name);
    record->info.flags = QAR_DIRECTORY;
    record->link = QarLink{&record->location, &record->info, parent};
    node->link = &record->link;
    parent->directories[name] = node;
    parent->link->location->storedSize += 1;
    m_header.directoryCount += 1;
    m_modified = true;
    return node;
}

bool CQar::DirectoryEditPath(const char* path, std::string& normal) {
    if (!path) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (!CanEdit()) return false;
    normal = qar::Backslashed(path);
    normal.resize(qar::WithoutTrailingSeparators(normal).size());
    if (normal.empty()) {
        SetError(QAR_ERROR_BAD_PATH);
        return false;
    }
    return true;
}

QarDirectory* CQar::AddDirectory(const char* path) {
    std::string p;
    if (!DirectoryEditPath(path, p)) return nullptr;
    // Every name is checked before any directory is made, so a refused path
    // leaves nothing behind (a name too long is refused as an argument,
    // below).
    bool storable = qar::ForEachName(p, [](std::string_view part) {
        return part.empty() || part.size() > QAR_MAX_NAME || qar::IsStorableName(part);
    });
    if (!storable) {
        ShowMessage(kAddDirectoryFailed, p.c_str(), nullptr);
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    auto [parentPath, name] = SplitLast(p);
    // Missing parents are made from the top down, one component at a time
    // (empty components are passed over); each keeps the key of its path.
    QarDirectory* parent = m_root;
    NameKeyState key;
    size_t hashed = 0;
    auto keyUpTo = [&](size_t end) {
        key = AdvanceNameKey(key, p.data() + hashed, end - hashed);
        hashed = end;
        return FinishNameKey(key);
    };
    if (!parentPath.empty()) {
        qar::ForEachName(parentPath, [&](std::string_view part) {
            if (part.empty()) return true;
            const std::string component(part);
            auto it = parent->directories.find(component);
            if (it != parent->directories.end()) {
                parent = it->second;
            } else {
                parent = AddDirectoryRecord(component, parent);
                if (parent) parent->link->location->nameKey = keyUpTo(static_cast<size_t>(part.data() + part.size() - parentPath.data()));
            }
            return parent != nullptr;
        });
    }
    if (!parent) return nullptr;
    QarDirectory* node = AddDirectoryRecord(name, parent);
    if (node) node->link->location->nameKey = keyUpTo(p.size());
    return node;
}

bool CQar::RemoveDirectoryRecord(const std::string& name, QarDirectory* parent) {
    if (!parent || name.size() > QAR_MAX_NAME || !IsWritable()) {
        ShowMessage(kDeleteDirectoryFailed, name.c_str(), nullptr);
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    auto it = parent->directories.find(name);
    if (it == parent->directories.end()) {
        SetError(QAR_ERROR_DIR_NOT_FOUND);
        return false;
    }
    // Everything below, deepest directories first, without recursion.
    std::vector<QarDirectory*> order{it->second};
    for (size_t i = 0; i < order.size(); ++i)
        for (auto& [sub, node] : order[i]->directories) order.push_back(node);
    for (auto d = order.rbegin(); d != order.rend(); ++d) {
        QarDirectory* directory = *d;
        while (!directory->files.empty()) {
            std::string file = directory->files.begin()->first;
            if (!DeleteFileRecord(file, directory)) directory->files.erase(file);
        }
        for (auto& [sub, node] : directory->directories) {
            (void)node;
            m_header.directoryCount -= m_header.directoryCount > 1 ? 1 : 0;
        }
        directory->directories.clear();
    }
    parent->directories.erase(it);
    if (parent->link->location->storedSize) parent->link->location->storedSize -= 1;
    if (m_header.directoryCount > 1) m_header.directoryCount -= 1;
    m_modified = true;
    return true;
}

bool CQar::DeleteDirectory(const char* path) {
    std::string p;
    if (!DirectoryEditPath(path, p)) return false;
    auto [parentPath, name] = SplitLast(p);
    QarDirectory* parent = WalkDirectory(parentPath);
    if (!parent) return false;
    return RemoveDirectoryRecord(name, parent);
}

// ---------------------------------------------------------------- files

QarLink* CQar::AddFileRecord(const std::string& directoryPath, const std::string& name, uint32_t size,
                             QarDirectory* parent, bool failIfExists, const NameKeyState* directoryKey) {
    if (!IsWritable()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    if (!parent || name.empty() || name.size() > QAR_MAX_NAME) {
        ShowMessage(kAddFileFailed, directoryPath.c_str(), name.c_str());
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    if (!qar::IsStorableName(name)) {
        ShowMessage(kAddFileFailed, directoryPath.c_str(), name.c_str());
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    auto existing = parent->files.find(name);
    bool replaceCommitted = false;
    if (existing != parent->files.end()) {
        if (failIfExists) {
            SetError(QAR_ERROR_EXISTS);
            return nullptr;
        }
        // A file no commit has seen goes at once, so its blocks can serve the
        // new one. A committed one stays until the new blocks are found: a
        // commit made while growing then still holds the old file.
        if (m_freshLocations.count(existing->second->location)) {
            if (!DeleteFileRecord(name, parent)) return nullptr;
        } else {
            replaceCommitted = true;
        }
    }
    uint32_t blocks = qar::BlocksFor(size, m_header.blockSize);
    uint32_t start = 0;
    if (!AllocateRun(blocks, start)) return nullptr;
    if (replaceCommitted && parent->files.count(name) && !DeleteFileRecord(name, parent)) return nullptr;
    if (!IsWritable()) {  // a commit during growth failed
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    // Data reaching past copy 2's free-run table: copy 2 stops counting.
    uint64_t end = m_header.headerAreaSize + uint64_t{size} + uint64_t{m_header.blockSize} * start;
    if (end >= m_previous.freeTableOffset && m_previous.dirtyMark == 0 && !InvalidatePrevious()) return nullptr;
    if (!IsWritable()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    RemoveRange(m_freeRuns, start, blocks);

    OwnedRecord* record = NewRecord();
    FileKey key;
    if (directoryKey) {
        key = FinishNameKey(AdvanceNameKey(*directoryKey, name.data(), name.size()));
    } else {
        std::string full = directoryPath.empty() ? name : directoryPath + "\\" + name;
        key = ComputeNameKey(full.c_str());
    }
    record->location = QarLocation{start, size, key};
    SetName(record->info, name);
    record->info.flags = QAR_FILE | m_defaultEntryFlags;
    record->info.unpackedSize = 0;
    record->link = QarLink{&record->location, &record->info, parent};
    parent->files[name] = &record->link;
    m_nameIndex.Insert(record->location.nameKey, &record->link);
    if (m_openFlags & QAR_OPEN_KEY_INDEX) m_locationIndex.Insert(record->location.nameKey, &record->location);
    m_freshLocations.insert(&record->location);
    parent->link->location->storedSize += 1;
    m_header.fileCount += 1;
    m_modified = true;
    OpenEntry(&record->location, 0);
    return &record->link;
}

QarLink* CQar::AddFileEntry(const char* path, uint32_t size, bool failIfExists) {
    if (!CanEdit()) return nullptr;
    if (!path) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    std::string p = qar::Backslashed(path);
    auto [directoryPath, name] = SplitLast(p);
    if (name.empty()) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    // A name the record cannot take makes no directories for it either.
    if (!qar::IsStorableName(name)) {
        SetError(name.size() > QAR_MAX_NAME ? QAR_ERROR_ARGUMENT : QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    QarDirectory* directory = WalkDirectory(directoryPath);
    if (!directory) {
        directory = AddDirectory(directoryPath.c_str());
        if (!directory) return nullptr;
    }
    QarLink* link = AddFileRecord(directoryPath, name, size, directory, failIfExists);
    if (!link) return nullptr;
    CloseEntry(0);
    OpenEntry(link->location, 0);
    m_modified = true;
    return link;
}

void CQar::IndexRemove(QarLink* link) {
    m_nameIndex.Erase(link->location->nameKey, link);
    m_locationIndex.Erase(link->location->nameKey, link->location);
    for (Channel& c : m_channels)
        if (c.entry == link->location) c = Channel{};
}

bool CQar::DeleteFileRecord(const std::string& name, QarDirectory* parent) {
    auto it = parent->files.find(name);
    if (it == parent->files.end()) {
        SetError(QAR_ERROR_NOT_FOUND);
        return false;
    }
    QarLink* link = it->second;
    if (m_header.fileCount) m_header.fileCount -= 1;
    ReleaseBlocks(link->location);
    IndexRemove(link);
    parent->files.erase(it);
    if (parent->link->location->storedSize) parent->link->location->storedSize -= 1;
    m_modified = true;
    return true;
}

bool CQar::DeleteFileEntry(const char* path) {
    if (!CanEdit()) return false;
    if (!path) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    std::string p = qar::Backslashed(path);
    auto [directoryPath, name] = SplitLast(p);
    if (name.empty()) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    QarDirectory* directory = WalkDirectory(directoryPath);
    if (!directory) return false;
    return DeleteFileRecord(name, directory);
}

QarLink* CQar::AddFileFromMemory(const char* path, const void* data, uint32_t size, bool failIfExists,
                                 bool compress, bool unpack) {
    if (!CanEdit()) return nullptr;
    if (!data || !path) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> stored;
    const uint8_t* source = bytes;
    uint64_t storedSize = size;
    if (compress) {
        if (!qar::CompressChunks(bytes, size, stored)) {
            SetError(QAR_ERROR_ARGUMENT);
            return nullptr;
        }
        source = stored.data();
        storedSize = stored.size();
    } else if (unpack) {
        // Chunk form from outside: every length is checked before use, and a
        // bad chunk adds nothing.
        uint64_t total = 0;
        if (!qar::WalkChunks(bytes, size, total, &stored)) {
            SetError(QAR_ERROR_ARGUMENT);
            return nullptr;
        }
        source = stored.data();
        storedSize = total;
    }
    if (storedSize > 0xFFFFFFFFull) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    QarLink* link = AddFileEntry(path, static_cast<uint32_t>(storedSize), failIfExists);
    if (!link) return nullptr;
    if (compress) {
        link->info->flags |= QAR_COMPRESSED;
        link->info->unpackedSize = size;
    }
    uint64_t written = 0;
    while (written < storedSize) {
        uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(storedSize - written, 0x40000000u));
        int n = WriteEntry(source + written, piece, 0);
        if (n <= 0) break;
        written += static_cast<uint64_t>(n);
    }
    if (written < storedSize) {
        // The data did not reach the file: the record goes again.
        int code = m_lastError;
        DeleteFileRecord(link->info->name, link->parent);
        SetError(code);
        return nullptr;
    }
    m_modified = true;
    return link;
}

bool CQar::WriteFile(const char* path, const void* data, uint32_t size, bool compress, bool unpack) {
    if (!CanEdit()) return false;
    return AddFileFromMemory(path, data, size, false, compress, unpack) != nullptr;
}

// ---------------------------------------------------------------- commit

void CQar::CountTree(QarDirectory* directory, uint32_t& directories, uint32_t& files) {
    directories = 0;
    files = 0;
    if (!directory) return;
    std::vector<QarDirectory*> queue{directory};
    for (size_t i = 0; i < queue.size(); ++i) {
        ++directories;
        files += static_cast<uint32_t>(queue[i]->files.size());
        for (auto& [name, sub] : queue[i]->directories) queue.push_back(sub);
    }
}

void CQar::Prune(QarDirectory* directory) {
    std::vector<QarDirectory*> order{directory};
    for (size_t i = 0; i < order.size(); ++i)
        for (auto& [name, sub] : order[i]->directories) order.push_back(sub);
    for (auto d = order.rbegin(); d != order.rend(); ++d) {
        QarDirectory* dir = *d;
        for (auto it = dir->files.begin(); it != dir->files.end();) {
            if (it->second->location->storedSize == 0) {
                // The dropped file's block returns to the free runs.
                ReleaseBlocks(it->second->location);
                IndexRemove(it->second);
                it = dir->files.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = dir->directories.begin(); it != dir->directories.end();) {
            if (it->second->directories.empty() && it->second->files.empty())
                it = dir->directories.erase(it);
            else
                ++it;
        }
    }
}

bool CQar::WriteRecordTable() {
    if (m_pruneEmpty) Prune(m_root);
    const uint64_t n = uint64_t{m_header.directoryCount} + m_header.fileCount;
    std::vector<uint8_t> locations(n * qar::kLocationSize, 0);
    std::vector<uint8_t> infos(n * qar::kInfoSize, 0);
    auto childCount = [](QarDirectory* d) {
        return static_cast<uint32_t>(d->directories.size() + d->files.size());
    };
    auto put = [&](uint64_t index, const QarLocation& location, const QarInfo& info) {
        qar::EncodeLocation(location, &locations[index * qar::kLocationSize]);
        qar::EncodeInfo(info, &infos[index * qar::kInfoSize]);
    };
    QarLocation* rootLocation = m_root->link->location;
    *rootLocation = QarLocation{1, childCount(m_root), 0};
    put(0, *rootLocation, *m_root->link->info);
    uint64_t next = uint64_t{childCount(m_root)} + 1;
    std::deque<QarDirectory*> queue{m_root};
    while (!queue.empty()) {
        QarDirectory* directory = queue.front();
        queue.pop_front();
        uint64_t number = directory->link->location->startBlock;
        for (auto& [name, sub] : directory->directories) {
            QarLocation* location = sub->link->location;
            *location = QarLocation{static_cast<uint32_t>(next), childCount(sub), 0};
            if (number >= n) return false;
            put(number++, *location, *sub->link->info);
            queue.push_back(sub);
            next += childCount(sub);
        }
        for (auto& [name, link] : directory->files) {
            if (number >= n) return false;
            put(number++, *link->location, *link->info);
        }
    }
    if (next > n) return false;
    const int fd = m_handles[0];
    const uint64_t at = m_base + m_header.recordTableOffset;
    if (m_cacheIndex) {
        return qar::WriteAt(fd, locations.data(), locations.size(), at) &&
               qar::WriteAt(fd, infos.data(), infos.size(), at + n * qar::kLocationSize);
    }
    // Record by record: only the numbered records are written.
    for (uint64_t i = 0; i < next; ++i) {
        if (!qar::WriteAt(fd, &locations[i * qar::kLocationSize], qar::kLocationSize, at + i * qar::kLocationSize) ||
            !qar::WriteAt(fd, &infos[i * qar::kInfoSize], qar::kInfoSize,
                          at + n * qar::kLocationSize + i * qar::kInfoSize))
            return false;
    }
    return true;
}

bool CQar::Commit() {
    if (!m_modified) return false;
    m_modified = false;
    if (!IsWritable() || !m_root) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    m_busy = true;
    CloseEntry(0);
    bool ok = CommitBody();
    m_busy = false;
    if (!ok) {
        // The package stays readable; writing ends here.
        m_modified = false;
        m_openFlags &= ~QAR_OPEN_WRITE;
        return false;
    }
    return true;
}

bool CQar::CommitBody() {
    const int fd = m_handles[0];
    uint32_t directories = 0, files = 0;
    CountTree(m_root, directories, files);
    if (directories > m_header.directoryCount) m_header.directoryCount = directories;
    if (files > m_header.fileCount) m_header.fileCount = files;

    // 1. Copy 2 becomes the last committed state, whose tables and blocks
    // nothing has touched since: from here until the new copy 1 is written a
    // crash falls back to exactly that state.
    bool rewroteCopy2 = false;
    if (!m_snapshot.dirtyMark) {
        m_previous = m_snapshot;
        m_previous.dirtyMark = 0;
        rewroteCopy2 = true;
    } else {
        uint8_t one = 1;
        if (!qar::WriteAt(fd, &one, 1, m_base + qar::kDirtyOffset2)) return false;
        m_previous.dirtyMark = 1;
    }
    {
        uint8_t bytes[qar::kHeaderSize];
        qar::EncodeHeader(m_previous, bytes);
        if (!qar::WriteAt(fd, bytes, sizeof bytes, m_base + qar::kHeaderSize)) return false;
    }

    // 2. The new tables: past the data area and clear of copy 2's tables,
    // right after the data area when they fit before those, else after them.
    std::vector<QarFreeRun> runs = DiskFreeRuns();
    m_header.freeRunCount = static_cast<uint32_t>(runs.size());
    const uint64_t dataEnd = uint64_t{m_header.headerAreaSize} + m_header.dataAreaSize;
    const uint64_t tableBytes = qar::TableBytes(m_header);
    m_header.freeTableOffset = dataEnd;
    uint64_t keepEnd = 0;  // the file must reach this far for copy 2
    if (!m_previous.dirtyMark) {
        uint64_t begin = m_previous.freeTableOffset, end = qar::TableEnd(m_previous);
        keepEnd = end;
        if (dataEnd < end && dataEnd + tableBytes > begin) m_header.freeTableOffset = end;
    }
    m_header.recordTableOffset = m_header.freeTableOffset + uint64_t{m_header.freeRunCount} * qar::kFreeRunSize;
    const uint64_t end = m_base + std::max(qar::TableEnd(m_header), keepEnd);
    if (!EnsureFileSize(end)) return false;

    // 3. Data and copy 2 on disk before copy 1 is marked; the mark before the
    // tables; the tables before the clean header; the header itself.
    if (!qar::SyncFile(fd)) return false;
    uint8_t one = 1;
    m_copy1Valid = false;
    if (!qar::WriteAt(fd, &one, 1, m_base + qar::kDirtyOffset1)) return false;
    m_header.dirtyMark = 1;
    if (!qar::SyncFile(fd)) return false;
    if (!runs.empty()) {
        std::vector<uint8_t> bytes(runs.size() * qar::kFreeRunSize);
        for (size_t i = 0; i < runs.size(); ++i) qar::EncodeFreeRun(runs[i], &bytes[i * qar::kFreeRunSize]);
        if (!qar::WriteAt(fd, bytes.data(), bytes.size(), m_base + m_header.freeTableOffset)) return false;
    }
    if (!WriteRecordTable()) return false;
    if (!qar::SyncFile(fd)) return false;
    m_header.dirtyMark = 0;
    uint8_t bytes[qar::kHeaderSize];
    qar::EncodeHeader(m_header, bytes);
    if (!qar::WriteAt(fd, bytes, sizeof bytes, m_base)) return false;
    if (!qar::SyncFile(fd)) return false;
    m_copy1Valid = true;

    // Blocks the new state no longer uses: those the previous state used wait
    // while copy 2 holds it; older ones are free.
    MoveRuns(m_heldRuns, m_freeRuns);
    if (rewroteCopy2)
        MoveRuns(m_pendingRuns, m_heldRuns);
    else
        MoveRuns(m_pendingRuns, m_freeRuns);
    m_freshLocations.clear();
    m_snapshot = m_header;
    // A package of its own file ends with the last tables a header uses; a
    // tail beyond them can go now.
    if (m_base == 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > end) qar::ResizeFile(fd, end);
    }
    return true;
}

// ---------------------------------------------------------------- creation

bool CQar::Create(const char* path, uint64_t dataAreaSize, bool failIfExists) {
    if (!path || !*path || dataAreaSize == 0) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    if (failIfExists && platform::FileExists(path)) {
        SetError(QAR_ERROR_EXISTS);
        return false;
    }
    Close();
    RecordPath(path);
    if (!m_openFolder.empty()) CreateDirectoryTree(m_openFolder.c_str());

    // A writer holding the existing file keeps it: take its lock first. The
    // old file itself is only replaced by the rename of a complete package.
    int existing = -1;
    if (platform::FileExists(m_path.c_str())) {
        existing = platform::OpenFileDescriptor(m_path.c_str(), O_RDWR);
        if (existing < 0 || !qar::LockForWriting(existing)) {
            if (existing >= 0) close(existing);
            SetError(QAR_ERROR_CREATE);
            return false;
        }
    }
    std::string temporary = m_path + ".~" + std::to_string(getpid()) + "." + std::to_string(g_createCounter++);
    m_handles[0] = platform::OpenFileDescriptor(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (m_handles[0] < 0 || !qar::LockForWriting(m_handles[0])) {
        if (m_handles[0] >= 0) DeleteFileA(temporary.c_str());
        ReleaseAll();
        if (existing >= 0) close(existing);
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    auto fail = [&](int code) {
        m_modified = false;
        ReleaseAll();
        DeleteFileA(temporary.c_str());
        if (existing >= 0) close(existing);
        SetError(code);
        return false;
    };

    m_base = 0;
    m_rawPosition = 0;
    m_header = qar::FreshHeader();
    uint64_t size = (dataAreaSize + m_header.blockSize - 1) / m_header.blockSize * m_header.blockSize;
    if (size > kDataAreaLimit) return fail(QAR_ERROR_CREATE);
    m_header.dataAreaSize = size;
    m_header.blockCount = static_cast<uint32_t>(size / m_header.blockSize);
    m_header.freeTableOffset = m_header.headerAreaSize + size;
    m_header.freeRunCount = 1;
    m_header.recordTableOffset = m_header.freeTableOffset + qar::kFreeRunSize;
    m_header.directoryCount = 1;
    m_header.fileCount = 0;
    if (!qar::ResizeFile(m_handles[0], qar::TableEnd(m_header))) return fail(QAR_ERROR_CREATE);
    m_handles[1] = platform::OpenFileDescriptor(temporary.c_str(), O_RDONLY);
    m_handles[2] = platform::OpenFileDescriptor(temporary.c_str(), O_RDONLY);
    if (m_handles[1] < 0 || m_handles[2] < 0) return fail(QAR_ERROR_HANDLE);
    m_openFlags = QAR_OPEN_WRITE | QAR_OPEN_TREE;

    m_root = NewDirectoryNode();
    OwnedRecord* root = NewRecord();
    SetName(root->info, "Root");
    root->info.flags = QAR_DIRECTORY;
    root->link = QarLink{&root->location, &root->info, nullptr};
    m_root->link = &root->link;
    m_freeRuns = {QarFreeRun{0, m_header.blockCount}};
    m_previous = m_header;  // still marked dirty
    m_snapshot = qar::FreshHeader();
    m_copy1Valid = false;
    m_modified = true;
    if (!Commit()) return fail(QAR_ERROR_FIRST_COMMIT);
    if (!qar::RenameFile(temporary.c_str(), m_path.c_str())) return fail(QAR_ERROR_FIRST_COMMIT);
    if (existing >= 0) close(existing);
    return true;
}
