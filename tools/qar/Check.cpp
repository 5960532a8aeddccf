// Package check: everything a reader relies on, verified from the bytes on
// disk. Layout (offsets from the start of the file):
//   0 and 64     two 64-byte header copies, dirty mark in their last byte
//   headerArea   blockCount blocks of blockSize bytes
//   freeTable    freeRunCount × 8: u32 startBlock, u32 blockCount
//   recordTable  N × 16 location records, then N × 56 info records
#include "tools/qar/Check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <new>
#include <unordered_map>

#include "core/ByteOrder.h"
#include "package/NameKey.h"
#include "package/QarEntryName.h"
#include "package/QarChunks.h"
#include "package/QarFormat.h"
#include "package/QarPath.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "tools/qar/Terminal.h"

namespace {

// Caps each of the problem and note lists separately. Once a list is full, Add appends one marker
// line, so a list holds at most 201 lines.
constexpr size_t kMaxProblems = 200;

// A header copy as read from the file; present is false when it could not be.
struct Header : QarHeader {
    // Stays false when the 64 bytes of that copy lie partly past the end of the file.
    bool present = false;
};

// Marks the copy present as soon as its bytes were read. Its magic and tables are judged later, by
// CheckHeader or CheckSpareHeader.
Header ParseHeader(const uint8_t* p) {
    Header h;
    static_cast<QarHeader&>(h) = qar::DecodeHeader(p);
    h.present = true;
    return h;
}

class Checker {
public:
    // Keeps a reference to the report, which must outlive the Checker.
    Checker(FILE* file, uint64_t fileSize, sCheckReport_t& report) : m_file(file), m_fileSize(fileSize), m_report(report) {}

