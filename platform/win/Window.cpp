// Window objects behind opaque handles. A handle is a number that is never
// reused, so a stale handle is recognised instead of touching freed memory.
#include "platform/win/Window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/codepage/CodePage.h"
#include "platform/png/Png.h"
#include "platform/sdl/Presenter.h"

namespace platform {

namespace {

// Upper bound for each client side, which caps a kept picture at 8192 × 8192 pixels.
// CreateHostWindow refuses larger sizes, while MoveWindow and the client getters clamp to it.
constexpr int kMaxClientSide = 8192;  // larger client areas are refused / clamped

struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Example: WS_OVERLAPPEDWINDOW sets both caption bits, so side starts at 1 and the sizing frame
// adds 3. That gives 4 on the left, right and bottom, and 4 + 23 = 27 on top, or 47 with a menu.
Insets FrameInsets(uint32_t style, bool menu) {
    Insets in;
    int side = 0;
    if (style & (WS_BORDER | WS_DLGFRAME)) side += kWindowBorder;
    // A sizing frame brings its own 1-pixel border when neither border bit is set, so
    // WS_THICKFRAME alone also gives 4 per side.
    if (style & WS_THICKFRAME) side += (side ? 0 : kWindowBorder) + kWindowSizingFrame;
    in.left = in.right = in.bottom = side;
    in.top = side;
    // WS_CAPTION is two bits, so WS_BORDER or WS_DLGFRAME alone gives a border but no caption.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += kWindowCaption;
    if (menu) in.top += kWindowMenuBar;
    return in;
}

// Only the outer rectangle is stored, and the client size is derived from the style each time.
// Every change to style or size must therefore be followed by FitPicture, so the picture keeps the
// client size.
struct WindowObject {
    uintptr_t id = 0;
    uint32_t style = 0;
    int x = 0, y = 0;              // outer position, relative to the parent's client area
    int outerWidth = 0, outerHeight = 0;
    uintptr_t parent = 0;
    std::string title;             // GBK
    platform::PresenterKind presenterKind = platform::PresenterKind::Headless;
    std::unique_ptr<platform::detail::Presenter> presenter;
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<uint32_t> picture;  // the client area, ARGB
    uint64_t presentCount = 0;

