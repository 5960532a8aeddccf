// The platform state a graphics object on the software device starts from:
// a 32-bit desktop and a host window, and for tests a clean slate besides.
#pragma once

#include <string>

#include "platform/win/Window.h"
#include "testing/FakeHost.h"

namespace testsupport {

// Sets a 32-bit desktop of the given size and opens a host window of the
// given client size; null when none was made.
HWND OpenSoftwareWindow(int clientWidth, int clientHeight, int desktopWidth = 1280, int desktopHeight = 1024);

// Resets the device and sprite hooks and the display, silences message
// boxes, makes the graphics object forget the desktop it saw, sets 'host'
// (with its client folder) as the host, then opens the window as above.
HWND PrepareGraphics(FakeHost& host, const std::string& clientFolder, int clientWidth, int clientHeight,
                     int desktopWidth = 1280, int desktopHeight = 1024);

}  // namespace testsupport
