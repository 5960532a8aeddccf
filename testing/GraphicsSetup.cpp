/*
 * Puts the platform layer into a known state for a graphics object on the software device. It sets
 * a 32-bit desktop of a chosen size and opens a host window of a chosen client size. For tests it
 * first resets every hook and remembered state left by an earlier test.
 */
#include "testing/GraphicsSetup.h"

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/MessageBox.h"

namespace testsupport {

HWND OpenSoftwareWindow(int clientWidth, int clientHeight, int desktopWidth, int desktopHeight) {
    platform::DisplayConfig config;
    config.desktop = {32, desktopWidth, desktopHeight, 60};
    config.format = platform::DesktopFormat::X8R8G8B8;
    platform::SetDisplayConfig(config);
    platform::WindowCreateInfo info;
    info.clientWidth = clientWidth;
    info.clientHeight = clientHeight;
    return platform::CreateHostWindow(info);
}

HWND PrepareGraphics(FakeHost& host, const std::string& clientFolder, int clientWidth, int clientHeight,
                     int desktopWidth, int desktopHeight) {
    // All resets come before the host is set and the window is opened, so neither the new window
    // nor the next device sees state left by a previous test.
    platform::d3d9::ResetD3D9Hooks();
    platform::d3dx::ResetD3DXHooks();
    platform::ResetDisplay();
    platform::SetMessageBoxEcho(false);
    // This clears what the graphics object remembered of the desktop, so the desktop set below is
    // the one it reads next.
    CGraphicD3D::ForgetDesktop();
    host.clientFolder = clientFolder;
    SetHost(&host);
    return OpenSoftwareWindow(clientWidth, clientHeight, desktopWidth, desktopHeight);
}

}  // namespace testsupport