    // Never counts a menu bar, so the client area is the outer size minus the frame alone.
    Insets insets() const { return FrameInsets(style, false); }
    int clientWidth() const {
        Insets in = insets();
        return std::clamp(outerWidth - in.left - in.right, 0, kMaxClientSide);
    }
    int clientHeight() const {
        Insets in = insets();
        return std::clamp(outerHeight - in.top - in.bottom, 0, kMaxClientSide);
    }
    // Resizes the kept picture to the client area, keeping the top-left part.
    void FitPicture() {
        int w = clientWidth(), h = clientHeight();
        if (w == pictureWidth && h == pictureHeight) return;
        // New pixels are opaque black. The overlap is copied row by row because the two row widths
        // differ. Example: 4 × 3 to 2 × 5 copies the left two pixels of rows 0 to 2 and leaves
        // rows 3 and 4 black.
        std::vector<uint32_t> next(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
        int cw = std::min(w, pictureWidth), ch = std::min(h, pictureHeight);
        for (int row = 0; row < ch; ++row)
            std::copy_n(picture.begin() + static_cast<ptrdiff_t>(row) * pictureWidth, cw,
                        next.begin() + static_cast<ptrdiff_t>(row) * w);
        picture.swap(next);
        pictureWidth = w;
        pictureHeight = h;
    }
};

// Guards every global below, and each public function holds it for its whole body.
std::recursive_mutex g_mutex;
std::map<uintptr_t, std::unique_ptr<WindowObject>> g_windows;
// Ids only grow, so a destroyed window's handle is never handed out again. The map is ordered by
// id, so it lists windows in creation order.
uintptr_t g_nextId = 0x100;
// Set by a failing CreateHostWindow and cleared by a successful one; other functions leave it
// alone.
std::string g_lastError;

HWND ToHandle(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// Null, unknown and destroyed handles all give nullptr, which every public function turns into its
// failure answer.
WindowObject* Find(HWND handle) {
    if (!handle) return nullptr;
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Screen position of a window's outer top-left corner.
POINT OuterOrigin(const WindowObject& w) {
    POINT p{w.x, w.y};
    const WindowObject* parent = Find(ToHandle(w.parent));
    int depth = 0;
    // Adds each ancestor's position and frame insets up to a top-level window, stopping after 1000
    // ancestors. Example: a child at (10, 5) inside a top-level overlapped window at (100, 50) has
    // its outer corner at (114, 82).
    while (parent && depth++ < 1000) {
        Insets in = parent->insets();
        p.x += parent->x + in.left;
        p.y += parent->y + in.top;
        parent = Find(ToHandle(parent->parent));
    }
    return p;
}

// A popup covering the whole screen is shown full screen.
bool WantsFullScreen(const WindowObject& w) {
    // Only a top-level popup qualifies; a popup with a parent is never shown full screen.
    if (!(w.style & WS_POPUP) || w.parent) return false;
    return w.x == 0 && w.y == 0 && w.outerWidth == GetSystemMetrics(SM_CXSCREEN) &&
           w.outerHeight == GetSystemMetrics(SM_CYSCREEN);
}

void DestroyTree(uintptr_t id) {
    std::vector<uintptr_t> children;
    // Children are gathered before any recursion because the recursive erase would otherwise break
    // this loop. Descendants are erased first and the window itself last.
    for (const auto& [childId, child] : g_windows)
        if (child->parent == id) children.push_back(childId);
    for (uintptr_t child : children) DestroyTree(child);
    g_windows.erase(id);
}

}  // namespace

int32_t SetWindowLongA(HWND window, int index, int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    // Any index other than GWL_STYLE answers 0 and changes nothing, as does a stale handle.
    if (!w || index != GWL_STYLE) return 0;
    int32_t previous = static_cast<int32_t>(w->style);
    // The outer rectangle stays; the client area follows the new frame.
    w->style = static_cast<uint32_t>(value);
    w->FitPicture();
    return previous;
}

int32_t GetWindowLongA(HWND window, int index) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w || index != GWL_STYLE) return 0;
    return static_cast<int32_t>(w->style);
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w) return false;
    w->x = x;
    w->y = y;
    Insets in = w->insets();
    // Negative sizes become 0, and the outer size is capped so the client side stays within 8192
    // under the current frame. For example, an overlapped window asked for 9000 wide gets 8200.
    w->outerWidth = std::clamp(width, 0, kMaxClientSide + in.left + in.right);
    w->outerHeight = std::clamp(height, 0, kMaxClientSide + in.top + in.bottom);
    w->FitPicture();
    return true;
}

// Example: client (0, 0, 800, 600) with WS_OVERLAPPEDWINDOW and a menu becomes (-4, -47, 804,
// 604).
bool AdjustWindowRect(RECT* rect, uint32_t style, bool menu) {
    if (!rect) return false;
    Insets in = FrameInsets(style, menu);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return true;
}

bool GetClientRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w || !rect) return false;
    *rect = RECT{0, 0, w->clientWidth(), w->clientHeight()};
    return true;
}

bool GetWindowRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w || !rect) return false;
    POINT origin = OuterOrigin(*w);
    *rect = RECT{origin.x, origin.y, origin.x + w->outerWidth, origin.y + w->outerHeight};
    return true;
}

bool ClientToScreen(HWND window, POINT* point) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w || !point) return false;
    POINT origin = OuterOrigin(*w);
    Insets in = w->insets();
    // The frame insets move the point from the outer corner into the client area.
    point->x += origin.x + in.left;
    point->y += origin.y + in.top;
    return true;
}

bool ShowWindow(HWND window, int command) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    // Every command except SW_HIDE shows the window, and only the window's own bit changes, not
    // its children's.
    if (command == SW_HIDE)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    return was;
}

bool IsWindowVisible(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    return w && (w->style & WS_VISIBLE);
}

bool IsWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return Find(window) != nullptr;
}

HWND GetParent(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    return w ? ToHandle(w->parent) : nullptr;
}

