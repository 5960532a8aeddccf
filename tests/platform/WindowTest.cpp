// Window objects: styles, rectangles, moving, parents, handles.
#include <gtest/gtest.h>

#include "platform/win/Window.h"

namespace {

// TearDown destroys every window still alive, so tests do not have to clean up their own windows.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HWND w : platform::GetAllWindows()) DestroyWindow(w);
    }
    // The width and height given here are the client size, not the outer size.
    static HWND Make(uint32_t style, int x, int y, int w, int h, HWND parent = nullptr) {
        platform::WindowCreateInfo info;
        info.style = style;
        info.x = x;
        info.y = y;
        info.clientWidth = w;
        info.clientHeight = h;
        info.parent = parent;
        return platform::CreateHostWindow(info);
    }
    static RECT Client(HWND w) {
        // The rect is preset to -1 so that a call which fails without writing leaves a value that
        // no valid result has.
        RECT r{-1, -1, -1, -1};
        EXPECT_TRUE(GetClientRect(w, &r));
        return r;
    }
    static RECT Outer(HWND w) {
        RECT r{-1, -1, -1, -1};
        EXPECT_TRUE(GetWindowRect(w, &r));
        return r;
    }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowTest, AdjustWindowRectUsesFixedFrames) {
    struct Case {
        uint32_t style;
        bool menu;
        RECT expected;
    };
    // An overlapped window adds 4 pixels on the left, right and bottom, and 27 at the top. A menu
    // adds 20 more at the top, giving -47. Caption with system menu adds 1 at the sides and 24 at
    // the top. Popup and child windows keep the client rectangle.
    const Case cases[] = {
        {WS_POPUP | WS_VISIBLE, false, {0, 0, 800, 600}},
        {WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, false, {0, 0, 800, 600}},
        {WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, {-4, -27, 804, 604}},
        {WS_OVERLAPPEDWINDOW, true, {-4, -47, 804, 604}},
        {WS_CAPTION | WS_SYSMENU, false, {-1, -24, 801, 601}},
        {WS_POPUP | WS_BORDER, false, {-1, -1, 801, 601}},
        {WS_POPUP | WS_THICKFRAME, false, {-4, -4, 804, 604}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        RECT r{0, 0, 800, 600};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
        EXPECT_TRUE(Same(r, c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // A null rectangle makes the call fail.
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_OVERLAPPEDWINDOW, false));
}

TEST_F(WindowTest, FramedWindowRectangles) {
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 800, 600);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(Same(Client(w), RECT{0, 0, 800, 600}));
    // The position is the outer corner. The outer size is the client size plus the frame: 800 + 8
    // = 808 and 600 + 31 = 631.
    EXPECT_TRUE(Same(Outer(w), RECT{100, 50, 908, 681}));
    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(w, &p));
    // The client origin is at (104, 77), so the client point (10, 20) is at screen point (114,
    // 97).
    EXPECT_EQ(p.x, 114);
    EXPECT_EQ(p.y, 97);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(w, GWL_STYLE)), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetWindowLongA(w, -20), 0);

    // Moving sets the outer rectangle; the client area follows the frame.
    ASSERT_TRUE(MoveWindow(w, 10, 20, 1032, 799, true));
    EXPECT_TRUE(Same(Outer(w), RECT{10, 20, 1042, 819}));
    EXPECT_TRUE(Same(Client(w), RECT{0, 0, 1024, 768}));
    // Too small for the frame: an empty client area, never negative.
    ASSERT_TRUE(MoveWindow(w, 0, 0, 5, -3, false));
    EXPECT_TRUE(Same(Client(w), RECT{0, 0, 0, 0}));
}

TEST_F(WindowTest, StyleChangesLikeTheGraphicsObjectDoes) {
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 640, 480);
    // Full screen: popup at (0, 0) with the game size.
    EXPECT_EQ(static_cast<uint32_t>(SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(WS_POPUP | WS_VISIBLE))),
              WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(MoveWindow(w, 0, 0, 800, 600, true));
    EXPECT_TRUE(Same(Client(w), RECT{0, 0, 800, 600}));
    EXPECT_TRUE(Same(Outer(w), RECT{0, 0, 800, 600}));

    // Back to a framed window, keeping its position, with the adjusted size.
    SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    RECT outer = Outer(w);
    RECT r{0, 0, 800, 600};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW | WS_VISIBLE, false);
    // The position is kept at (0, 0), where the popup left it. The adjusted size of 808 by 631
    // brings the client area back to 800 by 600.
    ASSERT_TRUE(MoveWindow(w, outer.left, outer.top, r.right - r.left, r.bottom - r.top, true));
    EXPECT_TRUE(Same(Client(w), RECT{0, 0, 800, 600}));
    EXPECT_TRUE(Same(Outer(w), RECT{0, 0, 808, 631}));
}

TEST_F(WindowTest, ChildWindowsFollowTheirParent) {
    HWND parent = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 1024, 768);
    HWND child = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 800, 600, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    // A child is placed relative to its parent's client origin. With the parent at (100, 100),
    // that origin is (104, 127).
    EXPECT_TRUE(Same(Outer(child), RECT{104, 127, 904, 727}));
    MoveWindow(child, 10, 5, 320, 200, true);
    // Moving the child to (10, 5) with a size of 320 by 200 puts its outer corner at (114, 132).
    EXPECT_TRUE(Same(Outer(child), RECT{114, 132, 434, 332}));
    EXPECT_TRUE(Same(Client(child), RECT{0, 0, 320, 200}));

    // Destroying the parent destroys the child; stale handles are refused.
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    RECT r;
    EXPECT_FALSE(GetClientRect(child, &r));
    EXPECT_FALSE(GetWindowRect(parent, &r));
    EXPECT_FALSE(MoveWindow(child, 0, 0, 1, 1, false));
    // For a destroyed handle, every call below fails or returns 0. No windows are left alive, so
    // TearDown finds none.
    EXPECT_EQ(SetWindowLongA(parent, GWL_STYLE, 0), 0);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_FALSE(SetWindowTextA(parent, "x"));
    EXPECT_EQ(GetParent(child), nullptr);
    EXPECT_TRUE(platform::GetAllWindows().empty());
}

TEST_F(WindowTest, VisibilityAndCreationErrors) {
    HWND w = Make(WS_POPUP, 0, 0, 16, 16);
    EXPECT_FALSE(IsWindowVisible(w));
    // ShowWindow returns the earlier visibility: false the first time, then true. Showing the
    // window also sets the visible bit in its style.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & static_cast<int32_t>(WS_VISIBLE));
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(SetWindowTextA(w, "\xD3\xCE\xCF\xB7"));  // GBK title

    HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEAD));
    // Creation is refused for a handle that names no window, for a negative width and for an
    // oversized width. Each returns null, and the failed creation with the bad parent leaves error
    // text behind.
    EXPECT_EQ(Make(WS_CHILD, 0, 0, 10, 10, bogus), nullptr);
    EXPECT_NE(platform::GetWindowError(), "");
    EXPECT_EQ(Make(WS_POPUP, 0, 0, -1, 10), nullptr);
    EXPECT_EQ(Make(WS_POPUP, 0, 0, 100000, 10), nullptr);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(bogus));

    // Handles are never reused.
    DestroyWindow(w);
    // A window created after another is destroyed gets a new handle, and the old handle stays
    // invalid.
    HWND again = Make(WS_POPUP, 0, 0, 16, 16);
    EXPECT_NE(again, w);
    EXPECT_FALSE(IsWindow(w));
}

}  // namespace
