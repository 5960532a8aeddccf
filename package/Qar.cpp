// CQar: opening with header recovery, the tree and key indexes, entry
// channels, tree edits, block allocation and growth, and the commit.
//
// Opening validates everything the loader relies on, so a damaged or hostile
// package is refused with code 8 instead of being read or written outside
// its arrays: header fields (block size, header area, data area, table
// positions inside the file), the record tree (children inside the table,
// every record visited once, record 0 never a child, no more directories
// than counted) and, for writing, the free runs and file block ranges.
#include "package/Qar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "core/ByteOrder.h"
#include "package/NameKey.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "package/QarPath.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"

namespace {

// Returns the file's size from fstat. A failed fstat gives 0, and CheckHeader then refuses the
// package, because the free table must start past the header area and still lie inside the file.
uint64_t FileSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Tables up to this size are loaded whatever the file system says about them.
constexpr uint64_t kUncheckedTableBytes = 64ull << 20;

// False when a table of more than kUncheckedTableBytes at offset holds a hole
// of the file (bytes never written). File systems that do not report holes
// pass.
bool StoredInFile(int fd, uint64_t offset, uint64_t bytes) {
    // Tables of 64 MiB or less, and offsets that off_t cannot hold, skip the check. SEEK_HOLE
    // gives the start of the first hole at or after offset, so the table passes when that hole
    // begins at or past its end. A failing lseek also lets the table pass.
    if (bytes <= kUncheckedTableBytes || offset > static_cast<uint64_t>(INT64_MAX)) return true;
    off_t hole = lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
    if (hole < 0) return true;
    return static_cast<uint64_t>(hole) >= offset + bytes;
}

// A lookup's path with '/' read as '\'; one of ordinary length is turned in
// a buffer on the stack, so the lookup allocates nothing.
class LookupPath {
public:
    // Paths of 0 to 255 bytes are converted into m_local and allocate nothing; longer ones go
    // through qar::Backslashed into m_heap. The view points into this object's own storage, so it
    // is valid only while this object lives.
    explicit LookupPath(const char* path) {
        const size_t length = std::strlen(path);
        if (length < sizeof m_local) {
            std::replace_copy(path, path + length, m_local, '/', '\\');
            m_view = std::string_view(m_local, length);
        } else {
            m_heap = qar::Backslashed(path);
            m_view = m_heap;
        }
    }
    std::string_view View() const { return m_view; }

private:
    // No terminator is written here, because the text is only ever read through m_view with its
    // length.
    char m_local[256];
    std::string m_heap;
    std::string_view m_view;
};

}  // namespace

// All three header images start from the fresh header, so a closed object still holds a consistent
// image.
CQar::CQar() { m_header = m_previous = m_snapshot = qar::FreshHeader(); }

// Destruction goes through Close, so an open package is committed before its handles are closed.
CQar::~CQar() { Close(); }

// ---------------------------------------------------------------- basics

void CQar::RecordPath(const char* path) {
    // Files are opened with the path as given (the platform layer takes
    // either separator); folder and file name are reported with '\'.
    m_path = path ? path : "";
    // The separator position found in the converted text also indexes the path as given, since
    // only separators differ. For "data/a.qar", m_folder is "data", m_fileName is "a.qar" and
    // m_openFolder is "data" with the caller's separator. A path without a separator leaves both
    // folders empty.
    std::string normal = qar::Backslashed(path);
    size_t at = qar::LastSeparator(normal);
    if (at == std::string::npos) {
        m_folder.clear();
        m_fileName = normal;
        m_openFolder.clear();
    } else {
        m_folder = normal.substr(0, at);
        m_fileName = normal.substr(at + 1);
        m_openFolder = m_path.substr(0, at);
    }
}

// Does nothing unless SetShowMessages enabled it. Each null argument is passed as an empty string,
// and snprintf cuts the text at 511 characters.
void CQar::ShowMessage(const char* format, const char* a, const char* b) {
    if (!m_showMessages) return;
    char text[512];
    std::snprintf(text, sizeof text, format, a ? a : "", b ? b : "");
    MessageBoxA(nullptr, text, "\xCC\xE1\xCA\xBE", MB_OK | MB_ICONERROR);
}

