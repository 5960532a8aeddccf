// CGraphicD3D's window and display modes: the step of Create that adapts
// the display to the game size (offering the windowed mode when it cannot),
// the window styles, and the display-mode slots.
#include <cstdio>

#include "core/Host.h"
#include "graphics/Desktop.h"
#include "graphics/GraphicD3D.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

namespace {

// "你的机器不支持%d*%d分辨率,是否改用窗口模式?"
constexpr char kResolutionQuestion[] =
    "\xC4\xE3\xB5\xC4\xBB\xFA\xC6\xF7\xB2\xBB\xD6\xA7\xB3\xD6%d*%d\xB7\xD6\xB1\xE6\xC2\xCA,"
    "\xCA\xC7\xB7\xF1\xB8\xC4\xD3\xC3\xB4\xB0\xBF\xDA\xC4\xA3\xCA\xBD?";

}  // namespace

void CGraphicD3D::ForgetDesktop() { ForgetFirstDesktop(); }

bool CGraphicD3D::PrepareDisplay(HWND window, bool changeDisplayMode) {
    // Screen mode 2 is a full-screen device, which sets the display itself;
    // a size taken from the window's client area fits the display already.
    if (m_screenMode == 2 || !m_useGivenSize) return true;
    if (changeDisplayMode && !ChangeDisplayMode(false)) {
        if (m_screenMode != 0) OfferWindowedMode(window);
        return false;
    }
    SetWindowStyle(window, m_width, m_height, m_screenMode == 1);
    return true;
}

void CGraphicD3D::OfferWindowedMode(HWND window) {
    char text[256];
    std::snprintf(text, sizeof text, kResolutionQuestion, m_width, m_height);
    if (MessageBoxA(window, text, nullptr, MB_YESNO) != IDYES) return;
    // Only a host's client folder keeps launcher settings.
    CEngineHostInterface* host = GetHost();
    if (host && host->GetClientFolder() && m_launcherWriter) m_launcherWriter("FullScreen", "No");
    m_screenMode = 0;
    ChangeDisplayMode(false);
}

int CGraphicD3D::SetWindowStyle(HWND window, int width, int height, bool fullScreen) {
    if (fullScreen) {
        SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(WS_POPUP | WS_VISIBLE));
        return MoveWindow(window, 0, 0, width, height, true) ? 1 : 0;
    }
    CEngineHostInterface* host = GetHost();
    if (host && host->IsEmbeddedWindow()) {
        SetWindowLongA(window, GWL_STYLE,
                       static_cast<int32_t>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        return MoveWindow(window, 0, 0, width, height, true) ? 1 : 0;
    }
    const uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(style));
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, style, false);
    RECT current{0, 0, 0, 0};
    GetWindowRect(window, &current);
    return MoveWindow(window, current.left, current.top, outer.right - outer.left, outer.bottom - outer.top, true)
               ? 1
               : 0;
}

bool CGraphicD3D::RequestDisplayMode(const platform::DisplayMode& mode) {
    DEVMODEA request;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    request.dmBitsPerPel = static_cast<uint32_t>(mode.bitsPerPixel);
    request.dmPelsWidth = static_cast<uint32_t>(mode.width);
    request.dmPelsHeight = static_cast<uint32_t>(mode.height);
    request.dmDisplayFrequency = static_cast<uint32_t>(mode.refreshRate);
    return ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

sDisplaySize_t CGraphicD3D::FirstDesktopSize() const {
    const sDesktop_t& first = FirstDesktop();
    if (first.captured) return {first.metrics.width, first.metrics.height};
    platform::DisplayMode current;
    if (CurrentDesktop(&current)) return {current.width, current.height};
    return {0, 0};
}

int CGraphicD3D::ChangeDisplayMode(bool restore) {
    platform::DisplayMode current;
    if (!CurrentDesktop(&current)) return 0;
    if (restore) {
        const sDesktop_t& first = FirstDesktop();
        if (!first.captured || current == first.metrics) return 1;
        return RequestDisplayMode(first.metrics) ? 1 : 0;
    }
    const sDisplayChangePlan_t plan = PlanDisplayModeChange(current, m_screenMode, m_width, m_height,
                                                            EnumerateDisplayModes(), FirstDesktopSize());
    if (!plan.needed) return 1;
    platform::DisplayMode request = plan.request;
    if (RequestDisplayMode(request)) return 1;
    // Some displays refuse 60 Hz but take a nearby rate.
    if (request.refreshRate == 60) {
        for (int rate : {65, 70}) {
            request.refreshRate = rate;
            if (RequestDisplayMode(request)) return 1;
        }
    }
    // A failed change is a failure whatever the rate: Create then offers the
    // windowed mode instead of drawing on a desktop of the wrong size.
    return 0;
}

void CGraphicD3D::GetFallbackResolution(int* width, int* height, int wantedWidth, int wantedHeight,
                                        bool fullScreen) {
    const sDisplaySize_t size =
        GetFallbackResolutionFrom(EnumerateDisplayModes(), wantedWidth, wantedHeight, fullScreen);
    if (width) *width = size.width;
    if (height) *height = size.height;
}

void CGraphicD3D::ChooseDisplayMode(int* width, int* height, int wantedWidth, int wantedHeight, bool fullScreen,
                                    int screenWidth, int screenHeight) {
    const sDisplaySize_t size = ChooseDisplayModeFrom(EnumerateDisplayModes(), wantedWidth, wantedHeight,
                                                      fullScreen, screenWidth, screenHeight, FirstDesktopSize());
    if (width) *width = size.width;
    if (height) *height = size.height;
}
