// Presenting pictures: the headless presenter's kept picture, rectangles and
// stretching, PNG output, and the SDL presenter on SDL's dummy video driver.
#include <gtest/gtest.h>
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/png/Png.h"
#include "platform/win/Window.h"
#include "testing/TempDir.h"

namespace {

// Resets the display configuration around each test and destroys every window still open, so no
// test sees another's windows or display settings.
class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetDisplay(); }
    void TearDown() override {
        for (HWND w : platform::GetAllWindows()) DestroyWindow(w);
        platform::ResetDisplay();
    }
    // Creates a host window with the given client size and presenter; by default it is a visible
    // headless popup.
    static HWND Make(int w, int h, platform::PresenterKind kind = platform::PresenterKind::Headless,
                     uint32_t style = WS_POPUP | WS_VISIBLE) {
        platform::WindowCreateInfo info;
        info.title = "test";
        info.style = style;
        info.clientWidth = w;
        info.clientHeight = h;
        info.presenter = kind;
        return platform::CreateHostWindow(info);
    }
    // A failed lookup is recorded as a test failure, and an empty image is returned.
    static platform::PresentedImage Picture(HWND w) {
        platform::PresentedImage image;
        EXPECT_TRUE(platform::GetPresentedImage(w, &image));
        return image;
    }
};

// A w x h X8R8G8B8 image with a pitch of `pitch` pixels and garbage in the
// unused top byte.
std::vector<uint32_t> Pattern(int w, int h, int pitch) {
    // Every slot, including the padding beyond w in each row, starts as 0xDEADBEEF, so reading
    // padding by mistake shows up as a wrong colour.
    std::vector<uint32_t> p(static_cast<size_t>(pitch) * h, 0xDEADBEEF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * pitch + x] = 0x5A000000u | (x * 7 & 0xFF) << 16 | (y * 13 & 0xFF) << 8 | 0x33;
    return p;
}

// The same colour as Pattern with the top byte forced to 0xFF, because presented pixels are
// opaque. For example, (1, 2) gives red 7, green 26 = 0x1A, and so 0xFF071A33.
uint32_t Expected(int x, int y) { return 0xFF000000u | (x * 7 & 0xFF) << 16 | (y * 13 & 0xFF) << 8 | 0x33; }

TEST_F(PresenterTest, HeadlessPictureEqualsTheImage) {
    HWND w = Make(64, 48);
    auto image = Picture(w);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.presentCount, 0u);
    EXPECT_EQ(image.pixels[0], 0xFF000000u);  // black before the first present

    auto pixels = Pattern(64, 48, 70);
    // The pitch is in bytes: 70 * 4 = 280, so six padding pixels per row must be skipped.
    ASSERT_TRUE(platform::PresentImage(w, pixels.data(), 64, 48, 70 * 4, nullptr, nullptr));
    image = Picture(w);
    EXPECT_EQ(image.presentCount, 1u);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(image.pixels[y * 64 + x], Expected(x, y)) << x << "," << y;
}

TEST_F(PresenterTest, RectanglesClipAndStretch) {
    HWND w = Make(40, 30);
    auto pixels = Pattern(100, 100, 100);
    // A part of a larger image (like the game area of a larger back buffer).
    RECT src{0, 0, 40, 30};
    // The source and destination are the same 40 x 30 rectangle, so the top-left part of the 100 x
    // 100 image is copied without stretching.
    ASSERT_TRUE(platform::PresentImage(w, pixels.data(), 100, 100, 400, &src, &src));
    auto image = Picture(w);
    EXPECT_EQ(image.pixels[29 * 40 + 39], Expected(39, 29));

    // Same sizes beyond the image: only the overlap is drawn, the rest stays.
    std::vector<uint32_t> small(10 * 10, 0x00FF0000u);
    // Both rectangles are 20 x 20, so the mapping is 1:1. Only source 0..10, where the 10 x 10
    // image exists, is drawn, at destination 5..15. Pixels (4,4) and (15,15) keep the previous
    // picture.
    RECT s2{-5, -5, 15, 15}, d2{0, 0, 20, 20};
    ASSERT_TRUE(platform::PresentImage(w, small.data(), 10, 10, 40, &s2, &d2));
    image = Picture(w);
    EXPECT_EQ(image.pixels[4 * 40 + 4], Expected(4, 4));
    EXPECT_EQ(image.pixels[5 * 40 + 5], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[14 * 40 + 14], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[15 * 40 + 15], Expected(15, 15));

    // A 2 x 2 image stretched over the whole client area.
    const uint32_t quad[4] = {0x000001, 0x000002, 0x000003, 0x000004};
    // Stretching 2 x 2 over 40 x 30 gives each source pixel a 20 x 15 block. Columns 0-19 come
    // from x = 0 and columns 20-39 from x = 1. Rows 0-14 come from y = 0 and rows 15-29 from y =
    // 1.
    ASSERT_TRUE(platform::PresentImage(w, quad, 2, 2, 8, nullptr, nullptr));
    image = Picture(w);
    EXPECT_EQ(image.pixels[0], 0xFF000001u);
    EXPECT_EQ(image.pixels[19], 0xFF000001u);
    EXPECT_EQ(image.pixels[20], 0xFF000002u);
    EXPECT_EQ(image.pixels[14 * 40], 0xFF000001u);
    EXPECT_EQ(image.pixels[15 * 40], 0xFF000003u);
    EXPECT_EQ(image.pixels[29 * 40 + 39], 0xFF000004u);

    // A destination partly outside the client area.
    RECT d3{30, 25, 50, 35};
    // A destination only partly inside the client area is still accepted, and the count reaches 4
    // after four successful presents.
    ASSERT_TRUE(platform::PresentImage(w, pixels.data(), 100, 100, 400, nullptr, &d3));
    EXPECT_EQ(Picture(w).presentCount, 4u);
}

