// The display model: mode enumeration, mode changes and the screen metrics.
#include <gtest/gtest.h>

#include "platform/win/Window.h"

namespace {

// Each test starts and ends with a reset, because the mode, config, handler, queued answers and
// change records are shared global state that would otherwise carry into the next test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetDisplay(); }
    void TearDown() override { platform::ResetDisplay(); }

    // Names all four fields in dmFields, so the depth, size and rate given here are all taken as
    // asked.
    static DEVMODEA Request(uint32_t bits, uint32_t w, uint32_t h, uint32_t hz) {
        DEVMODEA m;
        m.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        m.dmBitsPerPel = bits;
        m.dmPelsWidth = w;
        m.dmPelsHeight = h;
        m.dmDisplayFrequency = hz;
        return m;
    }
};

TEST_F(DisplayTest, EnumeratesConfiguredModesInOrder) {
    platform::DisplayConfig config;
    config.desktop = {32, 1280, 1024, 75};
    // Three listed modes, so indexes 0 to 2 enumerate and index 3 runs past the end.
    config.modes = {{32, 800, 600, 60}, {16, 1024, 768, 60}, {32, 1280, 1024, 75}};
    platform::SetDisplayConfig(config);

    DEVMODEA m;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(EnumDisplaySettingsA(nullptr, i, &m));
        EXPECT_EQ(static_cast<int>(m.dmBitsPerPel), config.modes[i].bitsPerPixel);
        EXPECT_EQ(static_cast<int>(m.dmPelsWidth), config.modes[i].width);
        EXPECT_EQ(static_cast<int>(m.dmPelsHeight), config.modes[i].height);
        EXPECT_EQ(static_cast<int>(m.dmDisplayFrequency), config.modes[i].refreshRate);
    }
    // A call fails when the index is past the list, when the display named is not the default one,
    // or when the output is null.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 3, &m));
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &m));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));

    // Both special indexes report the configured desktop mode, not an entry of the list.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &m));
    EXPECT_EQ(m.dmPelsWidth, 1280u);
    EXPECT_EQ(m.dmDisplayFrequency, 75u);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &m));
    EXPECT_EQ(m.dmPelsHeight, 1024u);
}

TEST_F(DisplayTest, DefaultModeListIsFixed) {
    auto modes = platform::DefaultDisplayModes();
    // The default list has 28 entries. The test checks the first, the fourteenth and the last, and
    // the default desktop is a 32-bit 1920x1080 mode at 60 Hz in X8R8G8B8.
    ASSERT_EQ(modes.size(), 28u);
    EXPECT_EQ(modes.front(), (platform::DisplayMode{32, 640, 480, 60}));
    EXPECT_EQ(modes[13], (platform::DisplayMode{32, 1920, 1080, 60}));
    EXPECT_EQ(modes.back(), (platform::DisplayMode{16, 1920, 1080, 60}));
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 1920, 1080, 60}));
    EXPECT_EQ(platform::GetDesktopFormat(), platform::DesktopFormat::X8R8G8B8);
}

TEST_F(DisplayTest, ListedModeChangesTheDesktopAndMetrics) {
    DEVMODEA m = Request(16, 1024, 768, 60);
    // 16 bits per pixel is a listed mode, and switching to it also changes the desktop format to
    // R5G6B5 and the screen metrics.
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{16, 1024, 768, 60}));
    EXPECT_EQ(platform::GetDesktopFormat(), platform::DesktopFormat::R5G6B5);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1024);
    // The full-screen height leaves out the caption and the default 30-pixel task bar, so with 768
    // rows it is 768 - kWindowCaption - 30.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 768 - kWindowCaption - 30);

    // Back to the default desktop with a null request.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 1920, 1080, 60}));
    EXPECT_EQ(platform::GetDesktopFormat(), platform::DesktopFormat::X8R8G8B8);

    // Both changes are recorded, and the null request is marked as a restore.
    auto records = platform::GetDisplayChangeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].restore);
    EXPECT_EQ(records[0].flags, CDS_FULLSCREEN);
    EXPECT_EQ(records[0].requested, (platform::DisplayMode{16, 1024, 768, 60}));
    EXPECT_TRUE(records[1].restore);
}

