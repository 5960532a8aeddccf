// Presenters behind the windows of Window.h: a window keeps its client picture
// in memory and hands it to its presenter after every present. The headless
// presenter has nothing to do and so is no object at all; the SDL presenter
// shows the picture in an SDL 2 window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows a width x height ARGB picture; `fullScreen` asks for the whole
    // screen. Answers false when the picture cannot be shown.
    virtual bool Show(const uint32_t* pixels, int width, int height, bool fullScreen) = 0;
    virtual void SetTitle(const std::string& utf8Title) = 0;
    // Handles pending events; false once the user asked to close the window.
    virtual bool PumpEvents() = 0;
    // Moves the virtual-key codes of keys pressed since the last call (oldest
    // first) to the end of 'keys'.
    virtual void TakeKeyPresses(std::vector<uint32_t>* keys) { (void)keys; }
};

// Opens an SDL window (video subsystem only). Null with *error set when SDL
// cannot open it or another SDL window is open.
std::unique_ptr<Presenter> OpenSdlPresenter(int width, int height, bool fullScreen, const std::string& utf8Title,
                                            std::string* error);

}  // namespace platform::detail
