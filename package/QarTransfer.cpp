// Import, export and merge: whole files and trees between a package and loose
// files, and between two packages. Data moves in pieces of at most 0x40000
// bytes through fixed buffers; nothing holds a whole file in memory.
//
// Limits kept here beyond the bare operations:
//   - names taken from a package are checked (IsSafeEntryName) before they
//     become part of a path on disk, and folders below a destination are never
//     entered through a symbolic link; refused entries are skipped and the
//     operation reports failure after doing the rest;
//   - files are extracted into a temporary file beside the target, renamed
//     over it only when the whole entry was copied;
//   - chunk lengths and unpacked sizes read from a package are checked
//     (QarChunks.h) and a copy whose sizes do not match is undone;
//   - a source file that changes while it is imported is not stored, and
//     files of 4 GiB or more are refused (stored sizes are 32 bits).
#include "package/QarTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "package/KeyCatalogue.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "package/QarChunks.h"
#include "package/QarEntryName.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "package/QarPath.h"
#include "platform/win/File.h"
#include "platform/win/Folder.h"
#include "platform/win/Link.h"
#include "platform/win/Path.h"

namespace {

void DropTrailing(std::string& path) { path.resize(qar::WithoutTrailingSeparators(path).size()); }

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadExactly(int fd, uint8_t* buffer, size_t size, uint64_t offset) {
    return qar::ReadAt(fd, buffer, size, offset) == static_cast<int64_t>(size);
}

enum class SaveResult { Ok, Damaged, WriteFailed };

// Copies the entry at location into the file 'name' of 'folder': first into
// a temporary file beside it, renamed over the name only when the whole entry
// was copied. Stored bytes go as they are, or unpacked (checked against
// expectUnpacked when not 0).
SaveResult SaveEntryInto(CQarInterface& qar, QarLocation* location, bool unpack, uint32_t expectUnpacked,
                         platform::CFolder& folder, const char* name, QarChunkBuffers& buffers) {
    std::string temporary;
    int fd = folder.CreateTemporary(temporary);
    if (fd < 0) return SaveResult::WriteFailed;
    SaveResult result = SaveResult::Ok;
    auto read = [&](uint8_t* buffer, uint32_t length) {
        return qar.ReadEntry(buffer, length, 0) == static_cast<int>(length);
    };
    auto write = [&](const uint8_t* data, uint32_t length) { return platform::WriteAll(fd, data, length); };
    if (!qar.OpenEntry(location, 0)) {
        result = SaveResult::Damaged;
    } else if (unpack) {
        uint64_t total = 0;
        QarChunkStatus status = UnpackQarChunks(location->storedSize, buffers, read, write, &total);
        if (status == QarChunkStatus::WriteFailed) result = SaveResult::WriteFailed;
        else if (status != QarChunkStatus::Ok || (expectUnpacked != 0 && total != expectUnpacked)) result = SaveResult::Damaged;
    } else {
        uint8_t* piece = buffers.unpacked.get();
        for (uint32_t left = location->storedSize; left > 0 && result == SaveResult::Ok;) {
            uint32_t length = std::min(left, kQarPieceSize);
            if (!read(piece, length)) result = SaveResult::Damaged;
            else if (!write(piece, length)) result = SaveResult::WriteFailed;
            left -= length;
        }
    }
    qar.CloseEntry(0);
    if (close(fd) != 0 && result == SaveResult::Ok) result = SaveResult::WriteFailed;
    if (result == SaveResult::Ok && !folder.Replace(temporary, name)) result = SaveResult::WriteFailed;
    if (result != SaveResult::Ok) folder.Remove(temporary);
    return result;
}

int SaveErrorCode(SaveResult result) {
    return result == SaveResult::WriteFailed ? QAR_ERROR_CREATE : QAR_ERROR_NOT_PACKAGE;
}

std::atomic<void (*)(const char*)> g_importPassHook{nullptr};

}  // namespace

void SetQarImportPassHook(void (*hook)(const char* sourcePath)) { g_importPassHook = hook; }

// ---------------------------------------------------------------------------
// Tree walks shared with the qar tool

