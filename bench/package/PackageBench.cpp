// bench-package: a package of 20,000 files (BENCH_PACKAGE_FILES sets another
// count, up to 1,000,000) of 200 B to 64 KiB (sizes spread evenly on a log
// scale), stored, against the same files loose on disk, concatenated in one
// file and in a zip archive of stored entries read with libzip, all measured
// in the same run with a warm cache:
//   open        QAR_OPEN_TREE (reads every name)      vs zip_open (parses every name);
//               QAR_OPEN_READ reads no names, shown beside it
//   lookup      name -> key -> lookup, hits and misses vs zip_name_locate
//               (the key-lookup figure: both sides start from the name);
//               also keys hashed before the timed loop, and paths looked up
//               in the tree; all in a fixed shuffled order, and again in the
//               archives' own order
//   read all    OpenFile + ReadEntry, window streams  vs open/fstat/read/close of loose files,
//               pread from one open file of the files concatenated (offsets
//               known: no lookup), zip_fopen/zip_fread
// The data set is generated once per file count under BENCH_PACKAGE_DATA
// (default: a folder below the system's temporary folder) and reused by
// later runs. Every case runs 5 times; after the runs each median is printed
// with its ratio to the baselines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "stream/FileStream.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMinSize = 200;
constexpr uint32_t kMaxSize = 64 * 1024;
constexpr const char* kStamp = "complete-v2";

// The number of files: BENCH_PACKAGE_FILES, or 20,000.
int FileCount() {
    static const int count = [] {
        const char* env = std::getenv("BENCH_PACKAGE_FILES");
        const long n = env && *env ? std::strtol(env, nullptr, 10) : 20000;
        if (n < 1 || n > 1000000) {
            std::fprintf(stderr, "bench-package: BENCH_PACKAGE_FILES must be 1 to 1000000\n");
            std::exit(2);
        }
        return static_cast<int>(n);
    }();
    return count;
}
constexpr int kRepetitions = 5;

// Names kept one after another in one buffer (each NUL-terminated), so the
// lookup loops read them from a few hundred KiB wherever the lookup order
// jumps, and the loops measure the lookups rather than scattered strings.
struct Names {
    std::string text;
    std::vector<const char*> at;
    explicit Names(const std::vector<std::string>& names) {
        std::vector<size_t> offsets;
        for (const std::string& name : names) {
            offsets.push_back(text.size());
            text.append(name).push_back('\0');
        }
        for (size_t offset : offsets) at.push_back(text.data() + offset);
    }
    const char* operator[](size_t i) const { return at[i]; }
};

struct DataSet {
    fs::path root;
    std::vector<std::string> packagePaths;  // with '\'
    std::vector<std::string> zipNames;      // with '/'
    std::vector<std::string> loosePaths;    // native
    std::vector<std::string> missPackage;
    std::vector<std::string> missZip;
    std::vector<FileKey> keys;
    std::vector<FileKey> missKeys;
    std::vector<size_t> order;    // the lookups' order: a fixed shuffle of 0..n-1
    std::vector<size_t> inOrder;  // 0..n-1: the order the archives hold the files in
    std::vector<uint64_t> concatOffsets;  // each file's offset in the concatenated file
    std::vector<uint32_t> sizes;
    uint64_t bytes = 0;
    std::string package, zipStored, concat;

