// What the soak run watches: once a second the process's resident memory,
// open file descriptors and threads (from /proc/self) and the engine's cache
// figures, and the time of every frame.
//
// Growth is judged against the first minute: the largest value each figure
// reached in it, plus the allowance of its row in kFigures (SoakMonitor.cpp).
// After the first minute too, a frame is too slow when it takes more than
// ten times the median of those frames (the first minute's frames load
// every image and build every glyph for the first time; their slowest is
// printed). Frame times go into a histogram of fixed size (1 % wide bins from 1 µs to
// 100 s), so a long run's own bookkeeping does not grow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One sample: every figure at one moment.
struct SoakSample {
    double seconds = 0;
    // In the order of kFigures.
    std::array<int64_t, 8> values{};
};

// The engine's own figures of a sample, read by the caller through the
// engine's interfaces.
struct SoakCacheFigures {
    int64_t textureCacheBytes = 0;   // CTexManagerInterface::GetMemoryUsed
    int64_t textureOwnBytes = 0;     // CTexManagerInterface::GetOwnMemory
    int64_t loaderQueue = 0;         // CTexManagerInterface::GetQueueLength
    int64_t pendingDownloads = 0;    // requested, not answered
    int64_t downloadJobs = 0;        // the host's network queue
};

class SoakMonitor {
public:
    static constexpr double kWarmUpSeconds = 60;
    static constexpr double kSlowFrameFactor = 10;

    // Room for the samples of a run of 'seconds', so that the monitor's own
    // memory is taken before the run.
    explicit SoakMonitor(double seconds);

    // Takes a sample at 'seconds' into the run; prints a line of figures
    // every ten seconds.
    void Sample(double seconds, const SoakCacheFigures& caches);
    // A frame of 'seconds' that started 'elapsed' seconds into the run.
    void AddFrame(double seconds, double elapsed);

    // Prints the summary; true when nothing grew past its allowance and no
    // frame took more than ten times the median.
    bool Summarise() const;
    // RSS, descriptors and threads over time as a PNG chart; false when it
    // cannot be written.
    bool WritePlot(const std::string& path) const;

private:
    double Quantile(double q) const;
    int64_t FramesSlowerThan(double seconds) const;
    void Print(const SoakSample& sample) const;
    bool JudgeGrowth() const;

    static constexpr int kBins = 1852;  // ln(1e8) / ln(1.01)
    std::vector<SoakSample> m_samples;
    std::array<uint32_t, kBins> m_bins{};
    int64_t m_frames = 0;  // after the first minute
    int64_t m_warmUpFrames = 0;
    double m_warmUpMax = 0;
    double m_maxFrame = 0;
    double m_frameSum = 0;
};
