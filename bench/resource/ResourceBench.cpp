// bench-resource: the resource manager's OpenTextureFile on a client folder
// of 20,000 images of 1 to 4 KiB in 8 texture catalogues; in each, half of the
// images lie loose in the catalogue's folder and half in its package.
//   loose hit     OpenTextureFile + Read of the whole stream   vs a plain read of the same file
//                 (over all folders, and in the first folder tried)
//   package hit   the same for an image in a package           vs one pread from an open file
//                 holding the packed images one after another (offset and
//                 size known: no lookup), and a plain read of a loose file
//   miss          a name no folder or package holds            vs one failed open
//   scene change  2,000 lookups spread over the catalogues: 800 loose, 1,000
//                 in packages, 200 missing   vs plain reads of 1,800 loose
//                 files and 200 failed opens
// A plain read does the loose hit's work with the exact native path: open,
// fstat for the size, read the whole file, close (POSIX calls); the first
// folder's hits are also shown against the same through stdio. A miss tries
// every loose folder (one per catalogue) and every package, so it is also
// measured on client folders of 1, 8, 32 and 128 catalogues. The failed
// open of the baseline is a plain fopen of a native path. Every case runs 5
// times; the ratios use the medians (CPU time).
// The data set is generated once under BENCH_RESOURCE_DATA (default: a
// folder below the system's temporary folder) and reused by later runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataStreamInterface.h"
#include "engine/EngineHostInterface.h"
#include "bench/common/CpuFeatures.h"
#include "core/Host.h"
#include "package/Qar.h"
#include "resource/StreamManager.h"
#include "testing/ClientFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;
constexpr int kCatalogues = 8;
constexpr const char* kStamp = "complete-v2";
constexpr int kRepetitions = 5;

// A host that names the client folder and answers everything else with nothing.
class BenchHost : public CEngineHostInterface {
public:
    std::string folder;
    HWND GetMainWindow() override { return nullptr; }
    const char* GetClientFolder() override { return folder.c_str(); }
    void ReportException(const char*, const char*, int, CSeException*, const char*) override { ++reports; }
    void OnSeaTideEnd(int, int) override {}
    void OnFrameEnd() override {}
    void OnDeviceLost() override {}
    void OnDeviceReleased() override {}
    void OnDeviceReset(D3DPRESENT_PARAMETERS*) override {}
    void OnDeviceRecreated() override {}
    const char* GetVersionText() override { return ""; }
    int GetBuildNumber() override { return 0; }
    bool ShouldCopyIniToSubFolder() override { return false; }
    bool IsSubFolderMode() override { return false; }
    const char* GetSubFolderName() override { return ""; }
    bool SkipPendingDownloads() override { return true; }
    void SendDownloadRequest(const void*, int) override {}
    void RequestDownload(const std::string&, int, int, int, int) override { ++downloads; }
    const char* GetDownloadFolder() override { return ""; }
    int IsEmbeddedWindow() override { return 0; }
    int reports = 0;
    int downloads = 0;
};

std::string ImageName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "lib%02d\\%03d\\%05d.tex", i % 50, (i / 50) % 400, i);
    return name;
}

