// The SDL 1.2 presenter. SDL 1.2 has one video window per process, so at most
// one presenter is open at a time. Only the video subsystem is initialised and
// shut down here: sound output may run on SDL's audio subsystem alongside, and
// SDL_Quit (which would end both) is never called.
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
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_open = false;
    }

    bool Open(std::string* error) {
        if (!SetMode(m_width, m_height, m_fullScreen)) {
            if (error) *error = std::string("SDL video mode: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    bool Show(const uint32_t* pixels, int width, int height, bool fullScreen) override {
        if (width <= 0 || height <= 0) return false;
        SDL_Surface* screen = SDL_GetVideoSurface();
        if (!screen || width != m_width || height != m_height || fullScreen != m_fullScreen) {
            if (!SetMode(width, height, fullScreen)) return false;
            screen = SDL_GetVideoSurface();
            if (!screen) return false;
        }
        SDL_Surface* source = SDL_CreateRGBSurfaceFrom(const_cast<uint32_t*>(pixels), width, height, 32, width * 4,
                                                       0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
        if (!source) return false;
        bool ok = SDL_BlitSurface(source, nullptr, screen, nullptr) == 0;
        SDL_FreeSurface(source);
        if (ok) SDL_Flip(screen);
        PumpEvents();
        return ok;
    }

    void SetTitle(const std::string& utf8Title) override { SDL_WM_SetCaption(utf8Title.c_str(), nullptr); }

    bool PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event) > 0) {
            if (event.type == SDL_QUIT) m_quit = true;
            if (event.type == SDL_KEYDOWN) Remember(event.key.keysym.sym);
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
    void Remember(SDLKey key) {
        const uint32_t code = VirtualKey(key);
        if (code == 0) return;
        if (m_keys.size() >= kKeyLimit) m_keys.pop_front();
        m_keys.push_back(code);
    }

    static uint32_t VirtualKey(SDLKey key) {
        if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + uint32_t(key - SDLK_F1);
        if (key >= SDLK_a && key <= SDLK_z) return 'A' + uint32_t(key - SDLK_a);
        if (key >= SDLK_0 && key <= SDLK_9) return '0' + uint32_t(key - SDLK_0);
        if (key == SDLK_ESCAPE) return VK_ESCAPE;
        if (key == SDLK_RETURN) return VK_RETURN;
        if (key == SDLK_SPACE) return VK_SPACE;
        return 0;
    }

    static constexpr size_t kKeyLimit = 64;
    std::deque<uint32_t> m_keys;
    bool SetMode(int width, int height, bool fullScreen) {
        Uint32 flags = SDL_SWSURFACE | (fullScreen ? SDL_FULLSCREEN : 0);
        if (!SDL_SetVideoMode(width, height, 32, flags)) return false;
        m_width = width;
        m_height = height;
        m_fullScreen = fullScreen;
        return true;
    }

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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("SDL video: ") + SDL_GetError();
        g_open = false;
        return nullptr;
    }
    SDL_WM_SetCaption(utf8Title.c_str(), nullptr);
    auto presenter = std::make_unique<SdlPresenter>(width, height, fullScreen);
    if (!presenter->Open(error)) return nullptr;  // the destructor shuts video down again
    return presenter;
}

}  // namespace platform::detail
