// WAV and AIFF files as sound effects and music tracks read them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CWaveData wave;
    if (wave.Parse(std::vector<uint8_t>(data, data + size))) {
        // Every byte the parser hands out must lie inside what it holds.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < wave.DataSize(); ++i) sum = static_cast<uint8_t>(sum + wave.Data()[i]);
    }
    return 0;
}
