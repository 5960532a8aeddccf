// The processor features a bench program ran with, printed before its
// figures: the vector extensions the processor has and the ENGINE_CPU value
// (which caps the software device's blit path, sse2 or avx2) when it is set.
// Figures taken on different paths are not comparable.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace bench {

inline const char* EngineCpuSetting() {
    const char* value = std::getenv("ENGINE_CPU");
    return value && *value ? value : nullptr;
}

inline void PrintCpuFeatures(const char* program) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    auto has = [](bool present) { return present ? "yes" : "no"; };
    std::printf("%s: processor sse2 %s, ssse3 %s, sse4.1 %s, avx2 %s; ENGINE_CPU=%s\n", program,
                has(__builtin_cpu_supports("sse2")), has(__builtin_cpu_supports("ssse3")),
                has(__builtin_cpu_supports("sse4.1")), has(__builtin_cpu_supports("avx2")),
                EngineCpuSetting() ? EngineCpuSetting() : "(unset)");
#else
    std::printf("%s: not an x86 processor; ENGINE_CPU=%s\n", program,
                EngineCpuSetting() ? EngineCpuSetting() : "(unset)");
#endif
}

}  // namespace bench
