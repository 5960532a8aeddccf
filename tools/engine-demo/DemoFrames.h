// The demo's frame loop: opens the game window (headless unless asked for a
// real one), creates the graphics device on it, plays the scene (DemoScene.h)
// for a while and keeps the last frame, or the frames asked for, as PNG files.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CEngineInterface;

struct DemoFrameOptions {
    bool realWindow = false;   // an SDL window instead of the headless presenter
    double seconds = 3.0;      // how long frames run
    int width = 1024;
    int height = 768;
    std::string outFolder = "out/demo";
    // Scene frames (counted from 1) written as frame-NNNN.png; the run lasts
    // until the last of them. Headless, frames then run unpaced.
    std::vector<int> frames;
    std::function<void(double elapsed)> onFrame;  // called before each frame drawn
    std::function<void(double elapsed)> onDraw;   // called inside each frame, after the clear
};

// 0 on success; prints what it does. Releases the device before returning.
int RunDemoFrames(CEngineInterface* engine, const DemoFrameOptions& options);