void WriteCatalogue(const fs::path& path, const std::vector<std::string>& names) {
    const std::string bytes = KeyCatalogueBytes(names);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string NativeName(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

struct DataSet {
    fs::path root;
    std::vector<std::string> looseNames, packedNames, missNames;
    std::vector<std::string> firstFolderNames;  // loose images of the first catalogue
    std::vector<std::string> loosePaths;  // native, for the baseline
    std::vector<std::string> missPaths;   // native, for the baseline
    std::vector<std::string> sceneNames;  // a scene change: 800 loose, 1,000 packed, 200 missing
    std::vector<std::string> scenePaths;  // the same count of native paths, loose or missing
    std::vector<uint64_t> packedOffsets;  // each packed image in the concatenated file
    std::vector<uint32_t> packedSizes;

    fs::path Concatenated() const { return root / "packed.bin"; }

    fs::path Client(int catalogues) const { return root / ("client" + std::to_string(catalogues)) / "QuayArdent"; }

    DataSet() {
        const char* env = std::getenv("BENCH_RESOURCE_DATA");
        root = env && *env ? fs::path(env) : fs::temp_directory_path() / "engine-bench-resource";
        std::vector<std::vector<std::string>> catalogueNames(kCatalogues);
        std::vector<std::map<std::string, std::string>> packed(kCatalogues);
        uint32_t x = 0x13579BDFu;
        if (!Complete()) fs::create_directories(root);
        std::ofstream concatenated;
        if (!Complete()) concatenated.open(Concatenated(), std::ios::binary);
        uint64_t concatenatedSize = 0;
        for (int i = 0; i < kFiles; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            int catalogue = i % kCatalogues;
            std::string name = ImageName(i);
            catalogueNames[catalogue].push_back(name);
            std::string content(1024 + x % 3072, static_cast<char>('a' + i % 26));
            fs::path loose = Client(kCatalogues) / "Data" / ("Texture" + std::to_string(catalogue + 1));
            if (i % 2 == 0) {
                loose /= NativeName(name);
                looseNames.push_back(name);
                if (catalogue == 0) firstFolderNames.push_back(name);
                loosePaths.push_back(loose.string());
                if (!Complete()) {
                    fs::create_directories(loose.parent_path());
                    std::ofstream(loose, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
                }
            } else {
                packedNames.push_back(name);
                packedOffsets.push_back(concatenatedSize);
                packedSizes.push_back(static_cast<uint32_t>(content.size()));
                concatenatedSize += content.size();
                if (concatenated.is_open())
                    concatenated.write(content.data(), static_cast<std::streamsize>(content.size()));
                packed[catalogue][name] = content;
            }
            missNames.push_back("lib99\\" + name.substr(6));
        }
        const fs::path first = Client(kCatalogues) / "Data" / "Texture1";
        for (const std::string& name : missNames) missPaths.push_back((first / NativeName(name)).string());
        for (int i = 0; i < 2000; ++i) {
            // Every tenth missing, then alternately packed and loose.
            const size_t k = static_cast<size_t>(i) * 7;
            if (i % 10 == 9) {
                sceneNames.push_back(missNames[k % missNames.size()]);
                scenePaths.push_back(missPaths[k % missPaths.size()]);
            } else if (i % 2 == 0) {
                sceneNames.push_back(packedNames[k % packedNames.size()]);
                scenePaths.push_back(loosePaths[k % loosePaths.size()]);
            } else {
                sceneNames.push_back(looseNames[k % looseNames.size()]);
                scenePaths.push_back(loosePaths[k % loosePaths.size()]);
            }
        }
        if (Complete()) return;
        std::fprintf(stderr, "bench-resource: building the client folders under %s\n", root.string().c_str());
        for (int c = 0; c < kCatalogues; ++c) {
            fs::path data = Client(kCatalogues) / "Data";
            std::string stem = "Texture" + std::to_string(c + 1);
            WriteCatalogue(data / (stem + ".qar.hash"), catalogueNames[c]);
            CQar qar;
            qar.Create((data / (stem + ".qar")).string().c_str(), 8 << 20, false);
            for (const auto& [name, content] : packed[c]) {
                qar.AddFileFromMemory(name.c_str(), content.data(), static_cast<uint32_t>(content.size()), false,
                                      false, false);
            }
            qar.Close();
        }
        // Client folders for the scaling of a miss: catalogues without
        // loose folders or packages.
        for (int count : {1, 32, 128}) {
            fs::path data = Client(count) / "Data";
            fs::create_directories(data);
            for (int c = 0; c < count; ++c) {
                WriteCatalogue(data / ("Texture" + std::to_string(c + 1) + ".qar.hash"), {ImageName(c)});
            }
        }
        std::ofstream(root / kStamp) << "ok\n";
    }

    bool Complete() const { return fs::exists(root / kStamp); }
};

const DataSet& Data() {
    static DataSet data;
    return data;
}

// One resource manager per client folder, with its catalogues loaded.
struct Manager {
    BenchHost host;
    std::unique_ptr<CStreamManager> manager;
    explicit Manager(int catalogues) {
        host.folder = Data().Client(catalogues).string();
        SetHost(&host);
        manager = std::make_unique<CStreamManager>();
        manager->SetDownloadEnabled(true);
        manager->LoadHashFiles();
    }
};

Manager& ManagerFor(int catalogues) {
    static std::map<int, std::unique_ptr<Manager>> managers;
    auto& m = managers[catalogues];
    if (!m) m = std::make_unique<Manager>(catalogues);
    SetHost(&m->host);
    return *m;
}

std::vector<char>& Buffer() {
    static std::vector<char> buffer(1 << 16);
    return buffer;
}

size_t ReadStream(DataStreamInterface* stream) {
    if (!stream) return 0;
    size_t n = stream->Read(Buffer().data(), stream->GetSize());
    delete stream;
    return n;
}

void BM_LooseHit(benchmark::State& state) {
    CStreamManager& m = *ManagerFor(kCatalogues).manager;
    const auto& names = Data().looseNames;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        bytes += ReadStream(m.OpenTextureFile(names[i++ % names.size()].c_str(), true, 0, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LooseHit)->Repetitions(kRepetitions);

// Images of the first catalogue: found by the first open tried.
void BM_LooseHitFirstFolder(benchmark::State& state) {
    CStreamManager& m = *ManagerFor(kCatalogues).manager;
    const auto& names = Data().firstFolderNames;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        bytes += ReadStream(m.OpenTextureFile(names[i++ % names.size()].c_str(), true, 0, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LooseHitFirstFolder)->Repetitions(kRepetitions);

void BM_PackageHit(benchmark::State& state) {
    CStreamManager& m = *ManagerFor(kCatalogues).manager;
    const auto& names = Data().packedNames;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        bytes += ReadStream(m.OpenTextureFile(names[i++ % names.size()].c_str(), true, 0, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PackageHit)->Repetitions(kRepetitions);

void BM_Miss(benchmark::State& state) {
    const int catalogues = static_cast<int>(state.range(0));
    CStreamManager& m = *ManagerFor(catalogues).manager;
    const auto& names = Data().missNames;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.OpenTextureFile(names[i++ % names.size()].c_str(), true, 0, 0, 0));
    }
}
BENCHMARK(BM_Miss)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Repetitions(kRepetitions);

// Baselines. A plain read does what a loose hit does, with the exact native
// path given: open, size (fstat), read the whole file, close. It differs
// from the engine's side in the calls only: POSIX open/read/close instead
// of the stdio FILE the engine's streams hold, and no search for the file
// (the engine finds it case-insensitively in the first folder holding it).
size_t PlainRead(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    size_t got = 0;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) <= Buffer().size()) {
        const size_t size = static_cast<size_t>(st.st_size);
        while (got < size) {
            ssize_t n = read(fd, Buffer().data() + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    close(fd);
    return got;
}

// The same work through stdio, as the engine's FILE-based streams open
// files: fopen, fstat, fread of that size, fclose (glibc's fread adds an
// fstat of its own when it sets up the FILE's buffer).
size_t StdioRead(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    struct stat st;
    size_t got = 0;
    if (fstat(fileno(file), &st) == 0 && static_cast<size_t>(st.st_size) <= Buffer().size())
        got = std::fread(Buffer().data(), 1, static_cast<size_t>(st.st_size), file);
    std::fclose(file);
    return got;
}

void BM_PlainRead(benchmark::State& state) {
    const auto& paths = Data().loosePaths;
    size_t i = 0, bytes = 0;
    for (auto _ : state) bytes += PlainRead(paths[i++ % paths.size()].c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainRead)->Repetitions(kRepetitions);

void BM_StdioRead(benchmark::State& state) {
    const auto& paths = Data().loosePaths;
    size_t i = 0, bytes = 0;
    for (auto _ : state) bytes += StdioRead(paths[i++ % paths.size()].c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StdioRead)->Repetitions(kRepetitions);

// The package hit's baseline: one pread at a known offset from a file
// opened once, as the package reads an entry, without its lookup.
void BM_ConcatPread(benchmark::State& state) {
    const DataSet& d = Data();
    int fd = open(d.Concatenated().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return state.SkipWithError("no concatenated file");
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const size_t k = i++ % d.packedSizes.size();
        ssize_t n = pread(fd, Buffer().data(), d.packedSizes[k], static_cast<off_t>(d.packedOffsets[k]));
        if (n > 0) bytes += static_cast<size_t>(n);
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ConcatPread)->Repetitions(kRepetitions);

void BM_FailedOpen(benchmark::State& state) {
    const auto& paths = Data().missPaths;
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::fopen(paths[i++ % paths.size()].c_str(), "rb"));
}
BENCHMARK(BM_FailedOpen)->Repetitions(kRepetitions);

// One scene change per iteration.
void BM_SceneChange(benchmark::State& state) {
    CStreamManager& m = *ManagerFor(kCatalogues).manager;
    const auto& names = Data().sceneNames;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : names) bytes += ReadStream(m.OpenTextureFile(name.c_str(), true, 0, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SceneChange)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_ScenePlain(benchmark::State& state) {
    const auto& paths = Data().scenePaths;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) bytes += PlainRead(path.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ScenePlain)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Keeps the median of the repetitions of each benchmark (CPU time per
// iteration) for the ratio table: the machine may be shared, and a median
// of several runs is steadier than any single one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;  // ns per iteration, CPU
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0 || run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.str();
            size_t repeats = name.find("/repeats:");
            if (repeats != std::string::npos) name.erase(repeats);
            auto& times = m_times[name];
            times.push_back(run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations));
            std::vector<double> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            median[name] = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, std::vector<double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-resource");
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& b = reporter.median;
    auto line = [&](const char* what, const std::string& engine, const std::string& baseline) {
        if (!b.count(engine) || !b.count(baseline)) return;
        std::printf("  %-50s %9.2f us vs %9.2f us  = %6.2fx the baseline's time\n", what, b[engine] / 1000.0,
                    b[baseline] / 1000.0, b[engine] / b[baseline]);
    };
    std::printf("\nbench-resource: OpenTextureFile vs baselines (median of %d, CPU time), %d images, %d catalogues\n",
                kRepetitions, kFiles, kCatalogues);
    line("loose hit vs open/fstat/read/close", "BM_LooseHit", "BM_PlainRead");
    line("loose hit, first folder vs open/fstat/read/close", "BM_LooseHitFirstFolder", "BM_PlainRead");
    line("loose hit, first folder vs the same via stdio", "BM_LooseHitFirstFolder", "BM_StdioRead");
    line("package hit vs one pread of an open file (no lookup)", "BM_PackageHit", "BM_ConcatPread");
    line("package hit vs open/fstat/read/close", "BM_PackageHit", "BM_PlainRead");
    line("scene change (2,000 lookups) vs plain opens", "BM_SceneChange", "BM_ScenePlain");
    for (int n : {1, 8, 32, 128}) {
        std::string name = "BM_Miss/" + std::to_string(n);
        std::string what = "miss, " + std::to_string(n) + " catalogues vs one failed open";
        line(what.c_str(), name, "BM_FailedOpen");
        if (b.count(name) && b.count("BM_FailedOpen")) {
            std::printf("  %-50s %9.2f failed opens per catalogue\n", "", b[name] / b["BM_FailedOpen"] / n);
        }
    }
    benchmark::Shutdown();
    return 0;
}
