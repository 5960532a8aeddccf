// Bulk import and extraction of a folder of 5,000 files, stored and
// compressed, against the same work done with libzip (zip -r / unzip style)
// on the same files in the same run. Both sides do the same work: imports
// walk the folder and name each entry by cutting the source folder's prefix
// off its path, compress at zlib level 6 where they compress, and make the
// result durable (the package syncs its data and headers as its commit
// requires, and its folder; libzip's archive is synced with its folder
// after zip_close, once); extractions open their archive once, outside the
// timed loop, and write every file into a fresh target, neither syncing.
// After the runs the ratios engine / baseline are printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "package/Qar.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;  // 5,000 files

// The work folder: source tree, one package and one zip archive per storage
// mode, and extraction targets. Made once, removed at exit.
struct Corpus {
    fs::path root;
    fs::path source;
    uint64_t bytes = 0;
    int files = 0;

    Corpus() {
        std::string pattern = (fs::temp_directory_path() / "bench-transfer-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        source = root / "src";
        uint32_t x = 12345;
        std::vector<std::string> words = {"tile ", "sprite ", "map ", "0123 ", "monster ", "npc ", "\n", "quest "};
        for (int f = 0; f < kFolders; ++f) {
            fs::path folder = source / ("folder" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                x = x * 1103515245u + 12345u;
                size_t size = 256 + (x >> 8) % 8000;  // 256 B .. 8 KiB, about 4 KiB on average
                std::string content;
                while (content.size() < size) {
                    x = x * 1103515245u + 12345u;
                    content += words[(x >> 16) % words.size()];
                    content += static_cast<char>('a' + (x >> 24) % 26);
                }
                content.resize(size);
                std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary) << content;
                bytes += size;
                ++files;
            }
        }
    }
    ~Corpus() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    std::string Package(bool compress) const { return (root / (compress ? "z.qar" : "plain.qar")).string(); }
    std::string Zip(bool compress) const { return (root / (compress ? "z.zip" : "plain.zip")).string(); }
};

Corpus& Data() {
    static Corpus corpus;
    return corpus;
}

void SetRates(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Data().files);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().bytes));
}

bool ImportPackage(bool compress) {
    CQar qar;
    if (!qar.Create(Data().Package(compress).c_str(), 1, false)) return false;
    qar.SetGrowSize(0x2000000);
    bool ok = qar.AddFolderContents("", Data().source.string().c_str(), compress, false, nullptr) != nullptr;
    qar.Close();
    return ok;
}

// fsync of a file and of the folder holding it: the archive made durable,
// as the package's commit makes itself.
bool SyncWithFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    int folder = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && folder >= 0 && fsync(folder) == 0;
    if (folder >= 0) close(folder);
    return ok;
}

bool ImportZip(bool compress) {
    int error = 0;
    zip_t* archive = zip_open(Data().Zip(compress).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    // Entry names: the path below the source folder, its prefix cut off
    // (entries always lie below it), as the package import names them.
    const size_t prefix = Data().source.native().size() + 1;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Data().source)) {
        std::string name = entry.path().native().substr(prefix);
        if (entry.is_directory()) {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_file(archive, entry.path().c_str(), 0, -1);
        zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // Level 6, the package's: libzip's 0 means its default, level 9.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 6 : 0);
    }
    return zip_close(archive) == 0 && SyncWithFolder(Data().Zip(compress));
}

void BM_Import_Qar(benchmark::State& state) {
    for (auto _ : state) {
        if (!ImportPackage(state.range(0) != 0)) state.SkipWithError("import failed");
    }
    SetRates(state);
}

void BM_Import_Zip(benchmark::State& state) {
    for (auto _ : state) {
        if (!ImportZip(state.range(0) != 0)) state.SkipWithError("zip failed");
    }
    SetRates(state);
}

fs::path FreshTarget(const char* name) {
    fs::path target = Data().root / name;
    std::error_code error;
    fs::remove_all(target, error);
    return target;
}

void BM_Extract_Qar(benchmark::State& state) {
    bool compress = state.range(0) != 0;
    if (!ImportPackage(compress)) state.SkipWithError("import failed");
    CQar qar;
    if (!qar.Open(Data().Package(compress).c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) state.SkipWithError("open failed");
    for (auto _ : state) {
        state.PauseTiming();
        fs::path target = FreshTarget("out-qar");
        state.ResumeTiming();
        if (!qar.ExtractDirectoryContentsByPath("", target.string().c_str(), nullptr)) state.SkipWithError("extract failed");
    }
    SetRates(state);
}

void BM_Extract_Zip(benchmark::State& state) {
    bool compress = state.range(0) != 0;
    if (!ImportZip(compress)) state.SkipWithError("zip failed");
    std::vector<char> buffer(1 << 16);
    int error = 0;
    zip_t* archive = zip_open(Data().Zip(compress).c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        state.SkipWithError("zip open failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::path target = FreshTarget("out-zip");
        state.ResumeTiming();
        std::set<fs::path> made;
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            fs::path path = target / name;
            if (!name.empty() && name.back() == '/') {
                fs::create_directories(path);
                made.insert(path.parent_path());
                continue;
            }
            if (made.insert(path.parent_path()).second) fs::create_directories(path.parent_path());
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            FILE* out = file ? std::fopen(path.c_str(), "wb") : nullptr;
            if (!out) {
                state.SkipWithError("zip extract failed");
                if (file) zip_fclose(file);
                break;
            }
            for (zip_int64_t n; (n = zip_fread(file, buffer.data(), buffer.size())) > 0;) {
                std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out);
            }
            std::fclose(out);
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    SetRates(state);
}

BENCHMARK(BM_Import_Qar)->Arg(0)->Arg(1)->ArgName("compress")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_Zip)->Arg(0)->Arg(1)->ArgName("compress")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Extract_Qar)->Arg(0)->Arg(1)->ArgName("compress")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Extract_Zip)->Arg(0)->Arg(1)->ArgName("compress")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// Keeps the median wall time per iteration of every benchmark for the ratio
// table (file work: the time spent in the kernel counts; the median of three
// runs steadies the figures on a busy machine).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-package-transfer");
    Data();
    std::printf("corpus: %d files in %d folders, %.1f MiB\n", Data().files, kFolders, Data().bytes / 1048576.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run; median wall time per iteration, engine / baseline, lower is better):\n");
    std::printf("(imports: both sides sync; the package with an fdatasync per commit step and a folder fsync,\n"
                " libzip with one fsync of the archive and one of its folder; deflate at level 6 on both)\n");
    for (int compress = 0; compress < 2; ++compress) {
        std::string arg = compress ? "/compress:1/repeats:3/real_time" : "/compress:0/repeats:3/real_time";
        const char* mode = compress ? "compressed" : "stored";
        char label[96];
        std::snprintf(label, sizeof label, "import 5,000 files, %s, vs libzip", mode);
        bench::PrintRatio(reporter.times, label, "BM_Import_Qar" + arg, "BM_Import_Zip" + arg, "time <= 1.0");
        std::snprintf(label, sizeof label, "extract 5,000 files, %s, vs libzip", mode);
        bench::PrintRatio(reporter.times, label, "BM_Extract_Qar" + arg, "BM_Extract_Zip" + arg, "time <= 1.0");
    }
    benchmark::Shutdown();
    return 0;
}
