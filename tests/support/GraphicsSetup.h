// The platform state every test of a graphics object on the software device
// starts from.
#pragma once

#include <string>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "support/FakeHost.h"

namespace testsupport {

// Resets the device and sprite hooks and the display, sets a 32-bit desktop
// of the given size, silences message boxes, makes the graphics object forget
// the desktop it saw, and sets 'host' (with its client folder) as the host.
// Returns a host window of the given client size; null when none was made.
inline HWND PrepareGraphics(FakeHost& host, const std::string& clientFolder, int clientWidth, int clientHeight,
                            int desktopWidth = 1280, int desktopHeight = 1024) {
    platform::d3d9::ResetD3D9Hooks();
    platform::d3dx::ResetD3DXHooks();
    platform::ResetDisplay();
    platform::DisplayConfig config;
    config.desktop = {32, desktopWidth, desktopHeight, 60};
    config.format = platform::DesktopFormat::X8R8G8B8;
    platform::SetDisplayConfig(config);
    platform::SetMessageBoxEcho(false);
    CGraphicD3D::ForgetDesktop();
    host.clientFolder = clientFolder;
    SetHost(&host);
    platform::WindowCreateInfo info;
    info.clientWidth = clientWidth;
    info.clientHeight = clientHeight;
    return platform::CreateHostWindow(info);
}

}  // namespace testsupport
