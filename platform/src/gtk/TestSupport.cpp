// Test support: XTest input, loop draining and window capture.

#include "Gtk.h"

#include "platform/testing.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <map>

namespace platform::testing {
namespace {

// The X display behind the default GDK display. It is null when the backend cannot start, and each
// input helper below then returns false.
Display* XDisplayOf() {
    if (!backend::Initialize())
        return nullptr;
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// Dispatches whatever is queued right now; true if anything was.
bool DrainOnce() {
    // GLib sources run until none is pending. The FALSE argument keeps an empty context from
    // blocking, so the call comes back as soon as the queue is empty.
    bool any = false;
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
        any = true;
    }
    MSG msg;
    // A bounded batch: while other threads keep posting, the callers still get to look at
    // their condition and their time limit.
    constexpr int kBatch = 256;
    for (int n = 0; n < kBatch && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        any = true;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // leave it for the test's own loop
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return any;
}

// XSync with False waits until the server has handled every request sent so far and keeps the
// resulting events. A drain right after it therefore sees what those requests caused.
bool Sync() {
    Display* display = XDisplayOf();
    if (!display)
        return false;
    XSync(display, False);
    return true;
}

// Letters map to the lowercase keysyms: 'C' gives XK_a + 2, which is XK_c. Digits and F1 to F12
// map by offset from the first key of their range. The rest go through the table, and any unlisted
// code yields NoSymbol, which makes PressKey fail.
KeySym KeySymFor(int vk) {
    if ((vk >= 'A' && vk <= 'Z'))
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return XK_F1 + (vk - VK_F1);
    static const std::map<int, KeySym> named = {
        {VK_BACK, XK_BackSpace},    {VK_TAB, XK_Tab},
        {VK_RETURN, XK_Return},     {VK_SHIFT, XK_Shift_L},
        {VK_CONTROL, XK_Control_L}, {VK_MENU, XK_Alt_L},
        {VK_ESCAPE, XK_Escape},     {VK_SPACE, XK_space},
        {VK_PRIOR, XK_Page_Up},     {VK_NEXT, XK_Page_Down},
        {VK_END, XK_End},           {VK_HOME, XK_Home},
        {VK_LEFT, XK_Left},         {VK_UP, XK_Up},
        {VK_RIGHT, XK_Right},       {VK_DOWN, XK_Down},
        {VK_INSERT, XK_Insert},     {VK_DELETE, XK_Delete},
        {VK_OEM_COMMA, XK_comma},   {VK_OEM_PERIOD, XK_period},
        {VK_OEM_MINUS, XK_minus},
    };
    auto it = named.find(vk);
    return it == named.end() ? NoSymbol : it->second;
}

} // namespace

// Each round syncs with the server and drains. Any work clears the quiet state. The first empty
// round starts the quiet clock. For example, if the last work is found at 10 ms, quiet starts at
// about 12 ms, and the call returns true at about 37 ms. Between rounds it sleeps 2 ms. It returns
// false when there is no display, or when the deadline comes before a full quiet frame.
bool RunUntilIdle(int maxMilliseconds) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(maxMilliseconds);
    // Idle means: round trips to the server brought nothing new for longer than a frame. The
    // toolkit holds the last pointer motion back, and lays out and maps child widgets, only
    // at its next frame, so a shorter quiet spell would miss them.
    constexpr auto kFrameInterval = std::chrono::milliseconds(25);
    bool quiet = false;
    Clock::time_point quietSince;
    while (Clock::now() < deadline) {
        if (!Sync())
            return false;
        if (DrainOnce()) {
            quiet = false;
            continue;
        }
        if (!quiet) {
            quiet = true;
            quietSince = Clock::now();
        } else if (Clock::now() - quietSince >= kFrameInterval) {
            return true;
        }
        g_usleep(2000);
    }
    return false;
}

// The condition is tested before every round, so one that already holds returns true without
// contacting the server. Sync failures are ignored here. The 1 ms sleep happens only when a drain
// found nothing, so busy queues are drained back to back.
bool RunUntil(const std::function<bool()>& done, int maxMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sync();
        if (!DrainOnce())
            g_usleep(1000);
    }
    return true;
}