// Returns the object to its closed state without committing. The handles are closed and set to -1,
// which is what IsOpen tests. Trees, indexes, record arrays and every run list are emptied, and
// the per-package settings are reset. The grow size, cache-index mode, auto commit and message
// settings are kept.
void CQar::ReleaseAll() {
    m_root = nullptr;
    m_directoryArray.reset();
    m_ownedDirectories.clear();
    m_ownedRecords.clear();
    m_locationArray.reset();
    m_infoArray.reset();
    m_linkArray.reset();
    m_arrayCount = 0;
    m_locationIndex.Clear();
    m_nameIndex.Clear();
    m_filePaths.Clear();
    m_directoryPaths.Clear();
    m_pathIndexBuilt = false;
    m_freeRuns.clear();
    m_pendingRuns.clear();
    m_heldRuns.clear();
    m_freshLocations.clear();
    // Channels point into the records freed above, so each one is emptied.
    for (Channel& c : m_channels) c = Channel{};
    m_pruneEmpty = false;
    m_defaultEntryFlags = 0;
    m_keepCompressed = false;
    m_header = m_previous = m_snapshot = qar::FreshHeader();
    for (int& fd : m_handles) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    m_base = 0;
    m_rawPosition = 0;
    m_modified = false;
    m_copy1Valid = false;
}

// Refused while an operation is under way. Otherwise an open package is committed, and then
// everything is released whatever Commit returned.
void CQar::Close() {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return;
    }
    if (IsOpen()) Commit();
    ReleaseAll();
}

// The pointer is to the live member, so later edits and commits show through it.
const QarHeader* CQar::GetHeader() {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    return &m_header;
}

// Zero is refused and the setting stays as it was.
bool CQar::SetGrowSize(uint32_t bytes) {
    if (bytes == 0) return false;
    m_growSize = bytes;
    return true;
}

// The writability check comes first, so a read-only package reports QAR_ERROR_NOT_OPEN even while
// busy.
bool CQar::CanEdit() {
    if (!IsWritable()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    return true;
}

// Changes only the in-memory header. m_modified makes the next commit write it.
bool CQar::SetPackageTag(uint32_t tag) {
    if (!CanEdit()) return false;
    m_header.packageTag = tag;
    m_modified = true;
    return true;
}

// 0xFFFFFFFF marks a closed package, and a stored tag can have that same value. GetLastError tells
// the two cases apart.
uint32_t CQar::GetPackageTag() {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return 0xFFFFFFFFu;
    }
    return m_header.packageTag;
}

uint64_t CQar::GetDataAreaSize() {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return 0;
    }
    return m_header.dataAreaSize;
}

FileKey CQar::GetNameKey(const char* path) { return ComputeNameKey(path); }

// The sum is taken in 64 bits, so a start block near 2^32 cannot wrap below the block count.
bool CQar::InDataArea(const QarLocation& location) const {
    return uint64_t{location.startBlock} + qar::BlocksFor(location.storedSize, m_header.blockSize) <=
           m_header.blockCount;
}

// The absolute offset is base, then header area, then block times block size, computed in 64 bits.
// With base 0, a header area of 4096 and blocks of 512, block 3 starts at 4096 + 1536 = 5632.
uint64_t CQar::BlockOffset(uint32_t block) const {
    return m_base + m_header.headerAreaSize + static_cast<uint64_t>(m_header.blockSize) * block;
}

// ---------------------------------------------------------------- opening

bool CQar::Open(const char* path, uint64_t base, uint32_t flags) {
    // Bad arguments are refused before anything open is closed.
    if (!path || !*path || flags == 0) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    // Any package already open is committed and released, so one object holds one package at a
    // time.
    Close();
    RecordPath(path);
    // A writer gets handle 0 read-write and locked. If the lock fails, the handle is closed, so
    // the open fails with QAR_ERROR_HANDLE. Writing always builds the tree, since edits work on
    // it.
    if (flags & QAR_OPEN_WRITE) {
        m_handles[0] = platform::OpenFileDescriptor(m_path.c_str(), O_RDWR);
        // Writers exclude each other (in this process too): an open file
        // description lock over the whole file.
        if (m_handles[0] >= 0 && !qar::LockForWriting(m_handles[0])) {
            close(m_handles[0]);
            m_handles[0] = -1;
        }
        flags |= QAR_OPEN_TREE;
    } else {
        m_handles[0] = platform::OpenFileDescriptor(m_path.c_str(), O_RDONLY);
        // A read-only open with QAR_OPEN_READ also builds the key index.
        if (flags & QAR_OPEN_READ) flags |= QAR_OPEN_KEY_INDEX;
    }
    // Handles 1 and 2 are separate read-only descriptors, so channels 1 and 2 read through their
    // own descriptors and do not share handle 0.
    if (m_handles[0] >= 0) {
        m_handles[1] = platform::OpenFileDescriptor(m_path.c_str(), O_RDONLY);
        m_handles[2] = platform::OpenFileDescriptor(m_path.c_str(), O_RDONLY);
    }
    if (m_handles[0] < 0 || m_handles[1] < 0 || m_handles[2] < 0) {
        ReleaseAll();
        SetError(QAR_ERROR_HANDLE);
        return false;
    }
    m_base = base;
    m_rawPosition = base;
    uint64_t fileSize = FileSize(m_handles[0]);
    // ReadHeaders chooses the header copy and CheckHeader bounds it against the file size. Either
    // failure leaves a closed object with QAR_ERROR_NOT_PACKAGE.
    if (!ReadHeaders() || !CheckHeader(fileSize)) {
        ReleaseAll();
        SetError(QAR_ERROR_NOT_PACKAGE);
        return false;
    }
    // This is set before loading, because LoadRecords reads HasTree and the index flags from it.
    m_openFlags = flags;
    bool loaded = false;
    try {
        // For writers the free runs are loaded first, then the records, and then CheckFreeRuns,
        // which needs both the tree and the runs. Readers load no runs at all.
        loaded = (!(flags & QAR_OPEN_WRITE) || LoadFreeRuns()) && LoadRecords() &&
                 (!(flags & QAR_OPEN_WRITE) || CheckFreeRuns());
    } catch (const std::bad_alloc&) {
        loaded = false;  // tables larger than the memory there is: not loadable
    }
    if (!loaded) {
        ReleaseAll();
        SetError(QAR_ERROR_NOT_PACKAGE);
        return false;
    }
    return true;
}

