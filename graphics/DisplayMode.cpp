/*
 * Chooses display sizes from a given list of modes without reading the display itself.
 * ChooseDisplayModeFrom picks a mode for a wanted size, GetFallbackResolutionFrom a size that the
 * largest offered dimensions can hold, and PlanDisplayModeChange decides whether and to what the
 * desktop mode must change, calling ChooseDisplayModeFrom as windowed. Windowed checks take
 * kWindowedHeightAllowance off every height.
 */
#include "graphics/DisplayMode.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMaxChosenWidth = 1280;
constexpr int kMaxChosenHeight = 800;
constexpr int kMinFullScreenWidth = 800;
constexpr int kMinFullScreenHeight = 600;

// Widening before multiplying keeps two large ints from overflowing the product.
int64_t Area(int width, int height) { return static_cast<int64_t>(width) * height; }

}  // namespace

sDisplaySize_t ChooseDisplayModeFrom(const std::vector<platform::DisplayMode>& modes, int wantedWidth,
                                     int wantedHeight, bool fullScreen, int screenWidth, int screenHeight,
                                     sDisplaySize_t desktop) {
    const int W = wantedWidth;
    const int H = wantedHeight;
    const bool windowed = !fullScreen;
    if (windowed) {
        // A windowed game that fits the current screen keeps the screen's size; failing that, one
        // that fits the first desktop takes the desktop's size.
        if (W <= screenWidth && H <= screenHeight - kWindowedHeightAllowance) return {screenWidth, screenHeight};
        if (W <= desktop.width && H <= desktop.height - kWindowedHeightAllowance) return desktop;
    }

    // Used when no mode matches: full screen caps the screen size at 1280x800.
    sDisplaySize_t candidate = windowed ? sDisplaySize_t{screenWidth, screenHeight}
                                        : sDisplaySize_t{std::min(screenWidth, kMaxChosenWidth),
                                                         std::min(screenHeight, kMaxChosenHeight)};
    auto fitsWanted = [&](int width, int height) {
        return W <= width && H <= height - (windowed ? kWindowedHeightAllowance : 0);
    };
    for (const platform::DisplayMode& mode : modes) {
        const int mw = mode.width;
        const int mh = windowed ? mode.height - kWindowedHeightAllowance : mode.height;
        // Example, full screen wanting 1024x768 with modes 800x600 then 1024x768: the first
        // matches and becomes the candidate, the second matches exactly and is returned.
        const bool match =
            windowed ? (W <= mw && H <= mh && mw <= kMaxChosenWidth && mh <= kMaxChosenHeight)
                     : (mw <= std::min(W, kMaxChosenWidth) && mh <= std::min(H, kMaxChosenHeight) &&
                        mw >= kMinFullScreenWidth && mh >= kMinFullScreenHeight);
        if (match) {
            candidate = {mode.width, mode.height};
            if (mw == W && mh == H) return {W, H};
            // Windowed keeps the first match in list order; full screen goes on, so a later match
            // replaces an earlier one.
            if (windowed) break;
            continue;
        }
        // A larger windowed mode that holds the game still beats one that does not.
        if (windowed && fitsWanted(mode.width, mode.height) &&
            (!fitsWanted(candidate.width, candidate.height) ||
             Area(mode.width, mode.height) < Area(candidate.width, candidate.height))) {
            // Among modes that do not match, the smallest that still holds the wanted size wins.
            candidate = {mode.width, mode.height};
        }
    }
    return candidate;
}

sDisplaySize_t GetFallbackResolutionFrom(const std::vector<platform::DisplayMode>& modes, int wantedWidth,
                                         int wantedHeight, bool fullScreen) {
    // Width and height are maximised separately, so they can come from different modes; an empty
    // list leaves both 0, nothing fits and 800x600 is returned.
    int largestWidth = 0;
    int largestHeight = 0;
    for (const platform::DisplayMode& mode : modes) {
        largestWidth = std::max(largestWidth, mode.width);
        largestHeight = std::max(largestHeight, mode.height);
    }
    if (!fullScreen) largestHeight -= kWindowedHeightAllowance;
    auto fits = [&](int width, int height) { return width <= largestWidth && height <= largestHeight; };
    if (fits(wantedWidth, wantedHeight)) return {wantedWidth, wantedHeight};
    // Example: modes up to 1024x768 full screen, wanting 1280x1024: neither it nor 1280x800 fits,
    // so 1024x768 is returned.
    static constexpr sDisplaySize_t kFallbacks[] = {{1280, 800}, {1024, 768}, {800, 600}};
    for (const sDisplaySize_t& size : kFallbacks) {
        if (fits(size.width, size.height)) return size;
    }
    return {800, 600};
}

sDisplayChangePlan_t PlanDisplayModeChange(const platform::DisplayMode& desktop, int screenMode, int width,
                                           int height, const std::vector<platform::DisplayMode>& modes,
                                           sDisplaySize_t firstDesktop) {
    sDisplayChangePlan_t plan;
    // Screen modes other than 0 and 1 get the plan as default-constructed.
    if (screenMode != 0 && screenMode != 1) return plan;
    platform::DisplayMode& request = plan.request;
    request.bitsPerPixel = desktop.bitsPerPixel == 32 ? 32 : 16;
    request.width = desktop.width;
    request.height = desktop.height;
    request.refreshRate = desktop.refreshRate;
    // Example: 59 Hz becomes 60, while 50 Hz is kept.
    if (request.refreshRate < 60 && request.refreshRate % 5 != 0) request.refreshRate = 60;

    // A depth other than 16 or 32 always forces a change; below 16 the refresh rate is also reset
    // to 60.
    if (desktop.bitsPerPixel != 16 && desktop.bitsPerPixel != 32) {
        plan.needed = true;
        if (desktop.bitsPerPixel < 16) request.refreshRate = 60;
    }
    // Mode 1 changes whenever the size differs from the desktop, and a desktop smaller than the
    // size also resets the refresh rate to 60.
    if (screenMode == 1) {
        if (desktop.width < width || desktop.height < height) {
            plan.needed = true;
            request.width = width;
            request.height = height;
            request.refreshRate = 60;
        } else if (desktop.width != width || desktop.height != height) {
            plan.needed = true;
            request.width = width;
            request.height = height;
        }
    } else if (desktop.width < width || desktop.height - kWindowedHeightAllowance < height) {
        plan.needed = true;
        // Mode 0 changes only when the desktop cannot hold the size less the allowance, taking the
        // size chosen against the first desktop.
        const sDisplaySize_t chosen =
            ChooseDisplayModeFrom(modes, width, height, false, desktop.width, desktop.height, firstDesktop);
        request.width = chosen.width;
        request.height = chosen.height;
        request.refreshRate = 60;
    }
    return plan;
}
