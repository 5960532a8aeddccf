/*
 * Keeps one process-wide snapshot of the desktop and reads the display's current mode and its
 * offered modes through EnumDisplaySettingsA on the default display. The snapshot is filled by
 * CaptureFirstDesktop, from Direct3D's adapter mode and the current settings, only while its flag
 * is down; forgetting lowers only that flag.
 */
#include "graphics/Desktop.h"

namespace {

sDesktop_t s_firstDesktop;

}  // namespace

const sDesktop_t& FirstDesktop() { return s_firstDesktop; }

bool CaptureFirstDesktop(IDirect3D9* direct3D) {
    if (s_firstDesktop.captured) return true;
    if (FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &s_firstDesktop.mode))) return false;
    // The flag is raised only after both reads succeed, so a failure here leaves it down and the
    // next call reads both again.
    if (!CurrentDesktop(&s_firstDesktop.metrics)) return false;
    s_firstDesktop.captured = true;
    return true;
}

void ForgetFirstDesktop() { s_firstDesktop.captured = false; }

bool CurrentDesktop(platform::DisplayMode* mode) {
    DEVMODEA settings;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings)) return false;
    mode->bitsPerPixel = static_cast<int>(settings.dmBitsPerPel);
    mode->width = static_cast<int>(settings.dmPelsWidth);
    mode->height = static_cast<int>(settings.dmPelsHeight);
    mode->refreshRate = static_cast<int>(settings.dmDisplayFrequency);
    return true;
}

std::vector<platform::DisplayMode> EnumerateDisplayModes() {
    std::vector<platform::DisplayMode> modes;
    DEVMODEA mode;
    // The loop walks indices from 0 until EnumDisplaySettingsA refuses one; duplicates the display
    // reports are kept.
    for (uint32_t i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        modes.push_back({static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmPelsWidth),
                         static_cast<int>(mode.dmPelsHeight), static_cast<int>(mode.dmDisplayFrequency)});
    }
    return modes;
}
