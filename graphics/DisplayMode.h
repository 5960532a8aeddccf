// Choosing display resolutions for the game size, over a list of the modes
// the display offers (in enumeration order). A windowed game needs 60 pixels
// of height beyond the game height for the caption and the task bar, so every
// windowed height comparison uses the mode's height minus 60.
#pragma once

#include <vector>

#include "platform/win/Window.h"

constexpr int kWindowedHeightAllowance = 60;

struct sDisplaySize_t {
    int width;
    int height;
    bool operator==(const sDisplaySize_t&) const = default;
};

// A mode for wanted size W x H on a screen of SW x SH; 'desktop' is the
// desktop size taken at the first device creation (used when windowed).
sDisplaySize_t ChooseDisplayModeFrom(const std::vector<platform::DisplayMode>& modes, int wantedWidth,
                                     int wantedHeight, bool fullScreen, int screenWidth, int screenHeight,
                                     sDisplaySize_t desktop);

// W x H when the largest offered width and height hold it, else the first of
// 1280x800, 1024x768, 800x600 that fits, else 800x600.
sDisplaySize_t GetFallbackResolutionFrom(const std::vector<platform::DisplayMode>& modes, int wantedWidth,
                                         int wantedHeight, bool fullScreen);

// The change ChangeDisplayMode makes to adapt the desktop to the game size in
// screen mode 0 (windowed) or 1 (full screen on the desktop device).
struct sDisplayChangePlan_t {
    bool needed = false;
    platform::DisplayMode request;  // bits, width, height, frequency
};
sDisplayChangePlan_t PlanDisplayModeChange(const platform::DisplayMode& desktop, int screenMode, int width,
                                           int height, const std::vector<platform::DisplayMode>& modes,
                                           sDisplaySize_t firstDesktop);
