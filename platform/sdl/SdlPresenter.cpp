// The SDL 2 presenter: one SDL window whose window surface receives each
// picture by a plain blit (no renderer, no scaling, no vsync: the picture is
// already the client size, and pacing is the host's). At most one presenter
// is open at a time. Only the video subsystem is initialised and shut down
// here: sound output may run on SDL's audio subsystem alongside, and SDL_Quit
// (which would end both) is never called.
#include <SDL.h>

#include <atomic>
#include <deque>

#include "platform/sdl/Presenter.h"
#include "platform/win/Window.h"

namespace platform::detail {
namespace {

std::atomic<bool> g_open{false};

class SdlPresenter final : public Presenter {
public:
    SdlPresenter(int width, int height, bool fullScreen) : m_width(width), m_height(height), m_fullScreen(fullScreen) {}

    ~SdlPresenter() override {
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_open = false;
    }

    bool Open(const std::string& utf8Title, std::string* error) {
        const Uint32 flags = m_fullScreen ? SDL_WINDOW_FULLSCREEN : 0;
        m_window = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, m_width,
                                    m_height, flags);
        if (!m_window) {
            if (error) *error = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    bool Show(const uint32_t* pixels, int width, int height, bool fullScreen) override {
        if (width <= 0 || height <= 0) return false;
        if ((width != m_width || height != m_height || fullScreen != m_fullScreen) &&
            !SetMode(width, height, fullScreen))
            return false;
        SDL_Surface* screen = SDL_GetWindowSurface(m_window);
        if (!screen) return false;
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                 width * 4, SDL_PIXELFORMAT_XRGB8888);
        if (!source) return false;
        bool ok = SDL_BlitSurface(source, nullptr, screen, nullptr) == 0;
        SDL_FreeSurface(source);
        if (ok) ok = SDL_UpdateWindowSurface(m_window) == 0;
        PumpEvents();
        return ok;
    }

    void SetTitle(const std::string& utf8Title) override { SDL_SetWindowTitle(m_window, utf8Title.c_str()); }

    bool PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event) > 0) {
            if (event.type == SDL_QUIT) m_quit = true;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) m_quit = true;
            // A held key repeats in SDL 2; only the press itself counts.
            if (event.type == SDL_KEYDOWN && !event.key.repeat) Remember(event.key.keysym.sym);
        }
        return !m_quit;
    }

    void TakeKeyPresses(std::vector<uint32_t>* keys) override {
        keys->insert(keys->end(), m_keys.begin(), m_keys.end());
        m_keys.clear();
    }

private:
    // Keeps the key's virtual-key code, dropping the oldest past the limit
    // when nobody collects them.
    void Remember(SDL_Keycode key) {
        const uint32_t code = VirtualKey(key);
        if (code == 0) return;
        if (m_keys.size() >= kKeyLimit) m_keys.pop_front();
        m_keys.push_back(code);
    }

    static uint32_t VirtualKey(SDL_Keycode key) {
        if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + uint32_t(key - SDLK_F1);
        if (key >= SDLK_a && key <= SDLK_z) return 'A' + uint32_t(key - SDLK_a);
        if (key >= SDLK_0 && key <= SDLK_9) return '0' + uint32_t(key - SDLK_0);
        if (key == SDLK_ESCAPE) return VK_ESCAPE;
        if (key == SDLK_RETURN) return VK_RETURN;
        if (key == SDLK_SPACE) return VK_SPACE;
        return 0;
    }

    // Leaves full screen before a resize and enters it after, so the display
    // mode SDL picks for full screen is the one of the new size.
    bool SetMode(int width, int height, bool fullScreen) {
        if (SDL_SetWindowFullscreen(m_window, 0) != 0) return false;
        SDL_SetWindowSize(m_window, width, height);
        if (fullScreen && SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0) return false;
        m_width = width;
        m_height = height;
        m_fullScreen = fullScreen;
        return true;
    }

    static constexpr size_t kKeyLimit = 64;
    std::deque<uint32_t> m_keys;
    SDL_Window* m_window = nullptr;
    int m_width;
    int m_height;
    bool m_fullScreen;
    bool m_quit = false;
};

}  // namespace

std::unique_ptr<Presenter> OpenSdlPresenter(int width, int height, bool fullScreen, const std::string& utf8Title,
                                            std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "SDL window needs a client area";
        return nullptr;
    }
    bool expected = false;
    if (!g_open.compare_exchange_strong(expected, true)) {
        if (error) *error = "an SDL window is already open";
        return nullptr;
    }
    // SDL's event subsystem would otherwise take over SIGINT and SIGTERM in
    // the host's process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("SDL video: ") + SDL_GetError();
        g_open = false;
        return nullptr;
    }
    auto presenter = std::make_unique<SdlPresenter>(width, height, fullScreen);
    if (!presenter->Open(utf8Title, error)) return nullptr;  // the destructor shuts video down again
    return presenter;
}

}  // namespace platform::detail
