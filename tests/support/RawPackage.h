// Packages written record by record, for shapes the package object would
// take too long to build (a tree thousands of directories deep) or refuses to
// build at all (an entry that claims more bytes than the file holds).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "package/NameKey.h"
#include "package/QarFormat.h"

namespace rawqar {

struct Record {
    uint32_t first = 0;  // directory: firstChild; file: startBlock
    uint32_t count = 0;  // directory: childCount; file: storedSize
    FileKey key = 0;
    std::string name;
    uint32_t flags = QAR_DIRECTORY;
    uint32_t unpackedSize = 0;
};

// Writes a package of 'blocks' blocks of 128 bytes (filled from 'data', the
// rest zero), no free runs, and the records as given (record 0 is the root).
inline bool Write(const std::string& path, const std::vector<Record>& records, uint32_t blocks = 1,
                  const std::string& data = std::string(), uint32_t tag = 0) {
    QarHeader h = qar::FreshHeader();
    h.dirtyMark = 0;
    h.packageTag = tag;
    h.blockCount = blocks;
    h.dataAreaSize = uint64_t{blocks} * h.blockSize;
    h.freeTableOffset = h.headerAreaSize + h.dataAreaSize;
    h.freeRunCount = 0;
    h.recordTableOffset = h.freeTableOffset;
    h.directoryCount = 0;
    h.fileCount = 0;
    for (const Record& r : records) (r.flags & QAR_DIRECTORY ? h.directoryCount : h.fileCount) += 1;
    std::vector<uint8_t> bytes(qar::TableEnd(h), 0);
    qar::EncodeHeader(h, bytes.data());
    QarHeader copy2 = h;
    copy2.dirtyMark = 1;
    qar::EncodeHeader(copy2, &bytes[qar::kHeaderSize]);
    for (size_t i = 0; i < data.size() && h.headerAreaSize + i < h.freeTableOffset; ++i)
        bytes[h.headerAreaSize + i] = static_cast<uint8_t>(data[i]);
    const size_t n = records.size();
    for (size_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        qar::EncodeLocation(QarLocation{r.first, r.count, r.key},
                            &bytes[h.recordTableOffset + i * qar::kLocationSize]);
        QarInfo info{};
        for (size_t k = 0; k < r.name.size() && k < QAR_MAX_NAME; ++k) info.name[k] = r.name[k];
        info.flags = r.flags;
        info.unpackedSize = r.unpackedSize;
        qar::EncodeInfo(info, &bytes[h.recordTableOffset + n * qar::kLocationSize + i * qar::kInfoSize]);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A chain of 'depth' directories below the root, each named 'link' (the
// first one 'top' when given), the last one holding the file "f.txt" with
// the bytes "deep". The root is record 0, directory k is record k, the file
// is record depth + 1.
inline bool WriteChain(const std::string& path, uint32_t depth, const std::string& top = std::string(),
                       const std::string& link = "d", uint32_t tag = 0) {
    std::vector<Record> records(depth + 2);
    records[0] = Record{1, 1, 0, "Root", QAR_DIRECTORY, 0};
    std::string filePath;
    for (uint32_t k = 1; k <= depth; ++k) {
        std::string name = k == 1 && !top.empty() ? top : link;
        records[k] = Record{k + 1, 1, 0, name, QAR_DIRECTORY, 0};
        filePath += name + "\\";
    }
    filePath += "f.txt";
    records[depth + 1] = Record{0, 4, ComputeNameKey(filePath.c_str()), "f.txt", QAR_FILE, 0};
    return Write(path, records, 1, "deep", tag);
}

// A package whose header claims 'directories' + 'files' records over one
// block, the record table being a hole: the file is resized to the size the
// claim needs without writing it (a sparse file).
inline bool WriteClaimedCounts(const std::string& path, uint32_t directories, uint32_t files) {
    QarHeader h = qar::FreshHeader();
    h.dirtyMark = 0;
    h.blockCount = 1;
    h.dataAreaSize = h.blockSize;
    h.freeTableOffset = h.headerAreaSize + h.dataAreaSize;
    h.freeRunCount = 0;
    h.recordTableOffset = h.freeTableOffset;
    h.directoryCount = directories;
    h.fileCount = files;
    uint8_t bytes[2 * qar::kHeaderSize];
    qar::EncodeHeader(h, bytes);
    h.dirtyMark = 1;
    qar::EncodeHeader(h, bytes + qar::kHeaderSize);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    std::filesystem::resize_file(path, qar::TableEnd(h), error);
    return ok && !error;
}

}  // namespace rawqar