TEST_F(PresenterTest, BadArgumentsAreRefused) {
    HWND w = Make(8, 8);
    std::vector<uint32_t> pixels(64);
    // empty has zero width (left equals right) and reversed has left above right. outside lies
    // beyond both the 8 x 8 image and the 8 x 8 client area.
    RECT empty{4, 4, 4, 8}, outside{100, 100, 108, 108}, reversed{8, 8, 0, 0};
    struct Case {
        const char* name;
        HWND window;
        const void* data;
        int width, height, pitch;
        const RECT* src;
        const RECT* dst;
    };
    // The short pitch is 28 bytes, less than 8 pixels * 4 = 32.
    const Case cases[] = {
        {"null pixels", w, nullptr, 8, 8, 32, nullptr, nullptr},
        {"short pitch", w, pixels.data(), 8, 8, 28, nullptr, nullptr},
        {"zero width", w, pixels.data(), 0, 8, 32, nullptr, nullptr},
        {"huge width", w, pixels.data(), 1 << 20, 8, 1 << 22, nullptr, nullptr},
        {"empty source", w, pixels.data(), 8, 8, 32, &empty, nullptr},
        {"reversed dest", w, pixels.data(), 8, 8, 32, nullptr, &reversed},
        {"source outside image", w, pixels.data(), 8, 8, 32, &outside, nullptr},
        {"dest outside client", w, pixels.data(), 8, 8, 32, nullptr, &outside},
        {"no window", nullptr, pixels.data(), 8, 8, 32, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::PresentImage(c.window, c.data, c.width, c.height, c.pitch, c.src, c.dst));
    }
    // None of the refused calls counts as a present.
    EXPECT_EQ(Picture(w).presentCount, 0u);
    // A destroyed window handle is refused both for presenting and for reading the picture.
    HWND gone = Make(4, 4);
    DestroyWindow(gone);
    EXPECT_FALSE(platform::PresentImage(gone, pixels.data(), 8, 8, 32, nullptr, nullptr));
    platform::PresentedImage image;
    EXPECT_FALSE(platform::GetPresentedImage(gone, &image));
}

TEST_F(PresenterTest, ResizingKeepsTheTopLeftPicture) {
    HWND w = Make(16, 16);
    auto pixels = Pattern(16, 16, 16);
    platform::PresentImage(w, pixels.data(), 16, 16, 64, nullptr, nullptr);
    // After shrinking to 8 columns and growing to 24 rows, the kept picture is cropped on the
    // right and the new rows below row 16 are black.
    MoveWindow(w, 0, 0, 8, 24, true);
    auto image = Picture(w);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 24);
    EXPECT_EQ(image.pixels[15 * 8 + 7], Expected(7, 15));
    EXPECT_EQ(image.pixels[16 * 8], 0xFF000000u);
}

// Uses libpng's simplified reader. Any failure returns an empty vector and leaves w and h
// unchanged. A row stride of 0 means rows are tightly packed.
std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    return pixels;
}