bool MovePointer(int screenX, int screenY) {
    Display* display = XDisplayOf();
    if (!display)
        return false;
    // Screen -1 tells XTest to use the screen the pointer is on. The coordinates are absolute on
    // that screen.
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XSync(display, False);
    return true;
}

// ClientToScreen turns client coordinates of hwnd into screen ones and fails for a handle it does
// not know.
bool MovePointerTo(HWND hwnd, int clientX, int clientY) {
    POINT pt{clientX, clientY};
    if (!ClientToScreen(hwnd, &pt))
        return false;
    return MovePointer(pt.x, pt.y);
}

bool PressButton(int button, bool down) {
    Display* display = XDisplayOf();
    if (!display)
        return false;
    // The button number goes to X unchanged. Buttons 1 to 3 are the usual three, and 4 and 5 are
    // the wheel (see TurnWheel).
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

// Between the move and the press it waits for idle. The toolkit delivers the last motion only at
// its next frame, and the press must land at the new position. The steps stop at the first
// failure. Nothing is drained after the release, so callers run RunUntilIdle themselves.
bool Click(HWND hwnd, int clientX, int clientY, int button) {
    return MovePointerTo(hwnd, clientX, clientY) && RunUntilIdle() && PressButton(button, true) &&
           PressButton(button, false);
}

// X reports the wheel as button 4 for positive notches and button 5 for negative ones. Each notch
// is one press and one release. For example, -3 sends three clicks of button 5, and 0 sends
// nothing and returns true.
bool TurnWheel(int notches) {
    int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        if (!PressButton(button, true) || !PressButton(button, false))
            return false;
    return true;
}

bool PressKey(int virtualKey, bool down) {
    Display* display = XDisplayOf();
    KeySym sym = KeySymFor(virtualKey);
    if (!display || sym == NoSymbol)
        return false;
    // A keysym with no key in the current keyboard map yields keycode 0, and nothing is sent in
    // that case.
    KeyCode code = XKeysymToKeycode(display, sym);
    if (!code)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool TapKey(int virtualKey) {
    // The release is sent only when the press succeeded.
    return PressKey(virtualKey, true) && PressKey(virtualKey, false);
}

// The window must be viewable. Pending drawing is drained before the grab. The size comes from the
// window's rect, and the grab starts at the GDK window's own origin. Only the pixbuf created here
// is released.
bool CaptureWindowPng(HWND hwnd, const std::string& path) {
    auto window = core::Validate(hwnd);
    if (!window || !window->backend || !window->backend->surface)
        return false;
    GdkWindow* gdk = gtk_widget_get_window(window->backend->surface);
    if (!gdk || !gdk_window_is_viewable(gdk))
        return false;
    RunUntilIdle();
    int width = window->rect.right - window->rect.left;
    int height = window->rect.bottom - window->rect.top;
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
    if (!pixels)
        return false;
    gboolean saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixels);
    return saved != FALSE;
}

bool CaptureScreenPixels(int x, int y, int width, int height, std::vector<uint32_t>& pixels) {
    // The vector is cleared first, so every failure leaves it empty.
    pixels.clear();
    if (width <= 0 || height <= 0 || !backend::Initialize())
        return false;
    RunUntilIdle();
    // The rectangle is read from the root window, so x and y are screen coordinates.
    GdkPixbuf* image =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    if (!image)
        return false;
    const guchar* data = gdk_pixbuf_read_pixels(image);
    int stride = gdk_pixbuf_get_rowstride(image);
    int channels = gdk_pixbuf_get_n_channels(image);
    // Each pixel is packed as 0xAARRGGBB with alpha forced to 0xFF. Only the first three channels
    // are read, which works for both 3- and 4-channel pixbufs.
    pixels.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // Rows are addressed through the rowstride because rows may be padded. For example,
            // with a stride of 64 and 4 channels, row 1, column 2 starts at byte 72.
            const guchar* p = data + row * stride + column * channels;
            pixels[static_cast<size_t>(row) * width + column] =
                0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    g_object_unref(image);
    return true;
}

bool HasWindowManager() {
    return backend::HasWindowManager();
}

} // namespace platform::testing