bool CQar::ReadHeaders() {
    uint8_t bytes[qar::kHeaderSize];
    QarHeader absent = qar::FreshHeader();
    absent.magic = 0;
    absent.dirtyMark = 1;
    m_header = absent;
    m_previous = absent;
    // A short read leaves the "absent" image, with magic 0 and the dirty mark set. A missing copy
    // therefore counts as dirty.
    if (qar::ReadAt(m_handles[0], bytes, sizeof bytes, m_base) == static_cast<int64_t>(sizeof bytes))
        m_header = qar::DecodeHeader(bytes);
    if (qar::ReadAt(m_handles[0], bytes, sizeof bytes, m_base + qar::kHeaderSize) == static_cast<int64_t>(sizeof bytes))
        m_previous = qar::DecodeHeader(bytes);
    // Both copies marked: nothing on disk is known to be whole.
    if (m_header.dirtyMark && m_previous.dirtyMark) return false;
    // LoadFreeRuns uses this, together with copy 2's mark, to decide whether the stored runs are
    // free now or held.
    m_copy1Valid = m_header.dirtyMark == 0;
    // When copy 1 is dirty and copy 2 is clean, copy 2 becomes the current header.
    if (m_header.dirtyMark) {
        m_header = m_previous;
        m_modified = true;  // a writer's next commit rewrites copy 1
    }
    m_snapshot = m_header;
    // The magic is checked only on the copy that was chosen.
    return m_header.magic == QAR_MAGIC;
}

bool CQar::CheckHeader(uint64_t fileSize) {
    const QarHeader& h = m_header;
    // The layout is header area, data area, free table, record table. Each start is checked
    // against the previous part's end and against the size after base. For example, a header area
    // of 4096 and a data area of 1 MiB put the free table at 1052672 or later.
    if (m_base > fileSize) return false;
    uint64_t size = fileSize - m_base;
    // The header area must hold both header copies.
    if (h.blockSize < 1 || h.headerAreaSize < 2 * qar::kHeaderSize) return false;
    if (h.directoryCount == 0) return false;
    // The product is 64-bit and must equal dataAreaSize exactly.
    if (static_cast<uint64_t>(h.blockCount) * h.blockSize != h.dataAreaSize) return false;
    uint64_t dataEnd = h.headerAreaSize + h.dataAreaSize;
    if (h.freeTableOffset < dataEnd || h.freeTableOffset > size) return false;
    uint64_t freeBytes = static_cast<uint64_t>(h.freeRunCount) * qar::kFreeRunSize;
    // The subtraction cannot wrap, because the line above kept freeTableOffset within size.
    if (freeBytes > size - h.freeTableOffset) return false;
    if (h.recordTableOffset < h.freeTableOffset + freeBytes || h.recordTableOffset > size) return false;
    uint64_t records = static_cast<uint64_t>(h.directoryCount) + h.fileCount;
    // Comparing by division avoids overflowing records times kRecordSize.
    if (records > (size - h.recordTableOffset) / qar::kRecordSize) return false;
    // Every file holds at least one block of its own.
    if (h.fileCount > h.blockCount) return false;
    // What is loaded must really be in the file: a large table that is a hole
    // (a sparse file whose header claims billions of records) was never
    // written by a commit, and is refused before anything is allocated for it.
    if (!StoredInFile(m_handles[0], m_base + h.recordTableOffset, records * qar::kRecordSize)) return false;
    if (!StoredInFile(m_handles[0], m_base + h.freeTableOffset, freeBytes)) return false;
    return true;
}

