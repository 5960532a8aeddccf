// The desktop: as the process first found it and as it is now, and the modes
// the display offers.
//
// The first desktop is taken at the first device creation of the process and
// kept for the life of the process: restoring the display returns to it, the
// back buffer and dithering follow its format, and windowed sizes are chosen
// against it.
#pragma once

#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/win/Window.h"

struct sDesktop_t {
    bool captured = false;            // taken, and not forgotten since
    D3DDISPLAYMODE mode{};            // as Direct3D reports it
    platform::DisplayMode metrics{};  // bits per pixel, size, refresh rate
};

// The first desktop. Forgetting it keeps its values until the next capture.
const sDesktop_t& FirstDesktop();
// Takes the first desktop unless it is taken; false when it cannot be read.
bool CaptureFirstDesktop(IDirect3D9* direct3D);
// The next capture takes the desktop again.
void ForgetFirstDesktop();

// The desktop's mode now; false when it cannot be read.
bool CurrentDesktop(platform::DisplayMode* mode);
// The modes the display offers, in enumeration order.
std::vector<platform::DisplayMode> EnumerateDisplayModes();
