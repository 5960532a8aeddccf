// music.cfg sound tables, and lookups in whatever they yield.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/AudioConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sAudioConfigManager_t config;
    config.LoadCfgBytes(std::vector<uint8_t>(data, data + size));
    for (int category = -1; category <= kAudioCategories; ++category) {
        for (int index : {-1, 0, 1, 2, 100, 65535}) config.Name(category, index);
    }
    return 0;
}