bool CQar::LoadFreeRuns() {
    // Read in pieces and checked as they come: sorted, never touching, inside
    // the data area. Nothing is allocated for runs that are not there.
    const uint32_t count = m_header.freeRunCount;
    // The table is read at most 8192 runs at a time into one reused buffer. A count that claims
    // more runs than the file holds therefore allocates no more than one piece before a short read
    // fails.
    constexpr uint32_t kPiece = 8192;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(count, kPiece)) * qar::kFreeRunSize);
    std::vector<QarFreeRun> runs;
    uint64_t previousEnd = 0;
    for (uint32_t done = 0; done < count;) {
        uint32_t piece = std::min(count - done, kPiece);
        size_t size = static_cast<size_t>(piece) * qar::kFreeRunSize;
        if (qar::ReadAt(m_handles[0], bytes.data(), size,
                        m_base + m_header.freeTableOffset + uint64_t{done} * qar::kFreeRunSize) !=
            static_cast<int64_t>(size))
            return false;
        for (uint32_t i = 0; i < piece; ++i) {
            QarFreeRun run = qar::DecodeFreeRun(&bytes[i * qar::kFreeRunSize]);
            uint64_t end = static_cast<uint64_t>(run.startBlock) + run.blockCount;
            // Zero-length runs, and runs ending past blockCount, are refused.
            if (run.blockCount == 0 || end > m_header.blockCount) return false;
            // "<=" also refuses runs that touch. A run [10,15) followed by one starting at 15
            // fails, so neighbouring runs must already be merged.
            if (done + i > 0 && run.startBlock <= previousEnd) return false;
            previousEnd = end;
            runs.push_back(run);
        }
        done += piece;
    }
    // While header copy 2 is valid its state may still use blocks that copy 1
    // lists as free: they wait until copy 2 is rewritten or marked dirty.
    if (m_copy1Valid && m_previous.dirtyMark == 0)
        m_heldRuns = std::move(runs);
    else
        m_freeRuns = std::move(runs);
    return true;
}

bool CQar::CheckFreeRuns() {
    // Every file's blocks inside the data area, and no free run over a file.
    std::vector<std::pair<uint64_t, uint64_t>> files;  // [start, end)
    // This is a breadth-first scan over a vector indexed by q. push_back may reallocate the vector
    // while a map is being iterated, but each map is reached through a directory pointer, not
    // through the vector.
    std::vector<QarDirectory*> queue{m_root};
    for (size_t q = 0; q < queue.size(); ++q) {
        for (auto& [name, sub] : queue[q]->directories) queue.push_back(sub);
        for (auto& [name, link] : queue[q]->files) {
            uint64_t start = link->location->startBlock;
            uint64_t end = start + qar::BlocksFor(link->location->storedSize, m_header.blockSize);
            if (end > m_header.blockCount) return false;
            files.emplace_back(start, end);
        }
    }
    // The file ranges are sorted by start. maxEnd[i] is the greatest end among the first i+1
    // ranges, so one prefix lookup tells whether any file starting earlier reaches a given block.
    std::sort(files.begin(), files.end());
    std::vector<uint64_t> maxEnd(files.size());
    for (size_t i = 0; i < files.size(); ++i) maxEnd[i] = std::max(files[i].second, i ? maxEnd[i - 1] : 0);
    auto overlaps = [&](const std::vector<QarFreeRun>& runs) {
        for (const QarFreeRun& run : runs) {
            uint64_t s = run.startBlock, e = s + run.blockCount;
            // The lower bound on (e, 0) counts the files that start before the run's end, and the
            // run overlaps one of them when their greatest end passes the run's start. For
            // example, run [20,30) against files [5,12), [18,22) and [40,41) gives n = 2 and
            // maxEnd 22 > 20, so it overlaps.
            auto it = std::lower_bound(files.begin(), files.end(), std::make_pair(e, uint64_t{0}));
            size_t n = static_cast<size_t>(it - files.begin());
            if (n > 0 && maxEnd[n - 1] > s) return true;
        }
        return false;
    };
    return !overlaps(m_freeRuns) && !overlaps(m_heldRuns);
}

CQar::OwnedRecord* CQar::NewRecord() {
    // Each record is held by a unique_ptr, so the returned pointer stays valid as the vector
    // grows, until ReleaseAll.
    m_ownedRecords.push_back(std::make_unique<OwnedRecord>());
    return m_ownedRecords.back().get();
}

QarDirectory* CQar::NewDirectoryNode() {
    m_ownedDirectories.push_back(std::make_unique<QarDirectory>());
    return m_ownedDirectories.back().get();
}

