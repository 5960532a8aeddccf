// Windows, the display and presenting pictures.
//
// A window is an object behind an opaque handle, created by the host with
// platform::CreateHostWindow. It has a style, an outer rectangle (position
// relative to its parent's client area, or to the screen for a top-level
// window), a client rectangle, a visibility bit and a parent. Every window
// keeps the picture of its client area in memory; a presenter chosen at
// creation shows it: the headless presenter does nothing more (tests and tools
// read the kept picture), the SDL presenter shows it in a real window.
//
// The display is a model: a desktop mode (bits per pixel, size, refresh rate,
// pixel format), a configurable list of modes enumerated in a fixed order, and
// mode changes that succeed or fail as configured; every change request is
// recorded. The SDL presenter follows the model (full screen for a popup window
// covering the whole screen).
//
// Frame sizes, fixed and the same on every machine:
//   thin border (WS_BORDER, part of WS_CAPTION)    1 pixel on every side
//   sizing frame (WS_THICKFRAME)                   3 more pixels on every side
//   caption (WS_CAPTION)                           23 pixels on top
//   menu bar                                       20 pixels on top
// An overlapped window (WS_OVERLAPPEDWINDOW) thus has 4 pixels left, right and
// bottom and 27 on top; popup and child windows without these bits have none.
//
// All functions are thread-safe. Invalid or destroyed handles are answered with
// false / 0 / null, never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/PlatformTypes.h"

// Window style bits.
constexpr uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_DLGFRAME = 0x00400000u;
constexpr uint32_t WS_CAPTION = WS_BORDER | WS_DLGFRAME;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Frame sizes in pixels (see the table above).
constexpr int kWindowBorder = 1;
constexpr int kWindowSizingFrame = 3;
constexpr int kWindowCaption = 23;
constexpr int kWindowMenuBar = 20;

// GetWindowLongA / SetWindowLongA index: only the style is kept.
constexpr int GWL_STYLE = -16;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// GetSystemMetrics indices.
constexpr int SM_CXSCREEN = 0;       // screen width
constexpr int SM_CYSCREEN = 1;       // screen height
constexpr int SM_CXFULLSCREEN = 16;  // client width of a maximised framed window
constexpr int SM_CYFULLSCREEN = 17;  // client height of a maximised framed window
constexpr int SM_CXFRAME = 32;       // border + sizing frame
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYCAPTION = 4;

// Display modes, as EnumDisplaySettingsA and ChangeDisplaySettingsA see them.
struct DEVMODEA {
    uint32_t dmSize = sizeof(DEVMODEA);
    uint32_t dmFields = 0;  // DM_* bits naming the fields a change request sets
    uint32_t dmBitsPerPel = 0;
    uint32_t dmPelsWidth = 0;
    uint32_t dmPelsHeight = 0;
    uint32_t dmDisplayFrequency = 0;
};
constexpr uint32_t DM_BITSPERPEL = 0x00040000u;
constexpr uint32_t DM_PELSWIDTH = 0x00080000u;
constexpr uint32_t DM_PELSHEIGHT = 0x00100000u;
constexpr uint32_t DM_DISPLAYFREQUENCY = 0x00400000u;

// Mode numbers for EnumDisplaySettingsA besides 0, 1, 2, ...
constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr uint32_t ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;

// ChangeDisplaySettingsA flags and answers.
constexpr uint32_t CDS_UPDATEREGISTRY = 0x1u;
constexpr uint32_t CDS_TEST = 0x2u;
constexpr uint32_t CDS_FULLSCREEN = 0x4u;  // dynamic: not kept as the default
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_RESTART = 1;
constexpr int32_t DISP_CHANGE_FAILED = -1;
constexpr int32_t DISP_CHANGE_BADMODE = -2;

namespace platform {

// ---- Windows and display modes, by the engine's call names ----------------

// Sets the style and answers the previous one; other indices answer 0.
int32_t SetWindowLongA(HWND window, int index, int32_t value);
int32_t GetWindowLongA(HWND window, int index);
// Moves and resizes the outer rectangle (position relative to the parent's
// client area, or the screen). The client size follows from the style's
// frame. Negative sizes count as 0. Answers false for an invalid handle.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
// Grows a client rectangle to the outer rectangle of the style (fixed frame
// sizes above). Answers false only for a null rectangle.
bool AdjustWindowRect(RECT* rect, uint32_t style, bool menu);
// (0, 0, client width, client height).
bool GetClientRect(HWND window, RECT* rect);
// Outer rectangle in screen coordinates.
bool GetWindowRect(HWND window, RECT* rect);
// Client-area point to screen coordinates.
bool ClientToScreen(HWND window, POINT* point);
bool ShowWindow(HWND window, int command);  // answers the previous visibility
bool IsWindowVisible(HWND window);          // its own WS_VISIBLE bit
bool IsWindow(HWND window);
HWND GetParent(HWND window);
bool SetWindowTextA(HWND window, const char* text);  // GBK title
// Destroys the window and its children; the handle becomes invalid.
bool DestroyWindow(HWND window);

int GetSystemMetrics(int index);

// Enumerates the configured modes in their fixed order (mode 0, 1, ...; false
// past the end), or the current / default desktop mode. `device` must be null.
bool EnumDisplaySettingsA(const char* device, uint32_t modeNumber, DEVMODEA* mode);
// Changes the desktop mode. Fields not named in dmFields keep their current
// value. A null mode returns to the default desktop mode. The answer comes from
// the configured change handler; every request is recorded.
int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags);

// ---- Display model --------------------------------------------------------

enum class DesktopFormat { X8R8G8B8, R5G6B5 };

