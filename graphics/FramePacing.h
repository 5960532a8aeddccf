// Frame pacing of the graphics object: the frame timer that tells the host
// whether a frame may run and whether it is drawn, and the frame-rate
// measurement. Ticks are 32-bit milliseconds that wrap, so every comparison
// uses the signed difference of two ticks.
#pragma once

#include <cstdint>

struct sFramePacing_t {
    int32_t interval = 20;        // milliseconds per frame, 0..1000
    uint32_t nextFrameTick = 0;   // tick at which the next frame is due
    int32_t frameDue = 0;         // the frame that runs now is drawn
    uint32_t frameCounter = 1;    // counted frames
    int32_t measuredFps = 0;      // frames counted in the last full second
    int32_t fpsSum = 0;           // running sum of measuredFps per counted frame
    bool measuring = false;       // a measurement second has started
    uint32_t secondStart = 0;     // tick at which the current second began
    int32_t secondFrames = 0;     // frames counted in the current second

    // interval := 1000 / fps (0 counts as 1), never below 1.
    void SetFps(unsigned int fps);
    // Clamps to 0..1000.
    void SetInterval(int milliseconds);
    // 1000 / interval, or 1 for interval 0.
    int GetFps() const;
    // Asked only when the answer matters: whether the host runs in sub-folder mode.
    using SubFolderQuery = bool (*)();

    // The frame timer at tick 'now': 1 when the caller may run a frame; sets
    // frameDue to tell whether that frame is drawn. A stall of more than two
    // seconds resynchronises the timer (and, in sub-folder mode, draws).
    int Update(uint32_t now, SubFolderQuery subFolderMode);
    // Whether BeginFrame opens the frame: below 20 ms per frame in sub-folder
    // mode only every (20 / interval)-th frame is drawn. Interval 0 is not
    // throttled.
    bool ShouldOpenFrame(SubFolderQuery subFolderMode) const;
    // Counts a presented frame at tick 'now' for the measured frame rate.
    void CountFrame(uint32_t now);
};
