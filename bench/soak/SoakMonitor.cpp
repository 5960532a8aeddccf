/*
 * Collects samples of process figures (resident memory, open descriptors, threads) and the
 * engine's cache and queue figures, along with frame times in a logarithmic histogram. Samples and
 * frames from the first kWarmUpSeconds are kept apart from later ones. Summarise fails the run if
 * any figure's later maximum exceeds its warm-up maximum plus its allowance, or if any later frame
 * is over kSlowFrameFactor times the median. WritePlot draws the first three figures as a PNG. The
 * process figures are read from /proc.
 */
#include "SoakMonitor.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/png/Png.h"

namespace {

struct Figure {
    const char* name;
    const char* unit;
    double scale;       // printed value = value / scale
    int64_t allowance;  // growth past the first minute's largest value that still passes
};

constexpr int64_t kMiB = 1024 * 1024;

// The figures of a sample, in order, and how far each may grow after the
// first minute. Resident memory may grow by what the allocator keeps of
// freed blocks; one descriptor more is a screenshot or a package being
// written at the moment of the sample, one thread more the screenshot
// writer; the caches are bounded by their limits, and the queues drain.
constexpr Figure kFigures[] = {
    {"rss", "MiB", double(kMiB), 8 * kMiB},
    {"fds", "", 1, 2},
    {"threads", "", 1, 1},
    {"texture cache", "MiB", double(kMiB), 1 * kMiB},
    {"texture own", "MiB", double(kMiB), 1 * kMiB},
    {"loader queue", "", 1, 64},
    {"pending downloads", "", 1, 64},
    {"download jobs", "", 1, 64},
};
// Ties the table to the size of SoakSample::values, so adding a figure to one but not the other
// fails to compile.
static_assert(std::size(kFigures) == std::tuple_size_v<decltype(SoakSample::values)>);

// Skips names starting with '.', which drops "." and "..". Returns -1 if the folder cannot be
// opened.
int64_t CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    int64_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

// The second field of statm is resident pages. For example, 5000 pages of 4096 bytes gives
// 20480000 bytes, about 19.5 MiB.
int64_t ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Frame times are binned on a log scale: bin b holds times from
// 1 µs * 1.01^b up to the next bin's start.
int Bin(double seconds) {
    // 16.7 ms gives ln(16700) / ln(1.01), about 977.2, so bin 977. Times under 1 µs fall in bin 0.
    // The clamp puts everything from about 100 s upward in bin 1851.
    const double b = std::log(std::max(seconds, 1e-6) / 1e-6) / std::log(1.01);
    return std::clamp(static_cast<int>(b), 0, 1851);
}
double BinStart(int bin) { return 1e-6 * std::pow(1.01, bin); }

}  // namespace

SoakMonitor::SoakMonitor(double seconds) { m_samples.reserve(static_cast<size_t>(seconds) + 16); }

void SoakMonitor::Sample(double seconds, const SoakCacheFigures& caches) {
    SoakSample sample;
    sample.seconds = seconds;
    // The descriptor count leaves out the one opendir holds while counting.
    sample.values = {ResidentBytes(),           CountEntries("/proc/self/fd") - 1, CountEntries("/proc/self/task"),
                     caches.textureCacheBytes,  caches.textureOwnBytes,             caches.loaderQueue,
                     caches.pendingDownloads,   caches.downloadJobs};
    // Prints the first sample and each sample that crosses a ten-second boundary. Samples at 9.5 s
    // and then 10.2 s give 0 and 1, so the second one prints.
    const bool print = m_samples.empty() || int(seconds) / 10 != int(m_samples.back().seconds) / 10;
    m_samples.push_back(sample);
    if (print) Print(sample);
}

void SoakMonitor::AddFrame(double seconds, double elapsed) {
    // Warm-up frames only count toward the total and the warm-up maximum, so quantiles and the
    // slow-frame count cover later frames only.
    if (elapsed < kWarmUpSeconds) {
        ++m_warmUpFrames;
        m_warmUpMax = std::max(m_warmUpMax, seconds);
        return;
    }
    ++m_bins[Bin(seconds)];
    ++m_frames;
    m_maxFrame = std::max(m_maxFrame, seconds);
    m_frameSum += seconds;
}

double SoakMonitor::Quantile(double q) const {
    // Returns the start of the bin where the running count first exceeds q times the frame count.
    // With 1000 frames and q = 0.5, that is the bin holding the 501st frame, accurate to about 1%.
    // With no frames, no bin exceeds 0, so m_maxFrame is returned.
    const int64_t wanted = static_cast<int64_t>(q * double(m_frames));
    int64_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
        seen += m_bins[b];
        if (seen > wanted) return BinStart(b);
    }
    return m_maxFrame;
}

int64_t SoakMonitor::FramesSlowerThan(double seconds) const {
    int64_t count = 0;
    // Counts only bins above the threshold's own bin, so frames sharing that bin are not counted
    // even if slightly slower.
    for (int b = Bin(seconds) + 1; b < kBins; ++b) count += m_bins[b];
    return count;
}