struct DisplayMode {
    int bitsPerPixel = 32;
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    bool operator==(const DisplayMode&) const = default;
};

struct DisplayConfig {
    // The desktop at start and the mode a null change request returns to.
    DisplayMode desktop{32, 1920, 1080, 60};
    // Pixel format of the desktop. A successful change to 16 bits makes it
    // R5G6B5, to 32 bits X8R8G8B8.
    DesktopFormat format = DesktopFormat::X8R8G8B8;
    // The modes EnumDisplaySettingsA lists, in this order.
    std::vector<DisplayMode> modes;  // empty: the default list below
    // Pixels of screen height a maximised framed window does not get besides
    // its caption (the task bar): SM_CYFULLSCREEN = screen height - 23 - this.
    int taskBarHeight = 30;
};

// The default list: 32-bit modes at 60 Hz, 640x480, 800x600, 1024x768,
// 1152x864, 1280x720, 1280x768, 1280x800, 1280x960, 1280x1024, 1366x768,
// 1440x900, 1600x900, 1680x1050, 1920x1080, then the same sizes at 16 bits.
std::vector<DisplayMode> DefaultDisplayModes();

// Replaces the display model (current desktop := config.desktop) and clears
// the change records and the change handler.
void SetDisplayConfig(const DisplayConfig& config);
DisplayConfig GetDisplayConfig();
// Back to the defaults (as at process start).
void ResetDisplay();

// The current desktop mode and format.
DisplayMode GetDesktopMode();
DesktopFormat GetDesktopFormat();
void SetDesktopFormat(DesktopFormat format);

// Decides each change request (the requested mode with unnamed fields filled
// from the current one, and the flags). Without a handler a request succeeds
// when it matches a listed mode (bits, width, height, and the refresh rate
// unless that is 0) and otherwise answers DISP_CHANGE_BADMODE. A successful
// answer without CDS_TEST makes the mode current.
using DisplayChangeHandler = std::function<int32_t(const DisplayMode& requested, uint32_t flags)>;
void SetDisplayChangeHandler(DisplayChangeHandler handler);
// Convenience: the next answers, used in order before the handler / rule.
void QueueDisplayChangeResults(std::vector<int32_t> results);

struct DisplayChangeRecord {
    bool restore = false;  // null mode: back to the default desktop mode
    DisplayMode requested;  // completed from the current mode
    uint32_t fields = 0;
    uint32_t flags = 0;
    int32_t result = 0;
};
std::vector<DisplayChangeRecord> GetDisplayChangeRecords();
void ClearDisplayChangeRecords();

// ---- Windows ---------------------------------------------------------------

enum class PresenterKind {
    Headless,  // the picture stays in memory only
    Sdl,       // an SDL 2 window (one per process; SDL's video subsystem
               // only, so sound may use SDL's audio alongside)
};

struct WindowCreateInfo {
    const char* title = "";  // GBK
    uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    int x = 0;  // outer position
    int y = 0;
    int clientWidth = 800;
    int clientHeight = 600;
    HWND parent = nullptr;
    PresenterKind presenter = PresenterKind::Headless;
};

// Creates a window; null when the parent is invalid, a size is negative or
// the presenter cannot open (the reason is in GetWindowError()).
HWND CreateHostWindow(const WindowCreateInfo& info);
std::string GetWindowError();
PresenterKind GetWindowPresenter(HWND window);

// Handles the SDL window's events; answers false once the user asked to close
// it. Without an SDL window it answers true.
bool ProcessWindowMessages();

// Virtual-key codes of the keys the SDL window saw pressed (handled by
// ProcessWindowMessages) since the last call, oldest first; a window keeps
// the last 64. F1..F12 are VK_F1..VK_F1 + 11, letters and digits their
// upper-case ASCII codes; other keys are not reported.
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F12 = 0x7B;
std::vector<uint32_t> TakeKeyPresses();

// Shows a picture in a window: 32-bit X8R8G8B8 rows (`pitchBytes` apart) of a
// width x height image. The source rectangle (null: the whole image) is
// clipped to the image; the destination rectangle (null: the whole client
// area) is in client coordinates and clipped to it; differing sizes are
// stretched (nearest texel). Answers false for an invalid handle or image, or
// when nothing remains after clipping. The client picture outside the
// destination keeps what was presented before (black at first).
bool PresentImage(HWND window, const void* pixels, int width, int height, int pitchBytes,
                  const RECT* sourceRect, const RECT* destRect);

// ---- Test access -------------------------------------------------------------

struct PresentedImage {
    int width = 0;   // the client size
    int height = 0;
    std::vector<uint32_t> pixels;  // ARGB, alpha 0xFF, width * height, row-major
    uint64_t presentCount = 0;     // successful PresentImage calls so far
};
// The window's client picture as left by the last present; false for an
// invalid handle.
bool GetPresentedImage(HWND window, PresentedImage* image);
// Writes the client picture as an RGB PNG file (native path, UTF-8).
bool WritePresentedImagePng(HWND window, const std::string& path);
// Handles of all live windows, in creation order.
std::vector<HWND> GetAllWindows();

}  // namespace platform

// The engine's code calls these by their short names.
using platform::AdjustWindowRect;
using platform::ChangeDisplaySettingsA;
using platform::ClientToScreen;
using platform::DestroyWindow;
using platform::EnumDisplaySettingsA;
using platform::GetClientRect;
using platform::GetParent;
using platform::GetSystemMetrics;
using platform::GetWindowLongA;
using platform::GetWindowRect;
using platform::IsWindow;
using platform::IsWindowVisible;
using platform::MoveWindow;
using platform::SetWindowLongA;
using platform::SetWindowTextA;
using platform::ShowWindow;