uint32_t ExtractQarTree(CQarInterface& qar, QarDirectory* directory, const std::string& folder,
                        QarProgressCallback progress, const QarSkipHandler& skipped) {
    auto skip = [&](const std::string& path, eQarSkip reason) {
        if (skipped) skipped(path, reason);
        return 1u;
    };
    if (!directory) return 0;
    auto top = std::make_shared<platform::CFolder>();
    if (!CreateDirectoryTree(folder.c_str()) || !top->Open(folder.c_str())) return skip(folder, eQarSkip::FolderFailed);
    QarChunkBuffers buffers;
    uint32_t count = 0;
    // Depth first with an explicit stack: a package's tree can be as deep as
    // it has directories, and it comes from outside. The path on disk grows
    // and shrinks with the walk. Each folder below the destination is opened
    // through its parent's handle, never through a link.
    struct Frame {
        QarDirectory* directory;
        std::shared_ptr<platform::CFolder> folder;
        std::map<std::string, QarDirectory*>::const_iterator next;  // the next subdirectory to visit
        size_t pathLength;
    };
    std::string path = folder;
    auto saveFiles = [&](const Frame& frame) {
        for (const auto& [name, link] : frame.directory->files) {
            path.append("\\").append(name);
            if (!IsSafeEntryName(name)) {
                count += skip(path, eQarSkip::UnsafeName);
            } else if (link->location && link->info) {
                bool compressed = (link->info->flags & QAR_COMPRESSED) != 0;
                SaveResult result = SaveEntryInto(qar, link->location, compressed,
                                                  compressed ? link->info->unpackedSize : 0, *frame.folder,
                                                  name.c_str(), buffers);
                if (result != SaveResult::Ok) {
                    count += skip(path, result == SaveResult::WriteFailed ? eQarSkip::WriteFailed : eQarSkip::EntryDamaged);
                }
                if (progress) progress(path.c_str());
            }
            path.resize(frame.pathLength);
        }
    };
    std::vector<Frame> stack{{directory, top, directory->directories.begin(), path.size()}};
    saveFiles(stack.back());
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.directory->directories.end()) {
            stack.pop_back();
            if (!stack.empty()) path.resize(stack.back().pathLength);
            continue;
        }
        const std::string& name = frame.next->first;
        QarDirectory* sub = frame.next->second;
        ++frame.next;
        path.append("\\").append(name);
        if (!IsSafeEntryName(name)) {
            count += skip(path, eQarSkip::UnsafeName);
            path.resize(frame.pathLength);
            continue;
        }
        auto here = std::make_shared<platform::CFolder>();
        bool isLink = false;
        if (!here->OpenChild(*frame.folder, name.c_str(), &isLink)) {
            count += skip(path, isLink ? eQarSkip::SymbolicLink : eQarSkip::FolderFailed);
            path.resize(frame.pathLength);
            continue;
        }
        stack.push_back({sub, std::move(here), sub->directories.begin(), path.size()});
        saveFiles(stack.back());
    }
    return count;
}

uint32_t ImportQarTree(CQarInterface& qar, const std::string& directoryPath, const std::string& sourceFolder,
                       bool compress, bool failIfExists, QarProgressCallback progress, const QarSkipHandler& skipped,
                       bool* stopped) {
    if (stopped) *stopped = false;
    auto skip = [&](const std::string& path, eQarSkip reason) {
        if (skipped) skipped(path, reason);
        return 1u;
    };
    uint32_t count = 0;
    std::vector<std::pair<std::string, std::string>> stack{{directoryPath, sourceFolder}};
    while (!stack.empty()) {
        auto [packageDir, source] = std::move(stack.back());
        stack.pop_back();
        std::vector<platform::FindData> items = platform::FindFiles((source + "\\*.*").c_str());
        if (items.empty()) continue;
        if (!qar.FindDirectory(packageDir.c_str()) && !qar.AddDirectory(packageDir.c_str())) {
            if (qar.GetLastError() == QAR_ERROR_NOT_OPEN) {
                if (stopped) *stopped = true;
                return count + skip(source, eQarSkip::FolderFailed);
            }
            count += skip(source, eQarSkip::FolderFailed);
            continue;
        }
        std::vector<std::pair<std::string, std::string>> folders;
        for (const platform::FindData& item : items) {
            std::string path = source + "\\" + item.name;
            // Links are never followed into folders, so no loop can form; a
            // link to a file stores the file's bytes.
            bool isFolder = item.isDirectory || (item.isSymlink && platform::DirectoryExists(path.c_str()));
            if (isFolder) {
                if (item.name[0] == '.') continue;
                if (item.isSymlink) {
                    count += skip(path, eQarSkip::SourceLinkLoop);
                    continue;
                }
                folders.emplace_back(packageDir.empty() ? item.name : packageDir + "\\" + item.name, path);
                continue;
            }
            QarLink* added = qar.AddFileFromDisk(packageDir.c_str(), path.c_str(), compress, failIfExists);
            if (progress) progress(path.c_str());
            if (!added) {
                count += skip(path, eQarSkip::EntryFailed);
                if (qar.GetLastError() == QAR_ERROR_NOT_OPEN) {
                    if (stopped) *stopped = true;
                    return count;
                }
            }
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) stack.push_back(std::move(*it));
    }
    return count;
}