    DataSet() {
        const int files = FileCount();
        const char* env = std::getenv("BENCH_PACKAGE_DATA");
        root = (env && *env ? fs::path(env) : fs::temp_directory_path() / "engine-bench-package") /
               ("files-" + std::to_string(files));
        package = (root / "data.qar").string();
        zipStored = (root / "stored.zip").string();
        concat = (root / "concat.bin").string();
        uint32_t x = 0x2468ACE1u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        for (int i = 0; i < files; ++i) {
            char dir[64];
            std::snprintf(dir, sizeof dir, "d%02d/s%02d/f%05d.dat", i % 40, (i / 40) % 25, i);
            std::string zipName = dir;
            std::string packagePath = zipName;
            for (char& c : packagePath)
                if (c == '/') c = '\\';
            double t = (next() % 100000) / 100000.0;
            uint32_t size = static_cast<uint32_t>(kMinSize * std::pow(double(kMaxSize) / kMinSize, t));
            sizes.push_back(size);
            concatOffsets.push_back(bytes);
            bytes += size;
            zipNames.push_back(zipName);
            packagePaths.push_back(packagePath);
            loosePaths.push_back((root / "loose" / zipName).string());
            keys.push_back(ComputeNameKey(packagePath.c_str()));
            char missName[64];
            std::snprintf(missName, sizeof missName, "d%02d\\s%02d\\m%05d.dat", i % 40, (i / 40) % 25, i);
            std::string miss = missName;
            missPackage.push_back(miss);
            missKeys.push_back(ComputeNameKey(miss.c_str()));
            for (char& c : miss)
                if (c == '\\') c = '/';
            missZip.push_back(miss);
        }
        // Lookups visit the names in a fixed shuffled order, as a program
        // asking for what it needs would: in the archives' own order, libzip
        // would read its per-file records one after another in memory.
        order.resize(files);
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        inOrder = order;
        for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[next() % (i + 1)]);
        if (fs::exists(root / kStamp)) return;
        std::fprintf(stderr, "bench-package: generating %d files (%.1f MiB) in %s\n", files, bytes / 1048576.0,
                     root.string().c_str());
        fs::remove_all(root);
        fs::create_directories(root);
        // Loose files: text-like, compressible content.
        static const char* words[] = {"tile ", "sprite ", "map ", "0042 ", "monster ", "npc ", "\n", "quest "};
        for (int i = 0; i < files; ++i) {
            std::string content;
            content.reserve(sizes[i]);
            while (content.size() < sizes[i]) content += words[next() % 8];
            content.resize(sizes[i]);
            fs::create_directories(fs::path(loosePaths[i]).parent_path());
            std::ofstream(loosePaths[i], std::ios::binary).write(content.data(), content.size());
        }
        // The package, filled from the loose files.
        {
            CQar q;
            q.SetAutoCommit(false);
            if (!q.Create(package.c_str(), bytes + uint64_t(files) * 128, false)) std::abort();
            std::vector<char> buffer(kMaxSize);
            for (int i = 0; i < files; ++i) {
                std::ifstream in(loosePaths[i], std::ios::binary);
                in.read(buffer.data(), sizes[i]);
                if (!q.AddFileFromMemory(packagePaths[i].c_str(), buffer.data(), sizes[i], false, false, false))
                    std::abort();
            }
            if (!q.Commit()) std::abort();
        }
        // The files one after another in one file, in the package's order.
        {
            std::ofstream out(concat, std::ios::binary);
            std::vector<char> buffer(kMaxSize);
            for (int i = 0; i < files; ++i) {
                std::ifstream(loosePaths[i], std::ios::binary).read(buffer.data(), sizes[i]);
                out.write(buffer.data(), sizes[i]);
            }
            if (!out) std::abort();
        }
        // The zip archive of stored entries, from the same files: the
        // package stores its entries too.
        {
            int error = 0;
            zip_t* za = zip_open(zipStored.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
            if (!za) std::abort();
            for (int i = 0; i < files; ++i) {
                zip_source_t* source = zip_source_file(za, loosePaths[i].c_str(), 0, -1);
                zip_int64_t index = zip_file_add(za, zipNames[i].c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0) std::abort();
                zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            }
            if (zip_close(za) != 0) std::abort();
        }
        std::ofstream(root / kStamp) << "ok\n";
    }
};

DataSet& Data() {
    static DataSet data;
    return data;
}

struct LookupNames {
    Names package{Data().packagePaths}, missPackage{Data().missPackage};
    Names zip{Data().zipNames}, missZip{Data().missZip};
};

const LookupNames& Lookup() {
    static const LookupNames names;
    return names;
}

std::vector<char>& Buffer() {
    static std::vector<char> buffer(kMaxSize);
    return buffer;
}

// ---------------------------------------------------------------- open

void BM_QarOpenRead(benchmark::State& state) {
    DataSet& d = Data();
    for (auto _ : state) {
        CQar q;
        if (!q.Open(d.package.c_str(), 0, QAR_OPEN_READ)) state.SkipWithError("open");
        benchmark::DoNotOptimize(q.FindLocationByKey(d.keys[0]));
    }
}

