// Packages from arbitrary bytes: opened in every open mode, the tree walked,
// every entry read on every channel (compressed ones unpacked), every path
// and key looked up; opened for writing, a file added, committed and read
// back; and `qar check`'s checker over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "tools/qar/Check.h"

namespace {

// Reads a whole entry on one channel; empty when it cannot be opened.
std::string ReadAll(CQar& qar, QarLocation* location, int channel) {
    std::string out;
    if (!qar.OpenEntry(location, channel)) return out;
    char buffer[1024];
    for (int n; (n = qar.ReadEntry(buffer, sizeof buffer, channel)) > 0;) out.append(buffer, static_cast<size_t>(n));
    qar.SeekEntry(0, SEEK_END, channel);
    qar.SeekEntry(1, SEEK_SET, channel);
    qar.ReadEntry(buffer, 1, channel);
    qar.CloseEntry(channel);
    return out;
}

void ReadEntry(CQar& qar, QarLocation* location, uint32_t flags, int channel) {
    std::string stored = ReadAll(qar, location, channel);
    if (flags & QAR_COMPRESSED) {
        uint64_t total = 0;
        std::vector<uint8_t> unpacked;
        qar::WalkChunks(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), total, &unpacked);
    }
}

// Every directory and file below the root, without recursion.
void WalkTree(CQar& qar) {
    struct Pending {
        QarDirectory* directory;
        std::string path;
    };
    std::vector<Pending> todo;
    if (qar.GetRoot()) todo.push_back({qar.GetRoot(), ""});
    int channel = 0;
    while (!todo.empty()) {
        Pending at = std::move(todo.back());
        todo.pop_back();
        qar.GetDirectoryPath(at.directory);
        for (auto& [name, sub] : at.directory->directories) {
            std::string path = at.path + name;
            qar.FindDirectory(path.c_str());
            todo.push_back({sub, path + "\\"});
        }
        for (auto& [name, link] : at.directory->files) {
            std::string path = at.path + name;
            ReadEntry(qar, link->location, link->info->flags, channel);
            channel = (channel + 1) % 3;
            qar.FindFile(path.c_str());
            qar.FindLocation(path.c_str());
            if (QarLocation* byKey = qar.OpenByKey(link->location->nameKey, 2)) ReadAll(qar, byKey, 2);
            qar.OpenFileAndGetOffset(path.c_str(), 1);
            qar.GetEntrySize(1);
        }
    }
}

// Lookups that need no tree: names a package commonly holds, by path and key.
void LookUp(CQar& qar) {
    for (const char* path : {"a", "a\\b", "readme.txt", "items\\000\\00001.tex", "..", "\\"}) {
        FileKey key = qar.GetNameKey(path);
        if (QarLocation* location = qar.FindLocationByKey(key)) ReadAll(qar, location, 0);
        if (QarLocation* location = qar.OpenFile(path, 1)) ReadAll(qar, location, 1);
        qar.OpenLinkByKey(ComputeNameKey(path), 2);
    }
}

// A package open for writing takes a new file, and what it committed reads back.
void AddAndReadBack(CQar& qar, const std::string& path) {
    static const std::string content(300, 'q');
    if (!qar.WriteFile("fuzz\\added.bin", content.data(), static_cast<uint32_t>(content.size()), false, false)) return;
    if (!qar.Commit()) return;
    qar.Close();
    CQar again;
    if (!again.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) fuzz::Fail("a package just committed does not open");
    QarLink* link = again.FindFile("fuzz\\added.bin");
    FUZZ_CHECK(link != nullptr);
    FUZZ_CHECK(ReadAll(again, link->location, 0) == content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        qar::fault::SkipSyncs(true);  // nothing here survives the process anyway
        return fuzz::ScratchFolder() + "/input.qar";
    }();
    fuzz::WriteBytes(path, data, size);

    sCheckReport_t report;
    CheckPackage(path, report);

    static const uint32_t kReadModes[] = {
        QAR_OPEN_READ,
        QAR_OPEN_READ | QAR_OPEN_TREE,
        QAR_OPEN_READ | QAR_OPEN_KEY_INDEX,
        QAR_OPEN_READ | QAR_OPEN_TREE | QAR_OPEN_NAME_KEYS,
        QAR_OPEN_READ | QAR_OPEN_TREE | QAR_OPEN_KEY_INDEX | QAR_OPEN_NAME_KEYS,
    };
    for (uint32_t mode : kReadModes) {
        CQar qar;
        if (!qar.Open(path.c_str(), 0, mode)) continue;
        if (mode & QAR_OPEN_TREE) WalkTree(qar);
        LookUp(qar);
    }
    // Last, as it changes the file.
    CQar qar;
    if (qar.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE)) {
        WalkTree(qar);
        AddAndReadBack(qar, path);
    }
    return 0;
}