// ---------------------------------------------------------------------------
// Import from disk

QarChunkBuffers& CQar::ChunkBuffers() {
    if (!m_chunkBuffers) m_chunkBuffers = std::make_shared<QarChunkBuffers>();
    return *m_chunkBuffers;
}

QarLink* CQar::AddFileFromDisk(const char* directoryPath, const char* sourcePath, bool compress, bool failIfExists) {
    if (!sourcePath || !*sourcePath) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    if (!IsWritable()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    std::string source = qar::Backslashed(sourcePath);
    size_t slash = qar::LastSeparator(source);
    if (slash == std::string::npos) {
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    std::string name = source.substr(slash + 1);
    std::string directory = qar::Backslashed(directoryPath);
    DropTrailing(directory);
    directory.erase(0, std::min(directory.size(), directory.find_first_not_of('\\')));
    std::string packagePath = directory.empty() ? name : directory + "\\" + name;

    int fd = platform::OpenFileDescriptor(sourcePath, O_RDONLY);
    if (fd < 0) {
        SetError(QAR_ERROR_NOT_FOUND);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        close(fd);
        SetError(QAR_ERROR_ARGUMENT);  // stored sizes are 32 bits
        return nullptr;
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    QarChunkBuffers& buffers = ChunkBuffers();
    uint8_t* piece = buffers.stored.get();
    uint8_t* packed = buffers.unpacked.get();
    const uint32_t pieces = (size + kQarPieceSize - 1) / kQarPieceSize;

    // Sizing pass. Compressed pieces are remembered by length and checksum so
    // that the writing pass notices a file that changed in between; a file of
    // one piece keeps its compressed bytes and is not read again.
    uint64_t stored = size;
    std::vector<std::pair<uLong, uLong>> sums;  // compressed length, crc32 of the piece
    bool ok = true;
    if (compress) {
        stored = 0;
        for (uint32_t i = 0; i < pieces && ok; ++i) {
            uint32_t length = std::min<uint32_t>(kQarPieceSize, size - i * kQarPieceSize);
            uLongf packedLength = kQarCompressBound;
            ok = ReadExactly(fd, piece, length, static_cast<uint64_t>(i) * kQarPieceSize) &&
                 compress2(packed, &packedLength, piece, length, Z_DEFAULT_COMPRESSION) == Z_OK;
            sums.emplace_back(packedLength, crc32(0, piece, length));
            stored += 4 + packedLength;
        }
        if (ok && stored > 0xFFFFFFFFull) {
            close(fd);
            SetError(QAR_ERROR_ARGUMENT);
            return nullptr;
        }
    }
    if (!ok) {
        close(fd);
        SetError(QAR_ERROR_NOT_FOUND);
        return nullptr;
    }

    QarLink* link = AddFileEntry(packagePath.c_str(), static_cast<uint32_t>(stored), failIfExists);
    if (!link) {
        close(fd);
        return nullptr;
    }
    if (auto hook = g_importPassHook.load()) hook(sourcePath);
    auto put = [&](const void* data, uint32_t length) {
        return length == 0 || WriteEntry(data, length, 0) == static_cast<int>(length);
    };
    bool changed = false;
    bool written = true;
    if (compress) {
        link->info->flags |= QAR_COMPRESSED;
        link->info->unpackedSize = size;
        for (uint32_t i = 0; i < pieces && written && !changed; ++i) {
            uint32_t length = std::min<uint32_t>(kQarPieceSize, size - i * kQarPieceSize);
            uLongf packedLength = sums[i].first;
            if (pieces > 1) {
                packedLength = kQarCompressBound;
                if (!ReadExactly(fd, piece, length, static_cast<uint64_t>(i) * kQarPieceSize) ||
                    compress2(packed, &packedLength, piece, length, Z_DEFAULT_COMPRESSION) != Z_OK ||
                    packedLength != sums[i].first || crc32(0, piece, length) != sums[i].second) {
                    changed = true;
                    break;
                }
            }
            uint8_t field[4];
            WriteU32(field, static_cast<uint32_t>(packedLength));
            written = put(field, 4) && put(packed, static_cast<uint32_t>(packedLength));
        }
    } else {
        for (uint32_t i = 0; i < pieces && written; ++i) {
            uint32_t length = std::min<uint32_t>(kQarPieceSize, size - i * kQarPieceSize);
            if (!ReadExactly(fd, piece, length, static_cast<uint64_t>(i) * kQarPieceSize)) {
                changed = true;
                break;
            }
            written = put(piece, length);
        }
    }
    // A file that grew since it was sized has changed too.
    uint8_t extra;
    if (!changed && written && qar::ReadAt(fd, &extra, 1, size) != 0) changed = true;
    close(fd);
    if (changed || !written) {
        std::string fileName = link->info->name;
        DeleteFileRecord(fileName, link->parent);
        SetError(changed ? QAR_ERROR_NOT_FOUND : QAR_ERROR_CREATE);
        return nullptr;
    }
    return link;
}

QarDirectory* CQar::AddFolderFromDisk(const char* directoryPath, const char* sourceFolder, bool compress,
                                      bool failIfExists, QarProgressCallback progress) {
    if (!CanEdit()) return nullptr;
    if (!sourceFolder || !*sourceFolder) return nullptr;
    std::string source = sourceFolder;
    DropTrailing(source);
    std::string directory = directoryPath ? qar::Backslashed(directoryPath) : std::string();
    bool directoryGiven = directoryPath && *directoryPath;
    DropTrailing(directory);
    if (source.empty() || (directoryGiven && directory.empty())) {
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    size_t slash = qar::LastSeparator(source);
    if (slash != std::string::npos) {
        std::string last = source.substr(slash + 1);
        if (last == "." || last == "..") {  // a folder named by a relative step has no name of its own
            SetError(QAR_ERROR_BAD_PATH);
            return nullptr;
        }
        directory = directory.empty() ? last : directory + "\\" + last;
    }
    QarDirectory* target = FindDirectory(directory.c_str());
    if (!target) target = AddDirectory(directory.c_str());
    if (!target) {
        SetError(QAR_ERROR_BAD_PATH);
        return nullptr;
    }
    AddFolderContents(directory.c_str(), source.c_str(), compress, failIfExists, progress);
    return FindDirectory(directory.c_str());
}

QarDirectory* CQar::AddFolderContents(const char* directoryPath, const char* sourceFolder, bool compress,
                                      bool failIfExists, QarProgressCallback progress) {
    if (!IsWritable() || !directoryPath || !sourceFolder) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    if (!*sourceFolder) return nullptr;
    std::string directory = qar::Backslashed(directoryPath);
    DropTrailing(directory);
    bool stopped = false;
    ImportQarTree(*this, directory, sourceFolder, compress, failIfExists, progress, nullptr, &stopped);
    if (stopped) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    return FindDirectory(directory.c_str());
}

// ---------------------------------------------------------------------------
// Copy between packages

QarLink* CQar::CopyEntry(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination, bool failIfExists) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return nullptr;
    }
    if (!source || source == this || !sourceLink || !sourceLink->location || !sourceLink->info || !destination) {
        SetError(QAR_ERROR_ARGUMENT);
        return nullptr;
    }
    if (!IsWritable()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return nullptr;
    }
    std::string directoryPath = GetDirectoryPath(destination);
    NameKeyState directoryKey;
    if (!directoryPath.empty()) directoryKey = AdvanceNameKey(AdvanceNameKey({}, directoryPath.data(), directoryPath.size()), "\\", 1);
    return CopyEntryInto(source, sourceLink, destination, directoryPath, directoryKey, failIfExists);
}

QarLink* CQar::CopyEntryInto(CQarInterface* source, QarLink* sourceLink, QarDirectory* destination,
                             const std::string& directoryPath, const NameKeyState& directoryKey, bool failIfExists) {
    QarLocation* location = sourceLink->location;
    const QarInfo sourceInfo = *sourceLink->info;
    if (!source->OpenEntry(location, 0)) return nullptr;

    const bool compressed = (sourceInfo.flags & QAR_COMPRESSED) != 0;
    const bool unpack = compressed && !m_keepCompressed && (sourceInfo.flags & QAR_UNPACK_ON_INSTALL);
    QarChunkBuffers& buffers = ChunkBuffers();
    auto read = [&](uint8_t* buffer, uint32_t length) {
        return source->ReadEntry(buffer, length, 0) == static_cast<int>(length);
    };
    // The source is read and checked before the new record is sized, so that
    // a source that claims more than it holds never makes this package grow:
    // its blocks lie inside its data area and its last byte can be read; a
    // copy that unpacks walks all chunks first and takes the sum it finds
    // (a recorded unpacked size must agree with it).
    const QarHeader* sourceHeader = source->GetHeader();
    const uint32_t storedSize = location->storedSize;
    uint8_t last = 0;
    if (!sourceHeader || sourceHeader->blockSize == 0 ||
        uint64_t{location->startBlock} + qar::BlocksFor(storedSize, sourceHeader->blockSize) > sourceHeader->blockCount ||
        (storedSize > 0 && (!source->SeekEntry(storedSize - 1, 0, 0) || source->ReadEntry(&last, 1, 0) != 1)) ||
        !source->OpenEntry(location, 0)) {
        SetError(QAR_ERROR_NOT_PACKAGE);
        return nullptr;
    }
    uint64_t size = storedSize;
    if (unpack) {
        uint64_t total = 0;
        QarChunkStatus status =
            UnpackQarChunks(storedSize, buffers, read, [](const uint8_t*, uint32_t) { return true; }, &total);
        if (status != QarChunkStatus::Ok || total > 0xFFFFFFFFull ||
            (sourceInfo.unpackedSize != 0 && total != sourceInfo.unpackedSize) || !source->OpenEntry(location, 0)) {
            SetError(QAR_ERROR_NOT_PACKAGE);
            return nullptr;
        }
        size = total;
    }
    std::string name = sourceInfo.name;
    QarLink* link = AddFileRecord(directoryPath, name, static_cast<uint32_t>(size), destination, failIfExists, &directoryKey);
    if (!link) return nullptr;

    auto put = [&](const uint8_t* data, uint32_t length) {
        return length == 0 || WriteEntry(data, length, 0) == static_cast<int>(length);
    };
    bool ok = source->OpenEntry(location, 0);
    uint64_t copied = 0;
    if (ok && unpack) {
        QarChunkStatus status = UnpackQarChunks(location->storedSize, buffers, read, put, &copied);
        ok = status == QarChunkStatus::Ok;
    } else if (ok) {
        uint8_t* piece = buffers.unpacked.get();
        for (uint32_t left = location->storedSize; left > 0 && ok;) {
            uint32_t length = std::min(left, kQarPieceSize);
            ok = read(piece, length) && put(piece, length);
            copied += length;
            left -= length;
        }
    }
    // The new record must hold exactly what it was sized for.
    if (!ok || copied != size) {
        DeleteFileRecord(name, destination);
        SetError(ok ? QAR_ERROR_NOT_PACKAGE : QAR_ERROR_NOT_FOUND);
        return nullptr;
    }
    link->info->flags |= sourceInfo.flags;
    if (unpack) link->info->flags &= ~(QAR_COMPRESSED | QAR_UNPACK_ON_INSTALL);
    link->info->unpackedSize = 0;  // a chunk-form copy does not carry the unpacked size over
    return link;
}

bool CQar::MergeDirectory(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destination,
                          bool failIfExists, QarProgressCallback progress) {
    // A package merged into itself would walk into what it has just made.
    if (!source || source == this || !sourceDirectory || !destination) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (!CanEdit()) return false;
    // Depth first with an explicit stack: a package's tree can be as deep as
    // it has directories, and it comes from outside. The destination's path
    // and the key state of that path grow and shrink with the walk, so no
    // path is built again from the root for each directory or file.
    struct Frame {
        QarDirectory* from;
        QarDirectory* to;
        std::map<std::string, QarDirectory*>::const_iterator next;  // the next subdirectory to visit
        size_t pathLength;
        NameKeyState key;  // of the path with its trailing separator
    };
    std::string path = GetDirectoryPath(destination);
    NameKeyState rootKey;
    if (!path.empty()) rootKey = AdvanceNameKey(AdvanceNameKey({}, path.data(), path.size()), "\\", 1);
    bool allCopied = true;
    // Copies the files of the frame on top; false when writing has ended.
    auto copyFiles = [&](const Frame& frame) {
        for (const auto& [name, link] : frame.from->files) {
            if (!link->location) continue;
            if (CopyEntryInto(source, link, frame.to, path, frame.key, failIfExists)) {
                if (progress) {
                    path.append(path.empty() ? "" : "\\").append(name);
                    progress(path.c_str());
                    path.resize(frame.pathLength);
                }
                source->CloseEntry(0);
            } else {
                allCopied = false;
                if (!IsWritable()) return false;
            }
        }
        return true;
    };
    std::vector<Frame> stack{{sourceDirectory, destination, sourceDirectory->directories.begin(), path.size(), rootKey}};
    if (!copyFiles(stack.back())) return false;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.from->directories.end()) {
            stack.pop_back();
            if (!stack.empty()) path.resize(stack.back().pathLength);
            continue;
        }
        const std::string& name = top.next->first;
        QarDirectory* sub = top.next->second;
        ++top.next;
        auto found = top.to->directories.find(name);
        QarDirectory* target = found != top.to->directories.end() ? found->second : AddDirectoryRecord(name, top.to);
        if (!target) {
            allCopied = false;
            if (!IsWritable()) return false;
            continue;
        }
        NameKeyState key = AdvanceNameKey(AdvanceNameKey(top.key, name.data(), name.size()), "\\", 1);
        path.append(path.empty() ? "" : "\\").append(name);
        stack.push_back({sub, target, sub->directories.begin(), path.size(), key});
        if (!copyFiles(stack.back())) return false;
    }
    return allCopied;
}

