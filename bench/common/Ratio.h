// The ratio line every bench program prints after its run: engine time over
// baseline time from the figures its reporter kept, with the target beside it.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace bench {

// Prints nothing when either figure is missing or the engine's is not positive.
inline void PrintRatio(const std::map<std::string, double>& times, const char* label, const std::string& engine,
                       const std::string& baseline, const char* target) {
    auto a = times.find(engine), b = times.find(baseline);
    if (a == times.end() || b == times.end() || a->second <= 0) return;
    std::printf("%-44s engine time / baseline time = %6.2f  (speed %5.2fx the baseline)  target: %s\n", label,
                a->second / b->second, b->second / a->second, target);
}

}  // namespace bench