bool CQar::LoadRecords() {
    const uint32_t dirCount = m_header.directoryCount;
    const uint64_t n64 = static_cast<uint64_t>(dirCount) + m_header.fileCount;
    // The record count must fit 32 bits, since record indexes are uint32_t.
    if (dirCount == 0 || n64 > 0xFFFFFFFFull) return false;
    const uint32_t n = static_cast<uint32_t>(n64);
    const uint64_t locationsAt = m_base + m_header.recordTableOffset;
    // The table holds all n locations first and then all n infos. With n = 3, the infos start 3 ×
    // kLocationSize after the locations.
    const uint64_t infosAt = locationsAt + n64 * qar::kLocationSize;
    const bool tree = HasTree();
    const bool keyIndex = (m_openFlags & QAR_OPEN_KEY_INDEX) != 0;
    const bool nameKeys = (m_openFlags & QAR_OPEN_NAME_KEYS) != 0;
    // When neither a tree nor a key index is wanted, no records are loaded.
    if (!tree && !keyIndex) return true;

    // Record access: bulk arrays in cache-index mode, one object per record
    // read with its own seek otherwise.
    std::vector<OwnedRecord*> single;
    // In cache-index mode, the whole location table comes in one read. Infos and links are built
    // only for a tree.
    if (m_cacheIndex) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n) * qar::kLocationSize);
        if (qar::ReadAt(m_handles[0], bytes.data(), bytes.size(), locationsAt) != static_cast<int64_t>(bytes.size()))
            return false;
        m_locationArray.reset(new QarLocation[n]);
        m_arrayCount = n;
        for (uint32_t i = 0; i < n; ++i) m_locationArray[i] = qar::DecodeLocation(&bytes[i * qar::kLocationSize]);
        if (tree) {
            bytes.resize(static_cast<size_t>(n) * qar::kInfoSize);
            if (qar::ReadAt(m_handles[0], bytes.data(), bytes.size(), infosAt) != static_cast<int64_t>(bytes.size()))
                return false;
            m_infoArray.reset(new QarInfo[n]);
            for (uint32_t i = 0; i < n; ++i) m_infoArray[i] = qar::DecodeInfo(&bytes[i * qar::kInfoSize]);
            m_linkArray.reset(new QarLink[n]);
        }
    } else {
        // Otherwise single holds one record object per index, created lazily by record().
        single.assign(n, nullptr);
    }
    // Yields pointers to record i. In cache mode they point into the arrays. Otherwise the first
    // call for an index does its own reads and later calls reuse that object, so each record is
    // read at most once.
    auto record = [&](uint32_t i, QarLocation*& location, QarInfo*& info, QarLink*& link) -> bool {
        if (m_cacheIndex) {
            location = &m_locationArray[i];
            info = tree ? &m_infoArray[i] : nullptr;
            link = tree ? &m_linkArray[i] : nullptr;
            return true;
        }
        if (!single[i]) {
            OwnedRecord* r = NewRecord();
            uint8_t bytes[qar::kInfoSize];
            if (qar::ReadAt(m_handles[0], bytes, qar::kLocationSize, locationsAt + uint64_t{i} * qar::kLocationSize) !=
                static_cast<int64_t>(qar::kLocationSize))
                return false;
            r->location = qar::DecodeLocation(bytes);
            if (tree) {
                if (qar::ReadAt(m_handles[0], bytes, qar::kInfoSize, infosAt + uint64_t{i} * qar::kInfoSize) !=
                    static_cast<int64_t>(qar::kInfoSize))
                    return false;
                r->info = qar::DecodeInfo(bytes);
            }
            single[i] = r;
        }
        location = &single[i]->location;
        info = &single[i]->info;
        link = &single[i]->link;
        return true;
    };

    QarLocation* location;
    QarInfo* info;
    QarLink* link;
    if (keyIndex) {
        m_locationIndex.Reserve(n);
        // The slots of keys a few records ahead are fetched while this one
        // goes in (the records are in memory in cache-index mode).
        constexpr uint32_t kAhead = 16;
        // Each record with a nonzero key whose blocks lie in the data area goes into the location
        // index, whether it is a directory or a file.
        for (uint32_t i = 0; i < n; ++i) {
            if (m_cacheIndex && i + kAhead < n) m_locationIndex.Prefetch(m_locationArray[i + kAhead].nameKey);
            if (!record(i, location, info, link)) return false;
            // An entry whose blocks reach past the data area cannot be read;
            // the rest of the package still can.
            if (location->nameKey != 0 && InDataArea(*location)) m_locationIndex.Insert(location->nameKey, location);
        }
    }
    if (!tree) return true;

    // In cache mode, directory nodes come from one array of dirCount. directoriesUsed starts at 1
    // because node 0 is the root, and the check below keeps later indexes inside the array.
    if (m_cacheIndex) m_directoryArray.reset(new QarDirectory[dirCount]);
    uint32_t directoriesUsed = 1;
    auto directoryNode = [&](uint32_t index) { return m_cacheIndex ? &m_directoryArray[index] : NewDirectoryNode(); };
    // Record 0 is the root. Its null parent is where GetDirectoryPath stops.
    if (!record(0, location, info, link)) return false;
    m_root = directoryNode(0);
    *link = QarLink{location, info, nullptr};
    m_root->link = link;
    if (nameKeys) m_nameIndex.Reserve(m_header.fileCount);

    // Each record may be a child once. A record listed by two directories, or a loop back to an
    // ancestor, fails below. Record 0 is marked in advance and first == 0 is refused, so it is
    // never a child.
    std::vector<uint8_t> visited(n, 0);
    visited[0] = 1;
    std::deque<QarDirectory*> queue{m_root};
    while (!queue.empty()) {
        QarDirectory* directory = queue.front();
        queue.pop_front();
        // For a directory, startBlock and storedSize give the first child record and the child
        // count. startBlock 5 with storedSize 3 means records 5, 6 and 7, and first + count must
        // not pass n.
        uint64_t first = directory->link->location->startBlock;
        uint64_t count = directory->link->location->storedSize;
        if (count == 0) continue;
        if (first == 0 || first + count > n) return false;
        for (uint64_t j = 0; j < count; ++j) {
            uint32_t w = static_cast<uint32_t>(first + j);
            if (visited[w]) return false;
            visited[w] = 1;
            if (!record(w, location, info, link)) return false;
            // Records flagged as neither directory nor file are marked visited but entered
            // nowhere.
            if (info->flags & QAR_DIRECTORY) {
                if (directoriesUsed >= dirCount) return false;
                QarDirectory* node = directoryNode(directoriesUsed++);
                *link = QarLink{location, info, directory};
                node->link = link;
                // Children are stored in name order, so each one usually
                // goes last: the end hint makes that insert constant time
                // (a later child of the same name still replaces).
                directory->directories.insert_or_assign(directory->directories.end(), info->name, node);
                queue.push_back(node);
            } else if (info->flags & QAR_FILE) {
                // A tree is what gets copied and merged: a file whose blocks
                // reach past the data area makes the package unusable.
                if (!InDataArea(*location)) return false;
                *link = QarLink{location, info, directory};
                // Files get the same end hint as directories.
                directory->files.insert_or_assign(directory->files.end(), info->name, link);
                // The name index maps each file's key to its link.
                if (nameKeys) m_nameIndex.Insert(location->nameKey, link);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- lookup

QarDirectory* CQar::WalkDirectory(std::string_view path) {
    QarDirectory* directory = m_root;
    // An empty path yields the root, and a tree that is not loaded yields null.
    if (!directory || path.empty()) return directory;
    std::string component;
    // Each part is copied into one reused string for the map lookup. An empty part, as between two
    // separators, ends the walk with null.
    qar::ForEachName(path, [&](std::string_view part) {
        component.assign(part);
        auto it = part.empty() ? directory->directories.end() : directory->directories.find(component);
        directory = it == directory->directories.end() ? nullptr : it->second;
        return directory != nullptr;
    });
    return directory;
}

void CQar::BuildPathIndex() {
    m_filePaths.Clear();
    m_directoryPaths.Clear();
    // The root is entered under the empty path.
    m_directoryPaths.Insert("", m_root);
    // Entered is what a walk reaches, under the path it follows (the tree's
    // maps already hold the later of two children with the same name): no
    // name holding a separator ('/' as well as '\\'), which the walk splits
    // at, no empty directory name, and nothing below a directory whose name
    // ends in half a character, which the separator after it would complete.
    std::vector<std::pair<QarDirectory*, std::string>> work{{m_root, std::string()}};
    while (!work.empty()) {
        // Work is taken from the back, so the walk is depth-first. Each directory carries its full
        // path.
        auto [directory, path] = std::move(work.back());
        work.pop_back();
        // Children of the root get no leading separator. Children of "a\b" become "a\b\name".
        const std::string prefix = path.empty() ? path : path + "\\";
        for (const auto& [name, link] : directory->files) {
            if (!qar::HoldsSeparator(name)) m_filePaths.Insert(prefix + name, link);
        }
        for (const auto& [name, child] : directory->directories) {
            if (name.empty() || qar::HoldsSeparator(name)) continue;
            std::string childPath = prefix + name;
            m_directoryPaths.Insert(childPath, child);
            if (!qar::EndsInHalfCharacter(name)) work.emplace_back(child, std::move(childPath));
        }
    }
    m_pathIndexBuilt = true;
}

// Writable opens always use the walk, because their tree can change. The index is built at most
// once. When Complete reports false, it could not hold every path, and the walk answers instead.
bool CQar::PathIndexReady() {
    if (IsWritable()) return false;
    if (!m_pathIndexBuilt) BuildPathIndex();
    return m_filePaths.Complete() && m_directoryPaths.Complete();
}

QarDirectory* CQar::FindDirectory(const char* path) {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    if (!HasTree() || !m_root) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    // A null path gives null without setting an error.
    if (!path) return nullptr;
    const LookupPath lookup(path);
    const std::string_view normal = lookup.View();
    return PathIndexReady() ? m_directoryPaths.Find(normal) : WalkDirectory(normal);
}

QarLink* CQar::FindFile(const char* path) {
    if (!IsOpen() || !path || !HasTree() || !m_root) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    // With name keys, the raw path is hashed once by ComputeNameKey. No separator conversion is
    // done here.
    if (m_openFlags & QAR_OPEN_NAME_KEYS) return m_nameIndex.Find(ComputeNameKey(path));
    const LookupPath lookup(path);
    std::string_view p = lookup.View();
    const size_t at = qar::LastSeparator(p);
    if (PathIndexReady()) {
        // A leading backslash before a plain name walks from the root.
        if (at == 0) p.remove_prefix(1);
        return m_filePaths.Find(p);
    }
    // A path without a separator names a file in the root. "a\b\c.txt" walks "a\b" and then looks
    // up "c.txt". With at == 0, the walk gets an empty path and therefore the root, matching the
    // indexed branch.
    QarDirectory* directory = at == std::string_view::npos ? m_root : WalkDirectory(p.substr(0, at));
    if (!directory) return nullptr;
    std::string name(at == std::string_view::npos ? p : p.substr(at + 1));
    auto it = directory->files.find(name);
    return it == directory->files.end() ? nullptr : it->second;
}

QarLocation* CQar::FindLocation(const char* path) {
    if (!path) return nullptr;
    // Without a tree, or with name keys, the lookup is by key. FindLocationByKey then chooses the
    // name index or the location index from the open flags.
    if (!HasTree() || (m_openFlags & QAR_OPEN_NAME_KEYS)) return FindLocationByKey(ComputeNameKey(path));
    QarLink* link = FindFile(path);
    return link ? link->location : nullptr;
}

const char* CQar::GetDirectoryPath(QarDirectory* directory) {
    m_directoryPath.clear();
    std::vector<const char*> names;
    // This climbs parents up to the root, whose own name is never included. root → "a" → "b" gives
    // "a\b", and the root gives "". The text is overwritten by the next call.
    for (QarDirectory* d = directory; d && d->link && d->link->parent; d = d->link->parent) names.push_back(d->link->info->name);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!m_directoryPath.empty()) m_directoryPath += '\\';
        m_directoryPath += *it;
    }
    return m_directoryPath.c_str();
}

// ---------------------------------------------------------------- channels

bool CQar::OpenEntry(QarLocation* location, int channel) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    // These refusals leave the error code unchanged. On success the channel starts at position 0.
    if (!location || !ValidChannel(channel) || !IsOpen()) return false;
    m_channels[channel].entry = location;
    m_channels[channel].position = 0;
    return true;
}

