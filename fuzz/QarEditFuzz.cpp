// A valid package opened for writing takes a fuzzed sequence of edits
// (stored and compressed adds, replacements, deletions of files and
// directories), commits, auto-commit switches and reopenings. After every
// commit a second, read-only package object must find exactly the files the
// edits left, each byte for byte; between commits the writer must read back
// what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "tools/qar/Check.h"

namespace {

using Content = std::map<std::string, std::string>;

constexpr int kMaxOperations = 48;

std::string ReadStored(CQar& qar, QarLocation* location) {
    std::string out;
    if (!qar.OpenEntry(location, 1)) return "<cannot open>";
    char buffer[4096];
    for (int n; (n = qar.ReadEntry(buffer, sizeof buffer, 1)) > 0;) out.append(buffer, static_cast<size_t>(n));
    qar.CloseEntry(1);
    return out;
}

// The content of a file as the edits gave it (compressed files unpacked).
std::string ReadContent(CQar& qar, QarLink* link) {
    std::string stored = ReadStored(qar, link->location);
    if (!(link->info->flags & QAR_COMPRESSED)) return stored;
    uint64_t total = 0;
    std::vector<uint8_t> unpacked;
    if (!qar::WalkChunks(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), total, &unpacked))
        return "<bad chunks>";
    return std::string(unpacked.begin(), unpacked.end());
}

Content Snapshot(CQar& qar) {
    Content content;
    struct Pending {
        QarDirectory* directory;
        std::string prefix;
    };
    std::vector<Pending> todo{{qar.GetRoot(), ""}};
    while (!todo.empty()) {
        Pending at = std::move(todo.back());
        todo.pop_back();
        if (!at.directory) continue;
        for (auto& [name, sub] : at.directory->directories) todo.push_back({sub, at.prefix + name + "\\"});
        for (auto& [name, link] : at.directory->files) content[at.prefix + name] = ReadContent(qar, link);
    }
    return content;
}

// What a fresh reader finds in the file must be what was committed, and the
// checker must find nothing wrong with it (a free run over a file's blocks
// would let the next writer overwrite that file).
void CheckCommitted(const std::string& path, const Content& expected) {
    sCheckReport_t report;
    if (!CheckPackage(path, report)) fuzz::Fail("committed package cannot be checked");
    for (const std::string& problem : report.problems) {
        // The edits may name a file like a directory beside it ("a" and
        // "a\\b"): the format and the writer allow it, and the checker reports
        // it because extraction cannot make both.
        if (problem.find("the name appears twice in its directory") != std::string::npos) continue;
        std::fprintf(stderr, "%s\n", problem.c_str());
        fuzz::Fail("the checker finds problems in the committed package");
    }
    CQar reader;
    if (!reader.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) fuzz::Fail("committed package does not open");
    Content found = Snapshot(reader);
    if (found.size() != expected.size()) fuzz::Fail("committed package holds another number of files");
    for (const auto& [name, bytes] : expected) {
        auto it = found.find(name);
        if (it == found.end()) fuzz::Fail("a committed file is missing");
        if (it->second != bytes) fuzz::Fail("a committed file reads back different bytes");
    }
}

const char* const kDirectories[] = {"", "a\\", "a\\b\\", "c\\", "a\\b\\d\\"};
const char* const kNames[] = {"x", "y.tex", "z.map", "a", "b", "long-name-of-thirty-two-bytes.ab"};

std::string PathFrom(fuzz::Input& in) {
    std::string path = kDirectories[in.U8() % std::size(kDirectories)];
    return path + kNames[in.U8() % std::size(kNames)];
}

std::string ContentFrom(fuzz::Input& in) {
    uint32_t size = in.U16() % 8192;
    if (in.U8() == 0xFF) size = 0x40000 + size * 16;  // now and then more than one compressed chunk
    const uint8_t seed = in.U8();
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i % 251) * (i / 256 % 3));
    return bytes;
}

void EraseDirectory(Content& model, const std::string& directory) {
    const std::string prefix = directory + "\\";
    for (auto it = model.begin(); it != model.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? model.erase(it) : std::next(it);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchFolder() + "/edit.qar";
    // The seed package, made once: two directories and three files.
    static const Content seed = {{"a\\x", std::string(700, 'x')}, {"a\\b\\y.tex", "tex"}, {"z.map", std::string(5000, 'z')}};
    static const std::string seedBytes = [] {
        qar::fault::SkipSyncs(true);
        CQar qar;
        if (!qar.Create(path.c_str(), 4096, false)) fuzz::Fail("seed package cannot be made");
        for (const auto& [name, bytes] : seed) {
            if (!qar.WriteFile(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), name == "z.map", false))
                fuzz::Fail("seed file cannot be written");
        }
        qar.Close();
        FILE* file = std::fopen(path.c_str(), "rb");
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
        std::fclose(file);
        return out;
    }();
    fuzz::WriteBytes(path, seedBytes.data(), seedBytes.size());

    fuzz::Input in(data, size);
    Content model = seed;
    auto qar = std::make_unique<CQar>();
    if (!qar->Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE)) fuzz::Fail("seed package does not open");
    qar->SetGrowSize(4096);
    for (int op = 0; op < kMaxOperations && !in.Empty(); ++op) {
        switch (in.U8() % 8) {
            case 0:
            case 1: {  // add or replace, stored or compressed
                const bool compress = in.Bool();
                std::string name = PathFrom(in), bytes = ContentFrom(in);
                if (qar->WriteFile(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), compress, false)) {
                    model[name] = bytes;
                    QarLink* link = qar->FindFile(name.c_str());
                    FUZZ_CHECK(link != nullptr);
                    FUZZ_CHECK(ReadContent(*qar, link) == bytes);
                }
                break;
            }
            case 2: {  // add only when new
                std::string name = PathFrom(in), bytes = ContentFrom(in);
                const bool existed = model.count(name) != 0;
                QarLink* link = qar->AddFileFromMemory(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                       true, false, false);
                if (existed) FUZZ_CHECK(link == nullptr);
                if (link) model[name] = bytes;
                break;
            }
            case 3: {
                std::string name = PathFrom(in);
                const bool existed = model.count(name) != 0;
                const bool deleted = qar->DeleteFileEntry(name.c_str());
                FUZZ_CHECK(deleted == existed);
                model.erase(name);
                break;
            }
            case 4: {
                std::string directory = kDirectories[1 + in.U8() % (std::size(kDirectories) - 1)];
                directory.pop_back();
                if (qar->DeleteDirectory(directory.c_str())) EraseDirectory(model, directory);
                break;
            }
            case 5:
                qar->Commit();  // false when nothing changed; what is on disk tells
                CheckCommitted(path, model);
                break;
            case 6:  // close (which commits) and open again
                qar->Close();
                CheckCommitted(path, model);
                qar = std::make_unique<CQar>();
                if (!qar->Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE)) fuzz::Fail("package does not reopen");
                qar->SetGrowSize(4096);
                break;
            case 7:
                qar->SetAutoCommit(in.Bool());
                break;
        }
    }
    qar->Close();
    CheckCommitted(path, model);
    return 0;
}
