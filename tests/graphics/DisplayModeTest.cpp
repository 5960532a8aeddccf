/*
 * Drives the display mode helpers through tables of cases: ChooseDisplayModeFrom picks a size from
 * a mode list for windowed or full screen, GetFallbackResolutionFrom picks a fallback size, and
 * PlanDisplayModeChange decides whether the desktop mode must change and to which mode. Each row
 * carries its inputs and the expected result, and a failure prints its name or inputs.
 */
#include <gtest/gtest.h>

#include "graphics/DisplayMode.h"

namespace {

using platform::DisplayMode;

// Turns sizes into 32-bit, 60 Hz modes in the order given; the fields of DisplayMode go bit depth,
// width, height, refresh rate.
std::vector<DisplayMode> Modes(std::initializer_list<std::pair<int, int>> sizes) {
    std::vector<DisplayMode> modes;
    for (auto [w, h] : sizes) modes.push_back({32, w, h, 60});
    return modes;
}

// A typical list: 32-bit sizes, then the same at 16 bits.
std::vector<DisplayMode> CommonModes() {
    std::vector<DisplayMode> modes = Modes({{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 720},
                                            {1280, 768}, {1280, 800}, {1280, 960}, {1280, 1024}, {1366, 768},
                                            {1440, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}});
    // The count is taken first because push_back grows the vector inside the loop; comparing
    // against modes.size() instead would never stop.
    const size_t count = modes.size();
    for (size_t i = 0; i < count; ++i) modes.push_back({16, modes[i].width, modes[i].height, 60});
    return modes;
}

// One ChooseDisplayModeFrom call: the mode list, the wanted size, full screen or not, the screen
// size, the desktop size and the size expected back.
struct ChooseCase {
    const char* name;
    std::vector<DisplayMode> modes;
    int wantedWidth, wantedHeight;
    bool fullScreen;
    int screenWidth, screenHeight;
    sDisplaySize_t desktop;
    sDisplaySize_t expected;
};

TEST(DisplayModeTest, ChooseDisplayModeTable) {
    const std::vector<DisplayMode> all = CommonModes();
    // In the third row, for instance, a windowed 1024x768 request on a 1024x768 screen gives
    // 1152x864, the next size after 1024x768 in CommonModes.
    const ChooseCase cases[] = {
        {"windowed fits the screen", all, 1024, 768, false, 1920, 1080, {1920, 1080}, {1920, 1080}},
        {"windowed fits the first desktop", all, 1024, 768, false, 800, 600, {1920, 1080}, {1920, 1080}},
        {"windowed: smallest larger mode when none matches", all, 1024, 768, false, 1024, 768, {1024, 768},
         {1152, 864}},
        {"windowed: first match stops", all, 800, 600, false, 800, 600, {800, 600}, {1024, 768}},
        {"windowed: exact against height minus 60", all, 1024, 708, false, 1024, 700, {1024, 700}, {1024, 708}},
        {"windowed: smaller fitting mode wins", Modes({{1920, 1080}, {1600, 1200}, {1400, 1000}}), 1300, 900,
         false, 1280, 800, {1280, 800}, {1400, 1000}},
        {"windowed: nothing fits keeps the screen", Modes({{800, 600}}), 1024, 768, false, 1024, 768,
         {1024, 768}, {1024, 768}},
        {"full screen exact", all, 1024, 768, true, 1920, 1080, {1920, 1080}, {1024, 768}},
        {"full screen: last match", all, 1100, 700, true, 1920, 1080, {1920, 1080}, {800, 600}},
        {"full screen: nothing at least 800x600", all, 640, 480, true, 1920, 1080, {1920, 1080}, {1280, 800}},
        {"full screen: candidate limited by the screen", Modes({}), 640, 480, true, 1024, 768, {1024, 768},
         {1024, 768}},
    };
    for (const ChooseCase& c : cases) {
        EXPECT_EQ(ChooseDisplayModeFrom(c.modes, c.wantedWidth, c.wantedHeight, c.fullScreen, c.screenWidth,
                                        c.screenHeight, c.desktop),
                  c.expected)
            << c.name;
    }
}

struct FallbackCase {
    std::vector<DisplayMode> modes;
    int wantedWidth, wantedHeight;
    bool fullScreen;
    sDisplaySize_t expected;
};

// The last row passes an empty mode list and still expects 800x600.
TEST(DisplayModeTest, FallbackResolutionTable) {
    const auto upTo1024 = Modes({{640, 480}, {800, 600}, {1024, 768}});
    const auto all = CommonModes();
    const FallbackCase cases[] = {
        {upTo1024, 1024, 768, false, {800, 600}},   // 768 - 60 is too small
        {upTo1024, 1024, 768, true, {1024, 768}},
        {upTo1024, 640, 480, false, {640, 480}},
        {all, 1280, 800, false, {1280, 800}},
        {all, 1600, 1200, true, {1280, 800}},
        {Modes({{1100, 900}, {1400, 700}}), 1300, 850, true, {1300, 850}},  // largest width and height apart
        {{}, 1024, 768, true, {800, 600}},
    };
    for (const FallbackCase& c : cases) {
        EXPECT_EQ(GetFallbackResolutionFrom(c.modes, c.wantedWidth, c.wantedHeight, c.fullScreen), c.expected)
            << c.wantedWidth << "x" << c.wantedHeight << (c.fullScreen ? " full" : " windowed");
    }
}

// One PlanDisplayModeChange call: the current desktop mode, a screenMode of 0, 1 or 2 (windowed,
// full screen and exclusive in the row names below), the wanted size, whether a change is
// expected, and the mode it must request.
struct PlanCase {
    const char* name;
    DisplayMode desktop;
    int screenMode, width, height;
    bool needed;
    DisplayMode request;  // checked only when needed
};

TEST(DisplayModeTest, DisplayChangePlanTable) {
    const auto all = CommonModes();
    // Desktops of 8 or 24 bits expect a 16-bit request at the desktop's size; there refresh rates
    // of 59 and 75 come back as 60 while 50 is kept, and a full-screen change to a smaller size
    // keeps 75 but one to a larger size gets 60.
    const PlanCase cases[] = {
        {"exclusive mode changes nothing", {32, 800, 600, 60}, 2, 1024, 768, false, {}},
        {"full screen on a larger desktop", {32, 1920, 1080, 60}, 1, 1024, 768, true, {32, 1024, 768, 60}},
        {"full screen keeps the refresh rate", {32, 1280, 1024, 75}, 1, 1024, 768, true, {32, 1024, 768, 75}},
        {"full screen on a smaller desktop", {32, 1024, 768, 75}, 1, 1280, 800, true, {32, 1280, 800, 60}},
        {"full screen on the same size", {32, 1024, 768, 75}, 1, 1024, 768, false, {}},
        {"windowed on a large desktop", {32, 1920, 1080, 60}, 0, 1024, 768, false, {}},
        {"windowed without room for the caption", {32, 1024, 768, 60}, 0, 1024, 768, true, {32, 1152, 864, 60}},
        {"24-bit desktop", {24, 1920, 1080, 60}, 0, 800, 600, true, {16, 1920, 1080, 60}},
        {"24-bit desktop at 59 Hz", {24, 1920, 1080, 59}, 0, 800, 600, true, {16, 1920, 1080, 60}},
        {"24-bit desktop at 50 Hz", {24, 1920, 1080, 50}, 0, 800, 600, true, {16, 1920, 1080, 50}},
        {"8-bit desktop", {8, 1920, 1080, 75}, 0, 800, 600, true, {16, 1920, 1080, 60}},
        {"16-bit desktop stays 16", {16, 1024, 768, 60}, 1, 800, 600, true, {16, 800, 600, 60}},
    };
    for (const PlanCase& c : cases) {
        sDisplayChangePlan_t plan =
            PlanDisplayModeChange(c.desktop, c.screenMode, c.width, c.height, all, {c.desktop.width, c.desktop.height});
        EXPECT_EQ(plan.needed, c.needed) << c.name;
        // The request is compared only when both sides say a change is needed; a mismatch in
        // needed has already failed on the line above.
        if (c.needed && plan.needed) {
            EXPECT_EQ(plan.request, c.request) << c.name;
        }
    }
}

}  // namespace