TEST_F(DisplayTest, RequestOutcomes) {
    struct Case {
        const char* name;
        DEVMODEA mode;
        uint32_t flags;
        int32_t result;
        platform::DisplayMode after;
    };
    DEVMODEA widthOnly;
    widthOnly.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    widthOnly.dmPelsWidth = 800;
    widthOnly.dmPelsHeight = 600;
    DEVMODEA unnamed;  // no field named: every non-zero field counts
    unnamed.dmFields = 0;
    unnamed.dmPelsWidth = 1280;
    unnamed.dmPelsHeight = 800;
    // Refused and test-only requests leave the desktop at this default.
    const platform::DisplayMode desktop{32, 1920, 1080, 60};
    // A rate of zero takes the listed rate for that size (800x600 gives 60 Hz). CDS_TEST answers
    // without switching. A zero or huge size and a 12-bit depth are refused. A request naming only
    // the size keeps the desktop's 32 bits and takes a listed rate.
    const Case cases[] = {
        {"unlisted size", Request(32, 1000, 700, 60), 0, DISP_CHANGE_BADMODE, desktop},
        {"unlisted rate", Request(32, 800, 600, 85), 0, DISP_CHANGE_BADMODE, desktop},
        {"any rate", Request(32, 800, 600, 0), 0, DISP_CHANGE_SUCCESSFUL, {32, 800, 600, 60}},
        {"test only", Request(32, 800, 600, 60), CDS_TEST, DISP_CHANGE_SUCCESSFUL, desktop},
        {"zero size", Request(32, 0, 600, 60), 0, DISP_CHANGE_BADMODE, desktop},
        {"odd depth", Request(12, 800, 600, 60), 0, DISP_CHANGE_BADMODE, desktop},
        {"huge size", Request(32, 0x80000000u, 600, 60), 0, DISP_CHANGE_BADMODE, desktop},
        {"size only", widthOnly, 0, DISP_CHANGE_SUCCESSFUL, {32, 800, 600, 60}},
        {"unnamed fields", unnamed, 0, DISP_CHANGE_SUCCESSFUL, {32, 1280, 800, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset inside the loop gives each case the default desktop and an empty record list.
        platform::ResetDisplay();
        EXPECT_EQ(ChangeDisplaySettingsA(&c.mode, c.flags), c.result);
        EXPECT_EQ(platform::GetDesktopMode(), c.after);
        // Every request is recorded exactly once, whether it succeeds, is refused or only tests.
        EXPECT_EQ(platform::GetDisplayChangeRecords().size(), 1u);
    }
}

TEST_F(DisplayTest, HandlerAndQueuedAnswersDecide) {
    // A machine that refuses 60 Hz but takes 65 Hz.
    platform::SetDisplayChangeHandler([](const platform::DisplayMode& m, uint32_t) {
        return m.refreshRate == 65 ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    });
    DEVMODEA m = Request(32, 1000, 700, 60);
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    m.dmDisplayFrequency = 65;
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 1000, 700, 65}));

    // Queued answers come first, in order, then the handler again.
    platform::QueueDisplayChangeResults({DISP_CHANGE_BADMODE, DISP_CHANGE_SUCCESSFUL});
    m = Request(32, 640, 480, 60);
    EXPECT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_FAILED);
    // The desktop keeps the mode from the second call, the only one of the three that succeeded.
    EXPECT_EQ(platform::GetDesktopMode(), (platform::DisplayMode{32, 640, 480, 60}));

    auto records = platform::GetDisplayChangeRecords();
    // Five records: two from the handler calls and three from the queued ones, failures included.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].requested.refreshRate, 60);
    EXPECT_EQ(records[0].result, DISP_CHANGE_FAILED);
    EXPECT_EQ(records[1].requested.refreshRate, 65);
    platform::ClearDisplayChangeRecords();
    EXPECT_TRUE(platform::GetDisplayChangeRecords().empty());
}

TEST_F(DisplayTest, FormatAndTaskBarAreConfigurable) {
    platform::DisplayConfig config;
    config.desktop = {16, 800, 600, 60};
    config.format = platform::DesktopFormat::R5G6B5;
    config.taskBarHeight = 0;
    // The config leaves the mode list as it is, and the stored config then holds the default list.
    platform::SetDisplayConfig(config);
    EXPECT_EQ(platform::GetDesktopFormat(), platform::DesktopFormat::R5G6B5);
    // With no task bar, the full-screen height loses only the caption: 600 - kWindowCaption.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 600 - kWindowCaption);
    EXPECT_EQ(platform::GetDisplayConfig().modes, platform::DefaultDisplayModes());
    platform::SetDesktopFormat(platform::DesktopFormat::X8R8G8B8);
    EXPECT_EQ(platform::GetDesktopFormat(), platform::DesktopFormat::X8R8G8B8);
    // An unknown metric index gives zero.
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

}  // namespace