void BM_QarOpenTree(benchmark::State& state) {
    DataSet& d = Data();
    for (auto _ : state) {
        CQar q;
        if (!q.Open(d.package.c_str(), 0, QAR_OPEN_TREE)) state.SkipWithError("open");
        benchmark::DoNotOptimize(q.GetRoot());
    }
}

void BM_ZipOpen(benchmark::State& state) {
    DataSet& d = Data();
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(d.zipStored.c_str(), ZIP_RDONLY, &error);
        if (!za) state.SkipWithError("zip_open");
        benchmark::DoNotOptimize(za);
        zip_discard(za);
    }
}

// ---------------------------------------------------------------- lookup

struct OpenPackage {
    CQar keyed;  // QAR_OPEN_READ: key index
    CQar tree;   // QAR_OPEN_TREE: names
    zip_t* zip = nullptr;
    OpenPackage() {
        DataSet& d = Data();
        if (!keyed.Open(d.package.c_str(), 0, QAR_OPEN_READ) || !tree.Open(d.package.c_str(), 0, QAR_OPEN_TREE))
            std::abort();
        int error = 0;
        zip = zip_open(d.zipStored.c_str(), ZIP_RDONLY, &error);
        if (!zip) std::abort();
    }
    ~OpenPackage() { zip_discard(zip); }
};

OpenPackage& Opened() {
    static OpenPackage opened;
    return opened;
}

// Each iteration looks up all the names once: argument 0 in the fixed
// shuffled order, 1 in the order the archives hold them.
const std::vector<size_t>& Order(const benchmark::State& state) {
    return state.range(0) == 0 ? Data().order : Data().inOrder;
}

void BM_QarLookupKeyHit(benchmark::State& state) {
    DataSet& d = Data();
    CQar& q = Opened().keyed;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocationByKey(d.keys[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.keys.size()));
}

void BM_QarLookupKeyMiss(benchmark::State& state) {
    DataSet& d = Data();
    CQar& q = Opened().keyed;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocationByKey(d.missKeys[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.missKeys.size()));
}

void BM_QarLookupPathByKeyHit(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    CQar& q = Opened().keyed;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocation(n.package[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.packagePaths.size()));
}

void BM_QarLookupPathByKeyMiss(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    CQar& q = Opened().keyed;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocation(n.missPackage[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.missPackage.size()));
}

// The hashing part of name -> key -> lookup alone, to show where its time goes.
void BM_NameKeyOnly(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(ComputeNameKey(n.package[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.packagePaths.size()));
}

void BM_QarLookupPathHit(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    CQar& q = Opened().tree;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocation(n.package[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.packagePaths.size()));
}

void BM_QarLookupPathMiss(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    CQar& q = Opened().tree;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(q.FindLocation(n.missPackage[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.missPackage.size()));
}

void BM_ZipLookupHit(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    zip_t* za = Opened().zip;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(zip_name_locate(za, n.zip[i], 0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.zipNames.size()));
}

void BM_ZipLookupMiss(benchmark::State& state) {
    DataSet& d = Data();
    const LookupNames& n = Lookup();
    zip_t* za = Opened().zip;
    const std::vector<size_t>& order = Order(state);
    for (auto _ : state) {
        for (size_t i : order) benchmark::DoNotOptimize(zip_name_locate(za, n.missZip[i], 0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.missZip.size()));
}

// ---------------------------------------------------------------- read all

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().bytes));
}

void BM_QarReadAllOpenFile(benchmark::State& state) {
    DataSet& d = Data();
    CQar& q = Opened().keyed;
    char* buffer = Buffer().data();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const std::string& p : d.packagePaths) {
            if (!q.OpenFile(p.c_str(), 1)) state.SkipWithError("OpenFile");
            int n;
            while ((n = q.ReadEntry(buffer, kMaxSize, 1)) > 0) total += static_cast<uint64_t>(n);
        }
        if (total != d.bytes) state.SkipWithError("short read");
    }
    SetBytes(state);
}

void BM_QarReadAllWindow(benchmark::State& state) {
    DataSet& d = Data();
    CQar& q = Opened().keyed;
    FILE* file = std::fopen(d.package.c_str(), "rb");
    char* buffer = Buffer().data();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const std::string& p : d.packagePaths) {
            int64_t offset = q.OpenFileAndGetOffset(p.c_str(), 2);
            if (offset < 0) state.SkipWithError("OpenFileAndGetOffset");
            CFileStream stream(file, static_cast<unsigned>(offset), q.GetEntrySize(2), false);
            total += stream.Read(buffer, kMaxSize);
        }
        if (total != d.bytes) state.SkipWithError("short read");
    }
    std::fclose(file);
    SetBytes(state);
}

