// A Direct3D device of the software rasteriser on its own, without the
// graphics object: for the device's tests and the baselines that draw
// straight through it.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3D9.h"

namespace testsupport {

// The window handle such devices present to; no window stands behind it.
HWND FakeWindow();

// Windowed, one lockable back buffer, copied on present, on FakeWindow().
D3DPRESENT_PARAMETERS PresentParameters(uint32_t width, uint32_t height, D3DFORMAT format);

// Resets the device hooks and sets an adapter that does not follow the
// display model, so that no desktop needs to be set.
void UseFixedAdapter();

// A device of the given back buffer on FakeWindow(); null when refused.
IDirect3DDevice9* CreateDevice(IDirect3D9* d3d, uint32_t width, uint32_t height, D3DFORMAT format);

}  // namespace testsupport