QarLocation* CQar::OpenFile(const char* path, int channel) {
    if (!path || !IsOpen() || !ValidChannel(channel)) return nullptr;
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    // A failed lookup still sets the channel's entry to null, so the channel ends closed.
    QarLocation* location = FindLocation(path);
    m_channels[channel].entry = location;
    m_channels[channel].position = 0;
    return location;
}

QarLink* CQar::OpenFileLink(const char* path, int channel) {
    if (!path || !IsOpen() || !HasTree() || !ValidChannel(channel)) return nullptr;
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    QarLink* link = FindFile(path);
    m_channels[channel].entry = link ? link->location : nullptr;
    m_channels[channel].position = 0;
    return link;
}

QarLocation* CQar::OpenByKey(FileKey key, int channel) {
    // Only the location index is searched, and it is filled only when the key index was loaded.
    QarLocation* location = m_locationIndex.Find(key);
    if (location) OpenEntry(location, channel);
    return location;
}

QarLink* CQar::OpenLinkByKey(FileKey key, int channel) {
    // The name index is filled only when QAR_OPEN_NAME_KEYS was given with a tree.
    QarLink* link = m_nameIndex.Find(key);
    if (link) OpenEntry(link->location, channel);
    return link;
}

bool CQar::CloseEntry(int channel) {
    // The channel is reset to no entry at position 0. An invalid channel is ignored and the result
    // is still true.
    if (ValidChannel(channel)) m_channels[channel] = Channel{};
    return true;
}