bool CQar::MergeDirectoryAs(CQarInterface* source, QarDirectory* sourceDirectory, QarDirectory* destinationParent,
                            bool failIfExists, QarProgressCallback progress) {
    if (!source || !sourceDirectory || !sourceDirectory->link || !sourceDirectory->link->info || !destinationParent) {
        SetError(QAR_ERROR_ARGUMENT);
        return false;
    }
    if (!CanEdit()) return false;
    std::string name = sourceDirectory->link->info->name;
    auto found = destinationParent->directories.find(name);
    QarDirectory* target =
        found != destinationParent->directories.end() ? found->second : AddDirectoryRecord(name, destinationParent);
    if (!target) return false;
    return MergeDirectory(source, sourceDirectory, target, failIfExists, progress);
}

bool CQar::MergePackage(const char* path, uint64_t base, QarProgressCallback progress) {
    if (!IsOpen() || !HasTree()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    // Read-only with its tree: the other package is never written, and a
    // read-only file merges as well as any.
    CQar other;
    if (!other.Open(path, base, QAR_OPEN_TREE) || !other.GetRoot()) return false;
    return MergeDirectory(&other, other.GetRoot(), m_root, false, progress);
}

// ---------------------------------------------------------------------------
// Export to disk

// Copies the entry at location into the file at target (an engine path).
bool CQar::SaveEntry(QarLocation* location, bool unpack, uint32_t expectUnpacked, const std::string& target) {
    size_t slash = qar::LastSeparator(target);
    std::string folderPath = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    platform::CFolder folder;
    if (name.empty() || !folder.Open(folderPath.c_str())) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    SaveResult result = SaveEntryInto(*this, location, unpack, expectUnpacked, folder, name.c_str(), ChunkBuffers());
    if (result != SaveResult::Ok) SetError(SaveErrorCode(result));
    return result == SaveResult::Ok;
}

bool CQar::ExtractFile(QarLink* link, const char* destinationPath) {
    if (!link || !link->location || !link->info || !destinationPath || !*destinationPath) {
        SetError(QAR_ERROR_NOT_FOUND);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    bool compressed = (link->info->flags & QAR_COMPRESSED) != 0;
    return SaveEntry(link->location, compressed, compressed ? link->info->unpackedSize : 0, destinationPath);
}

bool CQar::ExtractFileByPath(const char* path, const char* destinationPath) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    return ExtractFile(path ? FindFile(path) : nullptr, destinationPath);
}

uint32_t CQar::ExtractDirectoryTree(const char* destinationFolder, QarDirectory* directory,
                                    QarProgressCallback progress, bool itself) {
    if (!directory || !directory->link || !directory->link->info || !destinationFolder) {
        SetError(QAR_ERROR_ARGUMENT);
        return 1;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return 1;
    }
    std::string folder = destinationFolder;
    if (itself) {
        std::string name = directory->link->info->name;
        folder += "\\" + name;
        // The directory's own name comes from the package as well.
        if (!IsSafeEntryName(name) || platform::IsSymbolicLink(folder.c_str())) {
            SetError(QAR_ERROR_BAD_PATH);
            return 1;
        }
    }
    int firstCode = 0;
    uint32_t skipped = ExtractQarTree(*this, directory, folder, progress, [&](const std::string&, eQarSkip reason) {
        if (firstCode != 0) return;
        if (reason == eQarSkip::EntryDamaged) firstCode = QAR_ERROR_NOT_PACKAGE;
        else if (reason == eQarSkip::WriteFailed) firstCode = QAR_ERROR_CREATE;
        else firstCode = QAR_ERROR_BAD_PATH;
    });
    if (firstCode) SetError(firstCode);
    return skipped;
}

void CQar::ExtractDirectory(const char* destinationFolder, QarDirectory* directory, QarProgressCallback progress) {
    ExtractDirectoryTree(destinationFolder, directory, progress, true);
}

void CQar::ExtractDirectoryContents(const char* destinationFolder, QarDirectory* directory,
                                    QarProgressCallback progress) {
    ExtractDirectoryTree(destinationFolder, directory, progress, false);
}

bool CQar::ExtractDirectoryByPath(const char* directoryPath, const char* destinationFolder,
                                  QarProgressCallback progress) {
    return ExtractByPath(directoryPath, destinationFolder, progress, true);
}

bool CQar::ExtractDirectoryContentsByPath(const char* directoryPath, const char* destinationFolder,
                                          QarProgressCallback progress) {
    return ExtractByPath(directoryPath, destinationFolder, progress, false);
}

bool CQar::ExtractByPath(const char* directoryPath, const char* destinationFolder, QarProgressCallback progress,
                         bool itself) {
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    QarDirectory* directory = directoryPath ? FindDirectory(directoryPath) : nullptr;
    if (!directory || !destinationFolder) {
        SetError(QAR_ERROR_DIR_NOT_FOUND);
        return false;
    }
    std::string folder = destinationFolder;
    DropTrailing(folder);
    if (folder.empty()) {
        SetError(QAR_ERROR_BAD_PATH);
        return false;
    }
    return ExtractDirectoryTree(folder.c_str(), directory, progress, itself) == 0;
}

bool CQar::ExportAllByKey(const char* destinationFolder) {
    if (!IsOpen() || !(m_openFlags & QAR_OPEN_KEY_INDEX) || !destinationFolder || !*destinationFolder) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy) {
        SetError(QAR_ERROR_BUSY);
        return false;
    }
    std::string folder = destinationFolder;
    DropTrailing(folder);
    if (folder.empty()) folder = destinationFolder;  // the root folder
    if (!CreateDirectoryTree(folder.c_str())) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    // Entries at block 0 are exported too: that is where the first file of
    // every package this engine creates lives. Names are the key as a signed
    // decimal, safe by construction.
    std::vector<std::pair<FileKey, QarLocation*>> entries;
    m_locationIndex.ForEach([&](FileKey key, QarLocation* location) {
        if (key != 0 && location && location->storedSize != 0) entries.emplace_back(key, location);
    });
    std::sort(entries.begin(), entries.end());
    platform::CFolder target;
    if (!target.Open(folder.c_str())) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    bool allSaved = true;
    for (const auto& [key, location] : entries) {
        char name[32];
        snprintf(name, sizeof name, "%" PRId64, static_cast<int64_t>(key));
        SaveResult result = SaveEntryInto(*this, location, false, 0, target, name, ChunkBuffers());
        if (result != SaveResult::Ok) {
            SetError(SaveErrorCode(result));
            allSaved = false;
        }
    }
    return allSaved;
}