void SoakMonitor::Print(const SoakSample& s) const {
    std::printf("soak: %5.0f s  rss %6.1f MiB  fds %3lld  threads %2lld  texture cache %5.2f MiB  own %5.2f MiB  "
                "queue %3lld  pending %3lld  jobs %3lld  frames %lld (after the first minute: median %.2f ms, "
                "max %.1f ms)\n",
                s.seconds, double(s.values[0]) / kMiB, (long long)s.values[1], (long long)s.values[2],
                double(s.values[3]) / kMiB, double(s.values[4]) / kMiB, (long long)s.values[5],
                (long long)s.values[6], (long long)s.values[7], (long long)(m_warmUpFrames + m_frames), Quantile(0.5) * 1e3,
                m_maxFrame * 1e3);
    std::fflush(stdout);
}

bool SoakMonitor::JudgeGrowth() const {
    bool ok = true;
    std::printf("soak: %-18s %10s %10s %10s %10s %10s  %s\n", "figure", "start", "1 min max", "end", "max",
                "allowance", "verdict");
    for (size_t f = 0; f < std::size(kFigures); ++f) {
        const Figure& figure = kFigures[f];
        // The maxima start at 0, so a -1 from a failed /proc read never raises them.
        int64_t warmMax = 0, laterMax = 0, overallMax = 0;
        bool later = false;
        for (const SoakSample& s : m_samples) {
            overallMax = std::max(overallMax, s.values[f]);
            // A sample taken exactly at kWarmUpSeconds counts as warm-up.
            if (s.seconds <= kWarmUpSeconds) {
                warmMax = std::max(warmMax, s.values[f]);
            } else {
                laterMax = std::max(laterMax, s.values[f]);
                later = true;
            }
        }
        // For example, rss peaking at 200 MiB in the warm-up and 207 MiB later is within 8 MiB, so
        // it stays steady. With no later samples, a figure passes.
        const bool grew = later && laterMax > warmMax + figure.allowance;
        if (grew) ok = false;
        auto shown = [&](int64_t v) { return double(v) / figure.scale; };
        std::printf("soak: %-18s %10.2f %10.2f %10.2f %10.2f %10.2f  %s%s%s\n", figure.name,
                    shown(m_samples.front().values[f]), shown(warmMax), shown(m_samples.back().values[f]),
                    shown(overallMax), shown(figure.allowance), grew ? "GREW" : later ? "steady" : "(run < 1 min)",
                    *figure.unit ? " " : "", figure.unit);
    }
    return ok;
}

bool SoakMonitor::Summarise() const {
    // This check guards the front() and back() calls in JudgeGrowth.
    if (m_samples.empty() || m_warmUpFrames + m_frames == 0) {
        std::printf("soak: FAIL: no samples or no frames\n");
        return false;
    }
    const bool steady = JudgeGrowth();
    const double median = Quantile(0.5);
    const int64_t slow = FramesSlowerThan(kSlowFrameFactor * median);
    std::printf("soak: first minute: %lld frames, the slowest %.1f ms\n", (long long)m_warmUpFrames,
                m_warmUpMax * 1e3);
    if (m_frames > 0) {
        const double span = m_samples.back().seconds - kWarmUpSeconds;
        std::printf("soak: after it: %lld frames in %.0f s (%.1f per second); frame time median %.2f ms, "
                    "99th percentile %.2f ms, max %.1f ms, mean %.2f ms; %lld frames over %.0fx the median\n",
                    (long long)m_frames, span, double(m_frames) / span, median * 1e3, Quantile(0.99) * 1e3,
                    m_maxFrame * 1e3, m_frameSum / double(m_frames) * 1e3, (long long)slow, kSlowFrameFactor);
    }
    const bool ok = steady && slow == 0;
    std::printf("soak: %s\n", ok ? "PASS" : steady ? "FAIL: a frame took more than ten times the median"
                                                    : "FAIL: a figure grew past its allowance after the first minute");
    return ok;
}

bool SoakMonitor::WritePlot(const std::string& path) const {
    // Three bands, top to bottom: resident memory, descriptors, threads;
    // each scaled from zero to its own largest value, time along x.
    constexpr int kWidth = 600, kBand = 100, kHeight = 3 * kBand;
    constexpr uint32_t kColours[3] = {0xFFD04040, 0xFF40A040, 0xFF4060D0};
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFFFFFFFF);
    if (m_samples.empty()) return false;
    // Clamping the span to at least 1 s avoids dividing by zero when the only samples are at time
    // 0.
    const double span = std::max(1.0, m_samples.back().seconds);
    for (int band = 0; band < 3; ++band) {
        int64_t top = 1;
        // Starting top at 1 keeps the division defined when a band is all zeros. Negative values
        // are clamped to 0 below.
        for (const SoakSample& s : m_samples) top = std::max(top, s.values[band]);
        // A grey baseline runs along each band's bottom row.
        for (int x = 0; x < kWidth; ++x) pixels[size_t(band * kBand + kBand - 1) * kWidth + x] = 0xFF808080;
        for (const SoakSample& s : m_samples) {
            const int x = std::min(kWidth - 1, static_cast<int>(s.seconds / span * (kWidth - 1)));
            // Bars rise from the row above the baseline to at most kBand - 8 rows, leaving a
            // margin under the band above. Samples that land on the same x share a column.
            const int height = static_cast<int>(double(std::max<int64_t>(0, s.values[band])) / double(top) * (kBand - 8));
            for (int y = 0; y <= height; ++y) pixels[size_t(band * kBand + kBand - 2 - y) * kWidth + x] = kColours[band];
        }
    }
    return platform::WritePng(path, pixels.data(), kWidth, kHeight, kWidth);
}