bool SetWindowTextA(HWND window, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w) return false;
    // A null text becomes an empty title, and the presenter receives the title converted from GBK
    // to UTF-8.
    w->title = text ? text : "";
    if (w->presenter) w->presenter->SetTitle(platform::GbkToUtf8(w->title));
    return true;
}

bool DestroyWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w) return false;
    // Erasing the objects also destroys their presenters, and the handles of all descendants
    // become invalid too.
    DestroyTree(w->id);
    return true;
}

HWND CreateHostWindow(const WindowCreateInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A null parent makes a top-level window; a non-null parent must name a live window.
    if (info.parent && !Find(info.parent)) {
        g_lastError = "invalid parent window";
        return nullptr;
    }
    // Out-of-range sizes are refused here rather than clamped as in MoveWindow.
    if (info.clientWidth < 0 || info.clientHeight < 0 || info.clientWidth > kMaxClientSide ||
        info.clientHeight > kMaxClientSide) {
        g_lastError = "invalid client size";
        return nullptr;
    }
    auto w = std::make_unique<WindowObject>();
    // The id is taken before the presenter opens, so a failed creation uses up an id that is never
    // reused.
    w->id = g_nextId++;
    w->style = info.style;
    w->x = info.x;
    w->y = info.y;
    Insets in = w->insets();
    // Outer size is client size plus frame, so an 800 × 600 overlapped window becomes 808 × 631.
    w->outerWidth = info.clientWidth + in.left + in.right;
    w->outerHeight = info.clientHeight + in.top + in.bottom;
    w->parent = reinterpret_cast<uintptr_t>(info.parent);
    w->title = info.title ? info.title : "";
    w->presenterKind = info.presenter;
    w->FitPicture();
    if (info.presenter == PresenterKind::Sdl) {
        std::string error;
        // The SDL window is asked for at least 1 × 1 even when the client area is empty.
        w->presenter = detail::OpenSdlPresenter(std::max(1, w->clientWidth()), std::max(1, w->clientHeight()),
                                                WantsFullScreen(*w), GbkToUtf8(w->title), &error);
        if (!w->presenter) {
            g_lastError = error;
            return nullptr;
        }
        // Shows the black starting picture at once.
        w->presenter->Show(w->picture.data(), w->pictureWidth, w->pictureHeight, WantsFullScreen(*w));
    }
    HWND handle = ToHandle(w->id);
    // The window becomes findable only after every check has passed, so a failed creation leaves
    // no entry.
    g_windows.emplace(w->id, std::move(w));
    g_lastError.clear();
    return handle;
}

std::string GetWindowError() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_lastError;
}

PresenterKind GetWindowPresenter(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    return w ? w->presenterKind : PresenterKind::Headless;
}

bool ProcessWindowMessages() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    bool open = true;
    for (auto& [id, w] : g_windows)
        if (w->presenter && !w->presenter->PumpEvents()) open = false;
    return open;
}

std::vector<uint32_t> TakeKeyPresses() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::vector<uint32_t> keys;
    for (auto& [id, w] : g_windows)
        if (w->presenter) w->presenter->TakeKeyPresses(&keys);
    return keys;
}

