// The host window of the benchmarks that drive the graphics object on the
// software device.
#pragma once

#include "core/TrigTables.h"
#include "platform/win/Window.h"

namespace bench {

// Fills the trig tables (the engine does so when it is loaded), sets a
// 32-bit 1280 x 1024 desktop and opens a window of the given client size.
inline HWND MakeBenchWindow(int width, int height) {
    FillTrigTables();
    platform::DisplayConfig display;
    display.desktop = {32, 1280, 1024, 60};
    display.format = platform::DesktopFormat::X8R8G8B8;
    platform::SetDisplayConfig(display);
    platform::WindowCreateInfo info;
    info.clientWidth = width;
    info.clientHeight = height;
    return platform::CreateHostWindow(info);
}

}  // namespace bench