    // The order of the steps matters. CheckHeader stops everything when the basic layout is
    // unusable. CheckFreeRuns and CheckRecords fill m_ranges and the block counts that
    // CheckOverlaps then compares.
    void Run() {
        Header copies[2];
        for (int i = 0; i < 2; ++i) {
            uint8_t raw[64];
            // A copy that cannot be read in full stays not present, and so it cannot be chosen.
            if (ReadAt(64u * i, raw, 64)) copies[i] = ParseHeader(raw);
        }
        // The first copy is used if it is present and its dirty mark is 0; otherwise the second
        // copy under the same test. For example, copy 0 dirty and copy 1 clean gives use = 1.
        int use = copies[0].present && copies[0].dirtyMark == 0 ? 0 : (copies[1].present && copies[1].dirtyMark == 0 ? 1 : -1);
        if (use < 0) {
            Problem("both header copies are marked dirty or incomplete; the package cannot be opened");
            return;
        }
        if (use == 1) Note("header copy 1 is marked dirty; the package opens with copy 2 (an interrupted commit)");
        // The spare copy is checked only when the first copy is the one in use and the spare is
        // also marked clean.
        if (use == 0 && copies[1].present && copies[1].dirtyMark == 0) CheckSpareHeader(copies[1]);
        m_header = copies[use];
        if (!CheckHeader()) return;
        // The table sizes come from header counts, so an allocation for them can fail. Such a
        // failure becomes a problem line instead of ending the tool.
        try {
            CheckFreeRuns();
            CheckRecords();
            CheckOverlaps();
        } catch (const std::bad_alloc&) {
            Problem("the tables are too large to be checked in the memory there is");
        }
    }

private:
    // In the format attribute, the implicit this is argument 1, so the format string is 2 and the
    // variadic arguments start at 3.
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Add(m_report.problems, format, args);
        va_end(args);
    }
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Add(m_report.notes, format, args);
        va_end(args);
    }
    // Each message is cut to 511 characters. The marker is pushed only when the size is exactly
    // the cap, so it appears once.
    void Add(std::vector<std::string>& list, const char* format, va_list args) {
        if (list.size() >= kMaxProblems) {
            if (list.size() == kMaxProblems) list.push_back("(more of the same left out)");
            return;
        }
        char text[512];
        vsnprintf(text, sizeof text, format, args);
        list.push_back(text);
    }

    // False when a table of more than 64 MiB holds a hole of the file: the
    // package reader refuses such a table before allocating anything for it.
    bool StoredInFile(uint64_t offset, uint64_t bytes) {
        // Tables of 64 MiB or less always count as stored. So do offsets too large for off_t.
        // SEEK_HOLE finds the first hole at or after the offset, and the table counts as stored
        // when that hole starts at or past its end. An lseek error also counts as stored. For
        // example, a 100 MiB table at offset 0 with a hole at 50 MiB returns false.
        if (bytes <= (64ull << 20) || offset > static_cast<uint64_t>(INT64_MAX)) return true;
        off_t hole = lseek(fileno(m_file), static_cast<off_t>(offset), SEEK_HOLE);
        return hole < 0 || static_cast<uint64_t>(hole) >= offset + bytes;
    }

    bool ReadAt(uint64_t offset, void* buffer, size_t size) {
        // The bounds test is written as size > fileSize - offset, so offset + size cannot
        // overflow. It uses the file size taken once when the file was opened.
        if (offset > m_fileSize || size > m_fileSize - offset) return false;
        if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        return fread(buffer, 1, size, m_file) == size;
    }

    // A package path for the terminal, as qar ls shows it.
    static std::string Shown(const std::string& gbk) { return ShownPath(gbk); }

    void CheckSpareHeader(const Header& h) {
        // Each record takes 72 bytes: a 16-byte location record plus a 56-byte info record.
        uint64_t end = h.recordTableOffset + (static_cast<uint64_t>(h.directoryCount) + h.fileCount) * 72;
        if (h.magic != QAR_MAGIC) {
            Problem("header copy 2 is marked valid but does not start with the package magic");
        } else if (end > m_fileSize || h.freeTableOffset + static_cast<uint64_t>(h.freeRunCount) * 8 > m_fileSize) {
            Problem("header copy 2 is marked valid but its tables lie beyond the end of the file");
        }
    }

    // Returning false stops all later checks. The early exits on magic, header area and block size
    // come first because later steps rely on them; for example, CheckFile divides by blockSize.
    bool CheckHeader() {
        const Header& h = m_header;
        if (h.magic != QAR_MAGIC) {
            Problem("the header in use does not start with the package magic (found 0x%08X)", h.magic);
            return false;
        }
        bool ok = true;
        if (h.headerAreaSize < 128) Problem("header area of %u bytes is smaller than the two header copies", h.headerAreaSize), ok = false;
        if (h.blockSize == 0) Problem("block size is 0"), ok = false;
        if (!ok) return false;
        if (h.dataAreaSize != static_cast<uint64_t>(h.blockCount) * h.blockSize) {
            Problem("data area of %llu bytes is not %u blocks of %u bytes", static_cast<unsigned long long>(h.dataAreaSize),
                    h.blockCount, h.blockSize);
        }
        // Checked separately from the data area size, because the product itself can exceed 4 GiB
        // even when dataAreaSize agrees with it.
        if (static_cast<uint64_t>(h.blockCount) * h.blockSize > 0x100000000ull) {
            Problem("data area of %u blocks reaches past 4 GiB, beyond the block offsets readers compute", h.blockCount);
        }
        uint64_t dataEnd = h.headerAreaSize + static_cast<uint64_t>(h.blockCount) * h.blockSize;
        if (dataEnd > m_fileSize) {
            Problem("data area ends at %llu, past the end of the file (%llu bytes)", static_cast<unsigned long long>(dataEnd),
                    static_cast<unsigned long long>(m_fileSize));
        }
        // The walk in CheckRecords starts at record 0, so at least one directory record must
        // exist.
        if (h.directoryCount == 0) {
            Problem("no directory records (the root is missing)");
            return false;
        }
        uint64_t freeEnd = h.freeTableOffset + static_cast<uint64_t>(h.freeRunCount) * 8;
        uint64_t records = static_cast<uint64_t>(h.directoryCount) + h.fileCount;
        uint64_t recordEnd = h.recordTableOffset + records * 72;
        if (h.freeTableOffset < dataEnd) Problem("free-run table starts inside the data area");
        if (h.recordTableOffset < dataEnd) Problem("record table starts inside the data area");
        // A standard interval-overlap test: each table starts before the other ends. An empty free
        // table cannot overlap, so it is skipped.
        if (h.freeRunCount > 0 && h.recordTableOffset < freeEnd && h.freeTableOffset < recordEnd) {
            Problem("free-run table and record table overlap");
        }
        if (freeEnd > m_fileSize || h.freeTableOffset > m_fileSize) {
            Problem("free-run table (%u runs at %llu) lies beyond the end of the file", h.freeRunCount,
                    static_cast<unsigned long long>(h.freeTableOffset));
            ok = false;
        }
        if (recordEnd > m_fileSize || h.recordTableOffset > m_fileSize) {
            Problem("record table (%llu records at %llu) lies beyond the end of the file", static_cast<unsigned long long>(records),
                    static_cast<unsigned long long>(h.recordTableOffset));
            ok = false;
        }
        // CheckFile gives every file at least one block, so more files than blocks means some
        // files must share blocks.
        if (h.fileCount > h.blockCount) {
            Problem("%u files cannot each hold a block of the %u in the data area", h.fileCount, h.blockCount);
            ok = false;
        }
        // Loaded only when it is really in the file (see StoredInFile).
        if (ok && !StoredInFile(h.recordTableOffset, records * 72)) {
            Problem("record table (%llu records at %llu) is a hole of the file, never written",
                    static_cast<unsigned long long>(records), static_cast<unsigned long long>(h.recordTableOffset));
            ok = false;
        }
        if (ok && !StoredInFile(h.freeTableOffset, static_cast<uint64_t>(h.freeRunCount) * 8)) {
            Problem("free-run table (%u runs at %llu) is a hole of the file, never written", h.freeRunCount,
                    static_cast<unsigned long long>(h.freeTableOffset));
            ok = false;
        }
        return ok;
    }

    // Runs must be in ascending order, non-empty, inside the data area and not touching each
    // other. For example, (0,4) then (4,2) touch, and (0,4) then (2,1) overlap. previousEnd keeps
    // the largest end so far, so one long run is compared against every run that follows it.
    void CheckFreeRuns() {
        const Header& h = m_header;
        if (h.freeRunCount == 0) return;
        std::vector<uint8_t> table(static_cast<size_t>(h.freeRunCount) * 8);
        if (!ReadAt(h.freeTableOffset, table.data(), table.size())) {
            Problem("free-run table cannot be read");
            return;
        }
        uint64_t previousEnd = 0;
        for (uint32_t i = 0; i < h.freeRunCount; ++i) {
            uint64_t start = ReadU32(&table[i * 8]);
            uint64_t count = ReadU32(&table[i * 8 + 4]);
            uint64_t end = start + count;
            if (count == 0) Problem("free run %u (block %llu) is empty", i, static_cast<unsigned long long>(start));
            if (end > h.blockCount) {
                Problem("free run %u (blocks %llu..%llu) reaches past the %u blocks of the data area", i,
                        static_cast<unsigned long long>(start), static_cast<unsigned long long>(end - 1), h.blockCount);
            }
            if (i > 0 && start < previousEnd) Problem("free run %u is out of order or overlaps the run before it", i);
            else if (i > 0 && start == previousEnd) Problem("free run %u touches the run before it (runs must be merged)", i);
            previousEnd = std::max(previousEnd, end);
            m_freeBlocks += count;
            // Empty runs add no range. Runs past the end of the data area are still counted and
            // kept, so the overlap check sees them.
            if (count > 0) m_ranges.push_back({start, end, kNoParent, nullptr, i});
        }
    }

    // Built from one 16-byte location record and its 56-byte info record. The meaning of a and b
    // depends on whether the record is a directory or a file.
    struct Record {
        uint32_t a = 0;  // firstChild or startBlock
        uint32_t b = 0;  // childCount or storedSize
        uint64_t key = 0;
        std::string name;
        bool nameTooLong = false;
        bool bytesAfterEnd = false;  // a NUL inside the name field, other bytes after it
        uint32_t flags = 0;
        uint32_t unpackedSize = 0;
        // True only when all 72 bytes of the record are zero. Such slots are counted as empty
        // rather than reported as unreachable.
        bool zero = true;
    };

    // A directory reached by the walk over the records.
    struct DirectoryEntry {
        uint64_t index;   // its record
        size_t parent;    // its parent's entry, kNoParent for the root
        NameKeyState key; // of its path with the trailing separator
    };
    // Marks the root's parent. PathOf stops at it.
    static constexpr size_t kNoParent = SIZE_MAX;

    // A block range used by a file or free run, for the overlap check.
    struct Range {
        uint64_t start;
        uint64_t end;  // exclusive
        size_t directory;     // a file's directory entry
        const Record* file;   // null for a free run
        uint32_t freeRun;
    };
    // A free run is named by its number; a file is named by its path, rebuilt from its directory
    // entry.
    std::string Owner(const Range& range) const {
        if (!range.file) return "free run " + std::to_string(range.freeRun);
        return Shown(ChildPath(range.directory, range.file->name));
    }

    // The location records come first at recordTableOffset, and the info records follow at
    // recordTableOffset + N × 16.
    void CheckRecords() {
        const Header& h = m_header;
        uint64_t count = static_cast<uint64_t>(h.directoryCount) + h.fileCount;
        std::vector<uint8_t> locations(count * 16);
        std::vector<uint8_t> infos(count * 56);
        if (!ReadAt(h.recordTableOffset, locations.data(), locations.size()) ||
            !ReadAt(h.recordTableOffset + count * 16, infos.data(), infos.size())) {
            Problem("record table cannot be read");
            return;
        }
        m_recordList.assign(count, Record{});
        std::vector<Record>& records = m_recordList;
        for (uint64_t i = 0; i < count; ++i) {
            Record& r = records[i];
            const uint8_t* loc = &locations[i * 16];
            const uint8_t* info = &infos[i * 56];
            r.a = ReadU32(loc);
            r.b = ReadU32(loc + 4);
            r.key = ReadU64(loc + 8);
            size_t length = 0;
            while (length < 48 && info[length] != 0) ++length;
            // Up to 48 name bytes are scanned for the NUL. A name longer than 32 bytes is flagged
            // and cut to 32. Bytes after the NUL are looked for only up to byte 32; for example,
            // "ab\0x" has length 2 and a nonzero byte at 3.
            r.nameTooLong = length > 32;
            r.bytesAfterEnd = length < 33 && std::any_of(info + length, info + 33, [](uint8_t c) { return c != 0; });
            r.name.assign(reinterpret_cast<const char*>(info), std::min<size_t>(length, 32));
            // The flags sit at bytes 48-51 and the unpacked size at 52-55, after the 48-byte name
            // area.
            r.flags = ReadU32(info + 48);
            r.unpackedSize = ReadU32(info + 52);
            r.zero = std::all_of(loc, loc + 16, [](uint8_t c) { return c == 0; }) &&
                     std::all_of(info, info + 56, [](uint8_t c) { return c == 0; });
        }

        // Record 0 exists here because CheckHeader already required a directory count above 0.
        if (!(records[0].flags & QAR_DIRECTORY)) {
            Problem("record 0 (the root) is not a directory");
            return;
        }
        // Breadth first over record numbers. A directory keeps its parent and
        // the key state of its path (with its trailing separator), so that a
        // file's key costs its own name, and a path is put together only for
        // a message: a tree can be as deep as it has directories.
        m_directories.clear();
        // m_directories serves as the queue of the walk. It is reached by index only, because
        // push_back may move its storage while entries are being read.
        m_directories.push_back({0, kNoParent, NameKeyState{}});
        std::vector<uint8_t> seen(count, 0);
        seen[0] = 1;
        uint32_t directories = 1;
        uint32_t files = 0;
        for (size_t at = 0; at < m_directories.size(); ++at) {
            const uint64_t index = m_directories[at].index;
            const Record& dir = records[index];
            // Room is tested before PathOf builds any text, so a full list costs no path building.
            if (index != 0 && dir.key != 0 && Room(m_report.notes)) {
                Note("directory %s has a nonzero key on disk", Shown(PathOf(at)).c_str());
            }
            uint64_t first = dir.a;
            uint64_t end = first + dir.b;
            // Children must lie strictly after their directory's record and inside the table. Each
            // step therefore moves to higher record numbers, and the walk cannot loop. For
            // example, directory record 3 naming child 2 is refused.
            if (dir.b > 0 && (first <= index || end > count)) {
                if (Room(m_report.problems)) {
                    Problem("directory %s names children %llu..%llu outside the records after it (%llu records)",
                            DirectoryShown(at).c_str(), static_cast<unsigned long long>(first),
                            static_cast<unsigned long long>(end - 1), static_cast<unsigned long long>(count));
                }
                continue;
            }
            const Record* previous = nullptr;
            // Names of this directory so far, ASCII case folded as name keys
            // fold it, each with the name as stored.
            std::unordered_map<std::string, const std::string*> names;
            for (uint64_t w = first; w < end; ++w) {
                const Record& child = records[w];
                // The seen flags let each record be claimed once. A second claim is reported and
                // skipped, so no subtree is walked twice.
                if (seen[w]) {
                    if (Room(m_report.problems)) {
                        Problem("record %llu is claimed by more than one directory (%s)",
                                static_cast<unsigned long long>(w), DirectoryShown(at).c_str());
                    }
                    continue;
                }
                seen[w] = 1;
                // The path is built only when a message actually uses it.
                auto shown = [&] { return Shown(ChildPath(at, child.name)); };
                if (child.nameTooLong && Room(m_report.problems)) Problem("%s: name is longer than 32 bytes", shown().c_str());
                if (child.name.empty() && Room(m_report.problems)) {
                    Problem("record %llu in %s has an empty name", static_cast<unsigned long long>(w), DirectoryShown(at).c_str());
                } else if (const char* why = RefusedName(child); why && Room(m_report.problems)) {
                    Problem("%s: name refused by extraction (%s)", shown().c_str(), why);
                }
                bool isDir = child.flags & QAR_DIRECTORY;
                // When both flags are set, the directory flag wins.
                bool isFile = !isDir && (child.flags & QAR_FILE);
                if (!isDir && !isFile) {
                    if (Room(m_report.notes)) {
                        Note("record %llu in %s is neither a directory nor a file (readers skip it)",
                             static_cast<unsigned long long>(w), DirectoryShown(at).c_str());
                    }
                    continue;
                }
                // Names are keyed in ASCII lower case. An exact repeat and a name that differs
                // only in case are told apart by comparing the stored names.
                const auto [same, fresh] = names.emplace(platform::AsciiLowerString(child.name), &child.name);
                if (!fresh && Room(m_report.problems)) {
                    if (*same->second == child.name) {
                        Problem("%s: the name appears twice in its directory", shown().c_str());
                    } else {
                        Problem("%s: the name differs from %s only in case (both have one name key)", shown().c_str(),
                                Shown(*same->second).c_str());
                    }
                } else if (previous && Room(m_report.problems)) {
                    bool prevDir = previous->flags & QAR_DIRECTORY;
                    // Directories come before files, and within each kind names rise byte by byte.
                    // For example, file "b" followed by directory "a" is out of order.
                    if ((!prevDir && isDir) || (prevDir == isDir && previous->name > child.name)) {
                        Problem("%s: out of order (subdirectories first, then files, each sorted by name)", shown().c_str());
                    }
                }
                // Records skipped as neither directory nor file never become previous, so they do
                // not affect the order check.
                previous = &child;
                // The key state continues from the parent directory's state, so only this name's
                // bytes are hashed. A subdirectory's state also takes the trailing separator.
                NameKeyState key = AdvanceNameKey(m_directories[at].key, child.name.data(), child.name.size());
                if (isDir) {
                    ++directories;
                    m_directories.push_back({w, at, AdvanceNameKey(key, "\\", 1)});
                } else {
                    ++files;
                    CheckFile(child, at, FinishNameKey(key));
                }
            }
        }
        // Any record the walk did not reach is either an all-zero slot or a problem.
        uint64_t zeroSlots = 0;
        for (uint64_t i = 0; i < count; ++i) {
            if (seen[i]) continue;
            if (records[i].zero) {
                ++zeroSlots;
            } else {
                Problem("record %llu (\"%s\") is not reachable from the root", static_cast<unsigned long long>(i),
                        Shown(records[i].name).c_str());
            }
        }
        if (zeroSlots) Note("%llu empty record slots (left by pruning)", static_cast<unsigned long long>(zeroSlots));
        // Only counts above the header's counts are problems. Fewer is allowed, because empty
        // slots still count in the header.
        if (directories > h.directoryCount) Problem("%u directories found, the header counts %u", directories, h.directoryCount);
        if (files > h.fileCount) Problem("%u files found, the header counts %u", files, h.fileCount);
        m_report.directories = directories;
        m_report.files = files;
    }

    // Why extraction refuses a (non-empty) record name, or null when it takes
    // it: the same rule as IsSafeEntryName, with the reason spelled out.
    static const char* RefusedName(const Record& record) {
        // The tests run in this order: a NUL inside the name first, then dot names, then
        // IsSafeEntryName. Only when that fails does the scan look for a reason, skipping two-byte
        // characters so their second byte is never tested as a separator or control byte.
        const std::string& name = record.name;
        if (record.bytesAfterEnd) return "a NUL inside the name";
        if (name == "." || name == "..") return "a dot name";
        if (IsSafeEntryName(name)) return nullptr;
        for (size_t i = 0; i < name.size(); i += qar::CharacterLength(name, i)) {
            if (qar::CharacterLength(name, i) == 2) continue;
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (qar::IsSeparator(name[i])) return "a path separator";
            if (c == ':') return "a drive colon";
            if (c < 0x20 || c == 0x7F) return "a control character";
        }
        return "not a plain name";
    }

    // Room for one more line in a list (a full list takes no more, so the
    // text of a message need not be made).
    static bool Room(const std::vector<std::string>& list) { return list.size() < kMaxProblems; }

    // The package path of directory entry 'at' (empty for the root), put
    // together from its parents.
    std::string PathOf(size_t at) const {
        // Walks parent links up to, but not including, the root, since the root has no name. The
        // cost grows with the depth of the directory.
        std::vector<const std::string*> names;
        for (size_t d = at; d != kNoParent && m_directories[d].parent != kNoParent; d = m_directories[d].parent)
            names.push_back(&m_recordList[m_directories[d].index].name);
        std::string path;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (!path.empty()) path += '\\';
            path += **it;
        }
        return path;
    }
    std::string ChildPath(size_t at, const std::string& name) const {
        std::string path = PathOf(at);
        return path.empty() ? name : path + "\\" + name;
    }
    std::string DirectoryShown(size_t at) const { return at == 0 ? "the root" : Shown(PathOf(at)); }

    // A file occupies ceil(storedSize / blockSize) blocks, and at least one. For example, 1025
    // bytes in 512-byte blocks take 3 blocks, and 0 bytes take 1.
    void CheckFile(const Record& file, size_t directory, uint64_t key) {
        const Header& h = m_header;
        auto shown = [&] { return Shown(ChildPath(directory, file.name)); };
        if (file.key != key && Room(m_report.problems)) {
            Problem("%s: key 0x%016llX on disk, the path gives 0x%016llX", shown().c_str(),
                    static_cast<unsigned long long>(file.key), static_cast<unsigned long long>(key));
        }
        uint64_t blocks = std::max<uint64_t>(1, (static_cast<uint64_t>(file.b) + h.blockSize - 1) / h.blockSize);
        uint64_t start = file.a;
        // A range past the data area is neither counted as used nor added to m_ranges, so it
        // cannot also show up as an overlap.
        if (start + blocks > h.blockCount) {
            if (Room(m_report.problems)) {
                Problem("%s: blocks %llu..%llu reach past the %u blocks of the data area", shown().c_str(),
                        static_cast<unsigned long long>(start), static_cast<unsigned long long>(start + blocks - 1),
                        h.blockCount);
            }
            return;
        }
        m_usedBlocks += blocks;
        m_ranges.push_back({start, start + blocks, directory, &file, 0});
        // Only files flagged as compressed have their chunk data checked.
        if (file.flags & QAR_COMPRESSED) CheckChunks(file, shown);
    }

    template <class ShownPath>
    void CheckChunks(const Record& file, const ShownPath& shownPath) {
        // A file's data starts at headerAreaSize + blockSize × startBlock. The read callback then
        // moves forward by each size it is asked for.
        uint64_t offset = m_header.headerAreaSize + static_cast<uint64_t>(m_header.blockSize) * file.a;
        auto read = [&](uint8_t* buffer, uint32_t size) {
            bool ok = ReadAt(offset, buffer, size);
            offset += size;
            return ok;
        };
        uint64_t unpacked = 0;
        // The sink accepts and discards every piece. The check therefore covers only the chunk
        // structure and the total unpacked length.
        QarChunkStatus status = UnpackQarChunks(file.b, m_buffers, read, [](const uint8_t*, uint32_t) { return true; }, &unpacked);
        // When the problem list is full, a failed status returns before any path text is built.
        if (status != QarChunkStatus::Ok && !Room(m_report.problems)) return;
        switch (status) {
        case QarChunkStatus::Ok:
            // An unpacked size of 0 in the record skips the length comparison.
            if (file.unpackedSize != 0 && unpacked != file.unpackedSize) {
                Problem("%s: chunks unpack to %llu bytes, the record says %u", shownPath().c_str(),
                        static_cast<unsigned long long>(unpacked), file.unpackedSize);
            }
            break;
        case QarChunkStatus::ReadFailed: Problem("%s: chunk data cannot be read", shownPath().c_str()); break;
        case QarChunkStatus::BadLength: Problem("%s: bad chunk length (over 0x40400 or past the entry's end)", shownPath().c_str()); break;
        case QarChunkStatus::BadData: Problem("%s: a chunk is not a valid zlib stream", shownPath().c_str()); break;
        case QarChunkStatus::WriteFailed: break;
        }
    }

    // Ranges are sorted by start and swept while keeping the one that reaches furthest. Any range
    // starting before that end shares a block with it. For example, with [0,5), [2,3) and [4,6),
    // both later ranges are reported against [0,5).
    void CheckOverlaps() {
        std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        size_t furthest = 0;  // the range reaching furthest so far
        for (size_t i = 1; i < m_ranges.size(); ++i) {
            if (m_ranges[i].start < m_ranges[furthest].end) {
                if (Room(m_report.problems)) {
                    Problem("%s and %s share block %llu", Owner(m_ranges[furthest]).c_str(), Owner(m_ranges[i]).c_str(),
                            static_cast<unsigned long long>(m_ranges[i].start));
                }
            }
            if (m_ranges[i].end > m_ranges[furthest].end) furthest = i;
        }
        uint64_t total = m_header.blockCount;
        // Only a shortfall is noted. An excess comes from shared blocks, which the sweep above has
        // already reported.
        if (m_usedBlocks + m_freeBlocks < total) {
            Note("%llu blocks are neither used by a file nor free", static_cast<unsigned long long>(total - m_usedBlocks - m_freeBlocks));
        }
    }

    FILE* m_file;
    uint64_t m_fileSize;
    sCheckReport_t& m_report;
    Header m_header;
    std::vector<Record> m_recordList;
    std::vector<DirectoryEntry> m_directories;
    std::vector<Range> m_ranges;
    uint64_t m_usedBlocks = 0;
    uint64_t m_freeBlocks = 0;
    // The chunk buffers are reused for every compressed file.
    QarChunkBuffers m_buffers;
};

}  // namespace

// Returns false only when the file cannot be opened; every other finding goes into the report. If
// the seek fails, the size stays 0, so no header copy can be read and the package is reported as
// unopenable.
bool CheckPackage(const std::string& path, sCheckReport_t& report) {
    FILE* file = platform::OpenFile(path.c_str(), "rb");
    if (!file) return false;
    uint64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0) size = static_cast<uint64_t>(ftello(file));
    Checker(file, size, report).Run();
    fclose(file);
    return true;
}