bool PresentImage(HWND window, const void* pixels, int width, int height, int pitchBytes, const RECT* sourceRect,
                  const RECT* destRect) {
    constexpr int kMaxImageSide = 65536;
    // A pitch below four bytes per pixel is refused. With each side at most 65536, width * 4
    // cannot overflow.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        pitchBytes < width * 4)
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    // An empty client area leaves nothing to draw into.
    if (!w || w->pictureWidth <= 0 || w->pictureHeight <= 0) return false;

    // Work in 64 bits: rectangles come from callers and may be anything.
    int64_t sl = 0, st = 0, sr = width, sb = height;
    if (sourceRect) sl = sourceRect->left, st = sourceRect->top, sr = sourceRect->right, sb = sourceRect->bottom;
    int64_t dl = 0, dt = 0, dr = w->pictureWidth, db = w->pictureHeight;
    if (destRect) dl = destRect->left, dt = destRect->top, dr = destRect->right, db = destRect->bottom;
    // Empty or inverted rectangles are refused before any clipping.
    if (sr <= sl || sb <= st || dr <= dl || db <= dt) return false;

    if (sr - sl == dr - dl && sb - st == db - dt) {
        // Same size: clip both rectangles together, so what lies outside the
        // image is simply not drawn.
        int64_t cut;
        // Example: source (-10, 0, 90, 50), destination (0, 0, 100, 50), image 80 wide. The left
        // cut of 10 moves the source to 0 and the destination to 10, and the right cut of 10 ends
        // the source at 80 and the destination at 90.
        if ((cut = std::max<int64_t>(0, -sl)) > 0) sl += cut, dl += cut;
        if ((cut = std::max<int64_t>(0, -st)) > 0) st += cut, dt += cut;
        if ((cut = std::max<int64_t>(0, sr - width)) > 0) sr -= cut, dr -= cut;
        if ((cut = std::max<int64_t>(0, sb - height)) > 0) sb -= cut, db -= cut;
    } else {
        // When stretching, only the source is clamped to the image, and the clipped source is then
        // spread over the whole destination.
        sl = std::max<int64_t>(sl, 0);
        st = std::max<int64_t>(st, 0);
        sr = std::min<int64_t>(sr, width);
        sb = std::min<int64_t>(sb, height);
    }
    if (sr <= sl || sb <= st) return false;
    int64_t sw = sr - sl, sh = sb - st, dw = dr - dl, dh = db - dt;
    // The destination is clipped to the picture, while dl and dt stay unclipped, so pixels keep
    // their mapping when the destination hangs off an edge.
    int64_t x0 = std::max<int64_t>(dl, 0), x1 = std::min<int64_t>(dr, w->pictureWidth);
    int64_t y0 = std::max<int64_t>(dt, 0), y1 = std::min<int64_t>(db, w->pictureHeight);
    if (x1 <= x0 || y1 <= y0) return false;

    const auto* base = static_cast<const uint8_t*>(pixels);
    for (int64_t y = y0; y < y1; ++y) {
        // Picks the nearest texel by sampling at the centre of each destination row. For sh 2 and
        // dh 4, rows 0 to 3 read source rows 0, 0, 1, 1.
        int64_t sy = sh == dh ? st + (y - dt) : st + ((2 * (y - dt) + 1) * sh) / (2 * dh);
        // pitchBytes is in bytes, so the row is found from the byte base, computed in 64 bits.
        const auto* row = reinterpret_cast<const uint32_t*>(base + sy * static_cast<int64_t>(pitchBytes));
        uint32_t* out = w->picture.data() + y * w->pictureWidth;
        if (sw == dw) {
            const uint32_t* in = row + sl + (x0 - dl);
            // Alpha is forced to 0xFF, so the kept picture is opaque whatever the source's unused
            // byte holds.
            for (int64_t x = x0; x < x1; ++x) out[x] = *in++ | 0xFF000000u;
        } else {
            for (int64_t x = x0; x < x1; ++x) out[x] = row[sl + ((2 * (x - dl) + 1) * sw) / (2 * dw)] | 0xFF000000u;
        }
    }
    // Counts only presents that drew something.
    ++w->presentCount;
    if (w->presenter) w->presenter->Show(w->picture.data(), w->pictureWidth, w->pictureHeight, WantsFullScreen(*w));
    return true;
}

bool GetPresentedImage(HWND window, PresentedImage* image) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    WindowObject* w = Find(window);
    if (!w || !image) return false;
    image->width = w->pictureWidth;
    image->height = w->pictureHeight;
    // Copies the picture, so the caller's snapshot does not change with later presents.
    image->pixels = w->picture;
    image->presentCount = w->presentCount;
    return true;
}

bool WritePresentedImagePng(HWND window, const std::string& path) {
    PresentedImage image;
    // The picture is copied under the lock and then written with no lock held. An empty client
    // area gives false.
    if (!GetPresentedImage(window, &image) || image.width <= 0 || image.height <= 0) return false;
    return WritePng(path, image.pixels.data(), image.width, image.height, image.width, false);
}

std::vector<HWND> GetAllWindows() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::vector<HWND> all;
    // Map order is id order, which is creation order.
    for (const auto& [id, w] : g_windows) all.push_back(ToHandle(id));
    return all;
}

}  // namespace platform
