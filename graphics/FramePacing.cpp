#include "graphics/FramePacing.h"

namespace {

// Signed distance from 'from' to 'to', correct across the wrap of the tick.
int32_t TickDelta(uint32_t to, uint32_t from) { return static_cast<int32_t>(to - from); }

constexpr int32_t kResyncLateness = 2000;  // ms of lateness that count as a stall
constexpr int32_t kEarlyTolerance = -9;    // ms early that still start a skipped frame

}  // namespace

void sFramePacing_t::SetFps(unsigned int fps) {
    if (fps == 0) fps = 1;
    int32_t value = static_cast<int32_t>(1000u / fps);
    interval = value <= 0 ? 1 : value;
}

void sFramePacing_t::SetInterval(int milliseconds) {
    interval = milliseconds < 0 ? 0 : (milliseconds > 1000 ? 1000 : milliseconds);
}

int sFramePacing_t::GetFps() const { return interval == 0 ? 1 : 1000 / interval; }

int sFramePacing_t::Update(uint32_t now, SubFolderQuery subFolderMode) {
    if (interval <= 1) {
        frameDue = 1;
        return 1;
    }
    const int32_t lateness = TickDelta(now, nextFrameTick);
    if (lateness < 0) {
        // Early: wait, unless the last frame was skipped and the next is close.
        if (frameDue == 1 || lateness < kEarlyTolerance) {
            frameDue = 1;
            return 0;
        }
        frameDue = 1;
        nextFrameTick += static_cast<uint32_t>(interval);
        return 1;
    }
    nextFrameTick += static_cast<uint32_t>(interval);
    if (lateness >= interval) {
        // At least one frame late: the frame runs but is not drawn.
        frameDue = 0;
        if (lateness > kResyncLateness) {
            nextFrameTick = now;
            if (subFolderMode()) frameDue = 1;
        }
        return 1;
    }
    frameDue = 1;
    return 1;
}

bool sFramePacing_t::ShouldOpenFrame(SubFolderQuery subFolderMode) const {
    // Interval 0 means no pacing at all, so it is not throttled either (and
    // never reaches the division).
    if (interval <= 0 || interval >= 20 || !subFolderMode()) return true;
    const uint32_t every = static_cast<uint32_t>(20 / interval);
    return frameCounter % every == 0;
}

void sFramePacing_t::CountFrame(uint32_t now) {
    ++frameCounter;
    // The sum wraps like the hardware counter it stands for instead of overflowing.
    fpsSum = static_cast<int32_t>(static_cast<uint32_t>(fpsSum) + static_cast<uint32_t>(measuredFps));
    if (!measuring) {
        measuring = true;
        secondStart = now;
        secondFrames = 0;
    }
    if (TickDelta(now, secondStart) >= 1000) {
        measuredFps = secondFrames;
        secondStart = now;
        secondFrames = 0;
    }
    ++secondFrames;
}