bool CQar::SeekEntry(uint32_t offset, int origin, int channel) {
    if (!ValidChannel(channel) || !m_channels[channel].entry) return false;
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    Channel& c = m_channels[channel];
    uint64_t size = c.entry->storedSize;
    // Origin 0 counts from the start, 1 from the current position, and 2 back from the end. With a
    // size of 100, origin 2 and offset 10 give 90. Offset 0 from the end leaves the position at
    // the size, where reads return 0.
    switch (origin) {
        case 0:
            if (offset >= size) return false;
            c.position = offset;
            return true;
        case 1:
            if (uint64_t{c.position} + offset >= size) return false;
            c.position += offset;
            return true;
        case 2:
            if (offset >= size) return false;
            c.position = static_cast<uint32_t>(size - offset);
            return true;
        default:
            return true;
    }
}

int CQar::ReadEntry(void* buffer, uint32_t length, int channel) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return 0;
    }
    if (!ValidChannel(channel) || !buffer || length == 0) return 0;
    Channel& c = m_channels[channel];
    // Each channel reads through its own descriptor.
    if (!c.entry || c.position >= c.entry->storedSize || m_handles[channel] < 0) return 0;
    // The length is limited to what is left, and then to the int range of the result. With a size
    // of 1000, position 900 and length 500, at most 100 bytes are read.
    uint32_t left = c.entry->storedSize - c.position;
    if (length > left) length = left;
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    int64_t got = qar::ReadAt(m_handles[channel], buffer, length, BlockOffset(c.entry->startBlock) + c.position);
    if (got <= 0) return 0;
    // A short read advances the position only by what arrived.
    c.position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