TEST_F(PresenterTest, PngFilesHoldThePicture) {
    TempDir dir;
    HWND w = Make(20, 10);
    auto pixels = Pattern(20, 10, 20);
    platform::PresentImage(w, pixels.data(), 20, 10, 80, nullptr, nullptr);
    ASSERT_TRUE(platform::WritePresentedImagePng(w, dir / "frame.png"));
    int pw = 0, ph = 0;
    auto back = ReadPng(dir / "frame.png", &pw, &ph);
    ASSERT_EQ(pw, 20);
    ASSERT_EQ(ph, 10);
    // The written file must match the kept picture pixel for pixel.
    EXPECT_EQ(back, Picture(w).pixels);

    const uint32_t argb[3] = {0x80FF0000u, 0x0000FF00u, 0xFF0000FFu};
    // The last argument keeps alpha, so the half-transparent first pixel must come back unchanged.
    ASSERT_TRUE(platform::WritePng(dir / "alpha.png", argb, 3, 1, 3, true));
    back = ReadPng(dir / "alpha.png", &pw, &ph);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], argb[0]);
    EXPECT_EQ(back[2], argb[2]);

    // Writing fails for a missing folder, a pitch of 2 below the width of 3, and null pixels.
    EXPECT_FALSE(platform::WritePng(dir / "no/such/folder/x.png", argb, 3, 1, 3));
    EXPECT_FALSE(platform::WritePng(dir / "bad.png", argb, 3, 1, 2));
    EXPECT_FALSE(platform::WritePng(dir / "bad.png", nullptr, 3, 1, 3));
    EXPECT_FALSE(platform::WritePresentedImagePng(nullptr, dir / "none.png"));
}

TEST_F(PresenterTest, SdlPresenterOpensOnTheDummyDriver) {
    // An overwrite flag of 0 keeps any driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    HWND w = Make(64, 32, platform::PresenterKind::Sdl, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_NE(w, nullptr) << platform::GetWindowError();
    EXPECT_EQ(platform::GetWindowPresenter(w), platform::PresenterKind::Sdl);
    // The SDL presenter opens a single window.
    EXPECT_EQ(Make(8, 8, platform::PresenterKind::Sdl), nullptr);
    EXPECT_NE(platform::GetWindowError(), "");

    auto pixels = Pattern(64, 32, 64);
    ASSERT_TRUE(platform::PresentImage(w, pixels.data(), 64, 32, 256, nullptr, nullptr));
    EXPECT_EQ(Picture(w).pixels[31 * 64 + 63], Expected(63, 31));
    EXPECT_TRUE(SetWindowTextA(w, "demo"));
    EXPECT_TRUE(platform::ProcessWindowMessages());

    // Resizing re-opens the video mode at the next present; a popup covering
    // the screen is shown full screen.
    platform::DisplayConfig config;
    config.desktop = {32, 320, 240, 60};
    platform::SetDisplayConfig(config);
    SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(WS_POPUP | WS_VISIBLE));
    MoveWindow(w, 0, 0, 320, 240, true);
    auto big = Pattern(320, 240, 320);
    EXPECT_TRUE(platform::PresentImage(w, big.data(), 320, 240, 1280, nullptr, nullptr));

    // Destroying the SDL window releases the single-window limit, so a new SDL window can be
    // opened.
    DestroyWindow(w);
    HWND again = Make(16, 16, platform::PresenterKind::Sdl);
    ASSERT_NE(again, nullptr) << platform::GetWindowError();
    DestroyWindow(again);
}

TEST_F(PresenterTest, SdlKeyPressesReachTheHost) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    HWND w = Make(16, 16, platform::PresenterKind::Sdl);
    ASSERT_NE(w, nullptr) << platform::GetWindowError();
    // Pushes a synthetic key-down event onto SDL's queue. ProcessWindowMessages later drains it
    // and records the key.
    auto press = [](SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);  // 1: queued
    };
    press(SDLK_F12);
    press(SDLK_TAB);  // not reported
    press(SDLK_q);
    press(SDLK_7);
    press(SDLK_ESCAPE);
    EXPECT_TRUE(platform::ProcessWindowMessages());
    // Keys keep their order; letters arrive as uppercase codes and digits as their characters.
    const std::vector<uint32_t> expected = {platform::VK_F12, 'Q', '7', platform::VK_ESCAPE};
    EXPECT_EQ(platform::TakeKeyPresses(), expected);
    // Taking the presses empties the queue.
    EXPECT_TRUE(platform::TakeKeyPresses().empty());

    // Uncollected presses keep the newest 64.
    for (int i = 0; i < 70; ++i) press(i % 2 ? SDLK_a : SDLK_F1);
    EXPECT_TRUE(platform::ProcessWindowMessages());
    const std::vector<uint32_t> kept = platform::TakeKeyPresses();
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.front(), platform::VK_F1);
    EXPECT_EQ(kept.back(), uint32_t('A'));
    DestroyWindow(w);
}

}  // namespace
