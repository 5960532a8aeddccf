// Replays inputs through the fuzz targets without libFuzzer, in the normal
// test build: every file below a folder (the target's regressions), after an
// empty input, each in order of its name. A crash, sanitizer report or failed
// check ends the program as it would end the fuzzer.
//
//   fuzz-replay <target> <folder>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define REPLAY_TARGET(id, name) extern "C" int FuzzOne_##id(const uint8_t* data, size_t size);
#include "ReplayTargets.inc"
#undef REPLAY_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
#define REPLAY_TARGET(id, name) {name, FuzzOne_##id},
#include "ReplayTargets.inc"
#undef REPLAY_TARGET
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz-replay <target> <folder>\n");
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
        if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    }
    if (!target) {
        std::fprintf(stderr, "fuzz-replay: no target %s\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(argv[2], error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    target->run(reinterpret_cast<const uint8_t*>(""), 0);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::printf("%s: %s (%zu bytes)\n", target->name, file.filename().c_str(), bytes.size());
        std::fflush(stdout);
        target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu regression files replayed\n", target->name, files.size());
    return 0;
}