// ---------------------------------------------------------------------------
// Records on disk and key catalogues

bool CQar::EnumerateDirectory(const char* path, QarEnumerateCallback callback, bool wantDirectories) {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy || !path || !callback) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    // The tables as last committed (or read): unsaved changes are not on disk.
    const QarHeader& header = m_snapshot;
    const uint64_t count = static_cast<uint64_t>(header.directoryCount) + header.fileCount;
    const uint64_t locations = m_base + header.recordTableOffset;
    const uint64_t infos = locations + count * qar::kLocationSize;
    auto readLocation = [&](uint64_t index, QarLocation& out) {
        uint8_t raw[qar::kLocationSize];
        if (index >= count || !ReadExactly(m_handles[0], raw, sizeof raw, locations + index * qar::kLocationSize)) return false;
        out = qar::DecodeLocation(raw);
        return true;
    };
    // Children of a directory record, bounded by the record count, read in batches.
    auto forChildren = [&](const QarLocation& directory, const std::function<bool(const QarInfo&, uint64_t)>& visit) {
        uint64_t first = directory.startBlock;
        uint64_t end = first + directory.storedSize;
        if (end > count) return false;
        std::vector<uint8_t> raw;
        for (uint64_t at = first; at < end;) {
            uint64_t batch = std::min<uint64_t>(end - at, 4096);
            raw.resize(batch * qar::kInfoSize);
            if (!ReadExactly(m_handles[0], raw.data(), raw.size(), infos + at * qar::kInfoSize)) return false;
            for (uint64_t i = 0; i < batch; ++i) {
                if (!visit(qar::DecodeInfo(&raw[i * qar::kInfoSize]), at + i)) return true;
            }
            at += batch;
        }
        return true;
    };

    QarLocation current{};
    if (!readLocation(0, current)) {
        SetError(QAR_ERROR_NOT_PACKAGE);
        return false;
    }
    // The directories of the path down to its first empty name, whose
    // children are listed.
    std::vector<std::string> components;
    qar::ForEachName(qar::Backslashed(path), [&](std::string_view part) {
        if (part.empty()) return false;
        components.emplace_back(part);
        return true;
    });
    for (size_t next = 0;; ++next) {
        if (next == components.size()) {
            bool ok = forChildren(current, [&](const QarInfo& info, uint64_t) {
                if (wantDirectories ? (info.flags & QAR_DIRECTORY) != 0 : (info.flags & QAR_FILE) != 0) callback(&info);
                return true;
            });
            if (!ok) SetError(QAR_ERROR_NOT_PACKAGE);
            return ok;
        }
        const std::string& component = components[next];
        uint64_t found = UINT64_MAX;
        bool ok = forChildren(current, [&](const QarInfo& info, uint64_t index) {
            if ((info.flags & QAR_DIRECTORY) && platform::EqualsIgnoreAsciiCase(info.name, component)) {
                found = index;
                return false;
            }
            return true;
        });
        if (!ok || found == UINT64_MAX) {
            SetError(ok ? QAR_ERROR_BAD_PATH : QAR_ERROR_NOT_PACKAGE);
            return false;
        }
        if (!readLocation(found, current)) {
            SetError(QAR_ERROR_NOT_PACKAGE);
            return false;
        }
    }
}

bool CQar::WriteKeyCatalogue(const char* destinationFile, const char* directoryPath) {
    if (!IsOpen()) {
        SetError(QAR_ERROR_NOT_OPEN);
        return false;
    }
    if (m_busy || !destinationFile || !*destinationFile || !directoryPath) {
        SetError(QAR_ERROR_CREATE);
        return false;
    }
    QarDirectory* start = FindDirectory(directoryPath);
    if (!start) return false;
    std::vector<FileKey> keys;
    std::deque<QarDirectory*> queue{start};
    while (!queue.empty()) {
        QarDirectory* directory = queue.front();
        queue.pop_front();
        for (const auto& [name, link] : directory->files) {
            if (link->location) keys.push_back(link->location->nameKey);
        }
        for (const auto& [name, sub] : directory->directories) queue.push_back(sub);
    }
    if (!WriteKeyCatalogueFile(destinationFile, keys)) {
        SetError(QAR_ERROR_BAD_PATH);
        return false;
    }
    return true;
}
