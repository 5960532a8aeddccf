// The ratio line every bench program prints after its run: engine time over
// baseline time from the figures its reporter kept, with the target beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the time per iteration of every plain run (CPU time, or wall-clock
// time for work that waits on a device) by benchmark name, for the ratios.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    explicit TimesReporter(bool wallClock = false) : m_wallClock(wallClock) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
            times[run.benchmark_name()] = m_wallClock ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

private:
    bool m_wallClock;
};

// Prints nothing when either figure is missing or the engine's is not positive.
inline void PrintRatio(const std::map<std::string, double>& times, const char* label, const std::string& engine,
                       const std::string& baseline, const char* target) {
    auto a = times.find(engine), b = times.find(baseline);
    if (a == times.end() || b == times.end() || a->second <= 0) return;
    std::printf("%-44s engine time / baseline time = %6.2f  (speed %5.2fx the baseline)  target: %s\n", label,
                a->second / b->second, b->second / a->second, target);
}

}  // namespace bench