// Reads exactly size bytes (the whole file, as fstat or the offsets tell),
// with no extra call to find the end.
uint64_t ReadExactly(int fd, char* buffer, size_t size, off_t offset) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void BM_LooseReadAll(benchmark::State& state) {
    DataSet& d = Data();
    char* buffer = Buffer().data();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const std::string& p : d.loosePaths) {
            int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) state.SkipWithError("open");
            struct stat st;
            if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxSize)
                total += ReadExactly(fd, buffer, static_cast<size_t>(st.st_size), 0);
            close(fd);
        }
        if (total != d.bytes) state.SkipWithError("short read");
    }
    SetBytes(state);
}

// One pread per file from one open file holding them all: the package's
// own way of reading, without its lookup (the offsets are known).
void BM_ConcatReadAll(benchmark::State& state) {
    DataSet& d = Data();
    char* buffer = Buffer().data();
    int fd = open(d.concat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("open");
    for (auto _ : state) {
        uint64_t total = 0;
        for (size_t i = 0; i < d.sizes.size(); ++i)
            total += ReadExactly(fd, buffer, d.sizes[i], static_cast<off_t>(d.concatOffsets[i]));
        if (total != d.bytes) state.SkipWithError("short read");
    }
    close(fd);
    SetBytes(state);
}

void BM_ZipStoredReadAll(benchmark::State& state) {
    DataSet& d = Data();
    int error = 0;
    zip_t* za = zip_open(d.zipStored.c_str(), ZIP_RDONLY, &error);
    char* buffer = Buffer().data();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const std::string& name : d.zipNames) {
            zip_file_t* f = zip_fopen(za, name.c_str(), 0);
            if (!f) state.SkipWithError("zip_fopen");
            zip_int64_t n;
            while ((n = zip_fread(f, buffer, kMaxSize)) > 0) total += static_cast<uint64_t>(n);
            zip_fclose(f);
        }
        if (total != d.bytes) state.SkipWithError("short read");
    }
    zip_discard(za);
    SetBytes(state);
}