int CQar::WriteEntry(const void* data, uint32_t length, int channel) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return 0;
    }
    // Only channel 0 writes, through the read-write handle.
    if (!ValidChannel(channel) || !m_channels[channel].entry || !IsWritable() || channel != 0) {
        SetError(QAR_ERROR_NOT_OPEN);
        return 0;
    }
    Channel& c = m_channels[channel];
    // Writes stay inside the entry's stored size and never grow an entry. They go straight to the
    // entry's blocks on disk.
    if (!data || length == 0 || c.position >= c.entry->storedSize) {
        SetError(QAR_ERROR_ARGUMENT);
        return 0;
    }
    uint32_t left = c.entry->storedSize - c.position;
    if (length > left) length = left;
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    // A failed write sets QAR_ERROR_CREATE and leaves the position unchanged.
    if (!qar::WriteAt(m_handles[0], data, length, BlockOffset(c.entry->startBlock) + c.position)) {
        SetError(QAR_ERROR_CREATE);
        return 0;
    }
    c.position += length;
    return static_cast<int>(length);
}

uint32_t CQar::GetEntrySize(int channel) {
    return ValidChannel(channel) && m_channels[channel].entry ? m_channels[channel].entry->storedSize : 0;
}

int64_t CQar::GetEntryOffset(int channel) {
    if (!ValidChannel(channel) || !m_channels[channel].entry) return -1;
    // Returns the absolute file offset of the entry's first byte, or -1 when the channel has no
    // entry.
    return static_cast<int64_t>(BlockOffset(m_channels[channel].entry->startBlock));
}

int64_t CQar::OpenFileAndGetOffset(const char* path, int channel) {
    if (!OpenFile(path, channel)) return -1;
    return GetEntryOffset(channel);
}

// The descriptor stays owned by this object, and ReleaseAll closes it.
int CQar::GetHandle(int channel) { return ValidChannel(channel) ? m_handles[channel] : -1; }

int64_t CQar::SeekRaw(uint64_t offset, int origin) {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return -1;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return -1;
    }
    // Raw access shares channel 0, so any entry open there is closed first.
    CloseEntry(0);
    uint64_t target;
    switch (origin) {
        // Origin 0 is relative to the package base, 1 to the current raw position, and 2 to the
        // file's end. The result is an absolute position. It is checked only against INT64_MAX,
        // not against the file size.
        case 0: target = m_base + offset; break;
        case 1: target = m_rawPosition + offset; break;
        case 2: target = FileSize(m_handles[0]) + offset; break;
        default: return -1;
    }
    if (target > static_cast<uint64_t>(INT64_MAX)) return -1;
    m_rawPosition = target;
    return static_cast<int64_t>(target);
}

int CQar::ReadRaw(void* buffer, uint32_t length) {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return 0;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return 0;
    }
    CloseEntry(0);
    if (!buffer || length == 0) return 0;
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    // Reads at the raw position through handle 0 and advances by the bytes read.
    int64_t got = qar::ReadAt(m_handles[0], buffer, length, m_rawPosition);
    if (got <= 0) return 0;
    m_rawPosition += static_cast<uint64_t>(got);
    return static_cast<int>(got);
}

int CQar::WriteRaw(const void* data, uint32_t length) {
    if (!CanEdit()) return 0;
    CloseEntry(0);
    if (!data || length == 0) return 0;
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    // The bytes go to disk at the raw position, which may lie inside the header area or the
    // tables. The in-memory header, tree and run lists are not updated.
    if (!qar::WriteAt(m_handles[0], data, length, m_rawPosition)) return 0;
    m_rawPosition += length;
    return static_cast<int>(length);
}
