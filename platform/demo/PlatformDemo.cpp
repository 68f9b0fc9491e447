// A small program that shows the platform layer at work: a borderless window with a caption
// band that drags it, borders that size it, a double click on the caption (or the M key) that
// maximises and restores it, and Escape to close. Every message it receives is printed.
//
//   platform-demo                      open the window and run until it is closed
//   platform-demo --screenshot FILE    show the window, save its pixels to FILE and exit

#include "platform/gdi.h"
#include "platform/testing.h"
#include "platform/user.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Height of the band at the top that drags the window, and of the gradient Paint draws there.
constexpr int kCaptionHeight = 32;
// Width of the edge strip that sizes the window while it is not maximised.
constexpr int kBorder = 6;

// Returns the printable name of a message, or null for any message not in the table. WM_NCHITTEST
// and WM_ERASEBKGND are absent, so DemoProc does not print them. The table is built once, on the
// first call.
const char* MessageName(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
        {WM_MOUSEHOVER, "WM_MOUSEHOVER"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    };
    auto it = names.find(message);
    return it == names.end() ? nullptr : it->second;
}

// The caption band drags, the borders size, the rest is client area.
LRESULT HitTest(HWND hwnd, LPARAM lParam) {
    // The point arrives in screen coordinates and is turned into client coordinates before it is
    // compared with the client rectangle.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &pt);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Edges count only while the window is not maximised, and corners are checked before single
    // edges: with kBorder 6, (3, 2) is HTTOPLEFT and (3, 10) is HTLEFT.
    if (!IsZoomed(hwnd)) {
        bool left = pt.x < kBorder;
        bool right = pt.x >= client.right - kBorder;
        bool top = pt.y < kBorder;
        bool bottom = pt.y >= client.bottom - kBorder;
        if (top)
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
    }
    // Past the edges, the top kCaptionHeight rows are caption, so (100, 20) drags the window;
    // within the top 6 rows a border wins over the caption unless the window is maximised.
    return pt.y < kCaptionHeight ? HTCAPTION : HTCLIENT;
}

// Off-screen first, then one copy to the window: the way the skinned windows paint.
void Paint(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The memory bitmap covers the whole client area, so everything is drawn off-screen even when
    // only part of the window needs repainting.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);

    HBRUSH background = CreateSolidBrush(RGB(0xF4, 0xF6, 0xFA));
    FillRect(memory, &client, background);
    DeleteObject(background);

    // Two vertices at the band's opposite corners; GRADIENT_FILL_RECT_V shades from the first
    // vertex's colour at the top to the second's at kCaptionHeight.
    TRIVERTEX band[2] = {{0, 0, 0x1E00, 0x6400, 0xD200, 0xFF00},
                         {client.right, kCaptionHeight, 0x1200, 0x3C00, 0x8C00, 0xFF00}};
    GRADIENT_RECT bandRect{0, 1};
    GradientFill(memory, band, 2, &bandRect, 1, GRADIENT_FILL_RECT_V);

    // Negative heights ask for character heights of 15 and 13 pixels.
    HFONT title = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              L"Noto Sans CJK SC");
    HFONT body = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             L"Noto Sans CJK SC");
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(255, 255, 255));
    HGDIOBJ oldFont = SelectObject(memory, title);
    RECT caption{12, 0, client.right - 12, kCaptionHeight};
    wchar_t text[256];
    // The title is read into a fixed 256-character buffer. A length of -1 makes DrawTextW stop at
    // the terminator, and DT_END_ELLIPSIS shortens a title too long for the band.
    GetWindowTextW(hwnd, text, 256);
    DrawTextW(memory, text, -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    SelectObject(memory, body);
    SetTextColor(memory, RGB(0x33, 0x33, 0x33));
    // The help text sits 24 pixels in from the sides and bottom and 20 below the band;
    // DT_WORDBREAK wraps it to that width, and each \n starts a new line.
    RECT help{24, kCaptionHeight + 20, client.right - 24, client.bottom - 24};
    DrawTextW(memory,
              L"Drag the blue band to move the window, the edges to size it.\n"
              L"Double-click the band or press M to maximise and restore; Escape closes.\n\n"
              L"拖动蓝色标题栏移动窗口，拖动边缘改变大小；双击标题栏或按 M 最大化与还原。",
              -1, &help, DT_LEFT | DT_WORDBREAK);

    // PS_INSIDEFRAME keeps the one-pixel outline within the rectangle, and the null brush leaves
    // the interior as drawn, so Rectangle adds only a frame round the client area.
    HPEN frame = CreatePen(PS_INSIDEFRAME, 1, RGB(0x12, 0x3C, 0x8C));
    HGDIOBJ oldPen = SelectObject(memory, frame);
    HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(NULL_BRUSH));
    Rectangle(memory, 0, 0, client.right, client.bottom);

    // Only the invalid rectangle is copied, at the same coordinates in both DCs.
    BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
           paint.rcPaint.bottom - paint.rcPaint.top, memory, paint.rcPaint.left, paint.rcPaint.top,
           SRCCOPY);

    // The old objects go back into the memory DC before the pen, fonts and bitmap are deleted,
    // since GDI objects still selected into a DC should not be deleted.
    SelectObject(memory, oldPen);
    SelectObject(memory, oldBrush);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(frame);
    DeleteObject(title);
    DeleteObject(body);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(hwnd, &paint);
}