BENCHMARK(BM_QarOpenRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarOpenTree)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ZipOpen)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupKeyHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupKeyMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupPathByKeyHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupPathByKeyMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_NameKeyOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupPathHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarLookupPathMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ZipLookupHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ZipLookupMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarReadAllOpenFile)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QarReadAllWindow)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LooseReadAll)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ConcatReadAll)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ZipStoredReadAll)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Keeps every figure (nanoseconds per iteration, the median of the
// repetitions, wall clock and CPU) for the ratio table, by benchmark name
// with its argument. On a shared machine the CPU figures are the steadier
// ones, and a median of several runs steadier than any one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> wall, cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0 || run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.str();
            size_t repeats = name.find("/repeats:");
            if (repeats != std::string::npos) name.erase(repeats);
            const double iterations = static_cast<double>(run.iterations);
            m_wall[name].push_back(run.real_accumulated_time * 1e9 / iterations);
            m_cpu[name].push_back(run.cpu_accumulated_time * 1e9 / iterations);
            wall[name] = Median(m_wall[name]);
            cpu[name] = Median(m_cpu[name]);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double Median(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> m_wall, m_cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-package");
    Data();
    Lookup();
    Opened();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& wall = reporter.wall;
    auto& cpu = reporter.cpu;
    auto line = [&](const char* what, const char* engine, const char* baseline, double target) {
        if (!cpu.count(engine) || !cpu.count(baseline)) return;
        double speedCpu = cpu[baseline] / cpu[engine];
        double speedWall = wall[baseline] / wall[engine];
        std::printf("  %-48s cpu %11.1f vs %11.1f us %7.2fx | wall %7.2fx", what, cpu[engine] / 1000.0,
                    cpu[baseline] / 1000.0, speedCpu, speedWall);
        if (target > 0) std::printf("  (target %.1fx: %s)", target, speedCpu >= target ? "met" : "MISSED");
        std::printf("\n");
    };
    auto ratio = [&](const char* what, const char* engine, const char* baseline, double target) {
        line(what, engine, baseline, target);
    };
    auto plain = [&](const char* what, const char* engine, const char* baseline) { line(what, engine, baseline, 0); };
    std::printf("\nbench-package: engine vs baselines (speed-up = baseline time / engine time, median of %d), %d files, %.1f MiB\n",
                kRepetitions, FileCount(), Data().bytes / 1048576.0);
    ratio("read all, OpenFile vs loose files", "BM_QarReadAllOpenFile", "BM_LooseReadAll", 3.0);
    ratio("read all, window stream vs loose files", "BM_QarReadAllWindow", "BM_LooseReadAll", 3.0);
    ratio("read all, OpenFile vs stored zip", "BM_QarReadAllOpenFile", "BM_ZipStoredReadAll", 1.5);
    ratio("read all, window stream vs stored zip", "BM_QarReadAllWindow", "BM_ZipStoredReadAll", 1.5);
    plain("read all, OpenFile vs pread of one file, no lookup", "BM_QarReadAllOpenFile", "BM_ConcatReadAll");
    plain("read all, window stream vs pread, no lookup", "BM_QarReadAllWindow", "BM_ConcatReadAll");
    std::printf("  (lookups: time for all %d names; read all: time for all %d files; all entries stored)\n",
                FileCount(), FileCount());
    // The key-lookup figure: both sides start from the name, ours hashes it
    // to its key and looks the key up, libzip looks the name up. Lookups
    // come in a shuffled order, then in the archives' own order (where
    // libzip reads its per-file records one after another).
    ratio("key lookup: name -> key -> lookup (hit) vs zip (hit)", "BM_QarLookupPathByKeyHit/0", "BM_ZipLookupHit/0", 2.0);
    ratio("key lookup: name -> key -> lookup (miss) vs zip (miss)", "BM_QarLookupPathByKeyMiss/0", "BM_ZipLookupMiss/0", 2.0);
    ratio("lookup by path in the tree (hit) vs zip (hit)", "BM_QarLookupPathHit/0", "BM_ZipLookupHit/0", 1.0);
    ratio("lookup by path in the tree (miss) vs zip (miss)", "BM_QarLookupPathMiss/0", "BM_ZipLookupMiss/0", 1.0);
    plain("pre-hashed keys, hashing not timed (hit) vs zip (hit)", "BM_QarLookupKeyHit/0", "BM_ZipLookupHit/0");
    plain("pre-hashed keys, hashing not timed (miss) vs zip (miss)", "BM_QarLookupKeyMiss/0", "BM_ZipLookupMiss/0");
    plain("name -> key alone, no lookup vs zip (hit)", "BM_NameKeyOnly/0", "BM_ZipLookupHit/0");
    std::printf("  the same lookups in the archives' own order:\n");
    ratio("key lookup: name -> key -> lookup (hit) vs zip (hit)", "BM_QarLookupPathByKeyHit/1", "BM_ZipLookupHit/1", 2.0);
    ratio("key lookup: name -> key -> lookup (miss) vs zip (miss)", "BM_QarLookupPathByKeyMiss/1", "BM_ZipLookupMiss/1", 2.0);
    ratio("lookup by path in the tree (hit) vs zip (hit)", "BM_QarLookupPathHit/1", "BM_ZipLookupHit/1", 1.0);
    ratio("lookup by path in the tree (miss) vs zip (miss)", "BM_QarLookupPathMiss/1", "BM_ZipLookupMiss/1", 1.0);
    plain("pre-hashed keys, hashing not timed (hit) vs zip (hit)", "BM_QarLookupKeyHit/1", "BM_ZipLookupHit/1");
    plain("name -> key alone, no lookup vs zip (hit)", "BM_NameKeyOnly/1", "BM_ZipLookupHit/1");
    // zip_open parses every name, as the tree open does; the key-only open
    // reads no names at all.
    ratio("open QAR_OPEN_TREE vs zip_open (both read names)", "BM_QarOpenTree", "BM_ZipOpen", 1.0);
    plain("open QAR_OPEN_READ (reads no names) vs zip_open", "BM_QarOpenRead", "BM_ZipOpen");
    benchmark::Shutdown();
    return 0;
}