LRESULT DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every listed message is printed before it is handled, with wParam and lParam in hexadecimal;
    // the flush makes each line appear at once when the output is piped.
    if (const char* name = MessageName(message)) {
        std::printf("%-22s wParam=0x%lx lParam=0x%lx\n", name, static_cast<unsigned long>(wParam),
                    static_cast<unsigned long>(lParam));
        std::fflush(stdout);
    }
    switch (message) {
    case WM_NCHITTEST:
        return HitTest(hwnd, lParam);
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers everything
    // A size change repaints the whole client area without erasing, and break still passes the
    // message on to DefWindowProcW.
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_CREATE:
        // Timer 1 fires every five seconds; WM_TIMER is not handled, so it only shows up in the
        // printed log.
        SetTimer(hwnd, 1, 5000, nullptr);
        return 0;
    case WM_MOUSEMOVE: {
        // Tracking ends after each hover or leave, so it is requested again on every mouse move to
        // keep WM_MOUSEHOVER and WM_MOUSELEAVE coming.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, hwnd, HOVER_DEFAULT};
        TrackMouseEvent(&track);
        break;
    }
    case WM_KEYDOWN:
        // Posted rather than sent, so the close or size change runs after this handler returns.
        // 'M' matches because the virtual-key code of a letter is its upper-case character, and
        // DefWindowProcW carries out the system command.
        if (wParam == VK_ESCAPE)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        else if (wParam == 'M')
            PostMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return 0;
    case WM_DESTROY:
        // Ends the loop in main, whose GetMessageW returns 0 on the WM_QUIT this posts.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        // --screenshot needs a following argument; any other argument, or --screenshot given last,
        // prints the usage and exits with 2.
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshot FILE]\n", argv[0]);
            return 2;
        }
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS, the client area would get no WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"PlatformDemo";
    if (!RegisterClassExW(&wc)) {
        std::fprintf(stderr, "cannot register the window class (error %u)\n", GetLastError());
        return 1;
    }
    // Removing WS_CAPTION keeps the rest of the overlapped style, the sizing frame among it;
    // HitTest supplies the caption band and the edges instead.
    HWND hwnd = CreateWindowExW(0, L"PlatformDemo", L"Platform demo — 平台演示",
                                WS_OVERLAPPEDWINDOW & ~WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT,
                                640, 400, nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "cannot create the window (error %u): is there an X display?\n",
                     GetLastError());
        return 1;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (screenshot) {
        // The capture is taken only after RunUntilIdle returns, and the exit code is 0 only when
        // saving succeeded.
        platform::testing::RunUntilIdle();
        bool saved = platform::testing::CaptureWindowPng(hwnd, screenshot);
        std::printf("%s %s\n", saved ? "screenshot saved to" : "could not save", screenshot);
        DestroyWindow(hwnd);
        return saved ? 0 : 1;
    }
    MSG msg;
    // The loop ends when GetMessageW returns 0 for WM_QUIT or -1 on an error; after WM_QUIT,
    // msg.wParam holds the code given to PostQuitMessage, 0 here.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
