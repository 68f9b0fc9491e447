// What a window gets when its procedure leaves a message to the system.

#include "Internal.h"
#include "platform/gdi.h"

#include <algorithm>

namespace platform {
namespace {

// Relies on the border hit codes from HTLEFT to HTBOTTOMRIGHT forming one contiguous range of
// edges and corners.
bool IsSizingHit(LRESULT hit) {
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// Opposite edges share a cursor, and each corner shares its diagonal cursor with the opposite
// corner. Any other hit, HTCAPTION included, gets the arrow.
LPCWSTR CursorForHit(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    }
    return IDC_ARROW;
}

// A child first offers WM_SETCURSOR to its parent, and a nonzero answer ends the search. In the
// client area the class cursor is used, or the arrow if the class has none, and FALSE is returned.
// Elsewhere the hit code chooses a cursor and TRUE is returned.
LRESULT SetCursorDefault(const WindowPtr& window, WPARAM wParam, LPARAM lParam) {
    if (window->IsChild()) {
        if (SendMessageW(window->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    }
    // The hit code arrives in the low word. Casting it to SHORT keeps negative codes such as
    // HTTRANSPARENT negative.
    auto hit = static_cast<SHORT>(LOWORD(lParam));
    if (hit == HTCLIENT) {
        SetCursor(window->windowClass->cursor ? window->windowClass->cursor
                                              : LoadCursorW(nullptr, IDC_ARROW));
        return FALSE;
    }
    SetCursor(LoadCursorW(nullptr, CursorForHit(hit)));
    return TRUE;
}

// Without a window manager the layer carries out move and size drags itself, from the pointer
// input that the press's implicit grab keeps sending to the window until the release.
struct FrameDrag {
    // A null handle means no drag is running; FrameDragInput checks this first.
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    POINT start{}; // screen point of the press
    // Every step is computed from this rectangle plus the total pointer offset since the press, so
    // the clamps never build up from one step to the next.
    RECT startRect{};
    POINT minTrack{};
    POINT maxTrack{};
} frameDrag;

bool HasEdge(LRESULT hit, LRESULT side, LRESULT corner1, LRESULT corner2) {
    return hit == side || hit == corner1 || hit == corner2;
}

// One extent of the rectangle, dragged at its low or high end and held by the limits; the
// other end stays. As with the toolkit's size hints, the limits never undo a size the
// program set itself.
void DragExtent(LONG& low, LONG& high, bool atLow, bool atHigh, int delta, int minimum,
                int maximum) {
    // Neither end is grabbed on this axis. For example, HTTOP leaves the horizontal extent
    // unchanged.
    if (!atLow && !atHigh)
        return;
    int start = high - low;
    int size = start + (atLow ? -delta : delta);
    // The lower bound never exceeds start and the upper bound is never below it, so std::clamp
    // always gets lo <= hi. Example: start 300, minimum 200, maximum 800; pulling the high end by
    // -150 gives 150, which is clamped to 200. A size of 100 that the program set itself lowers
    // the bound to 100, so the drag keeps it.
    size = std::clamp(size, std::min(minimum, start), std::max({minimum, maximum, start}));
    // Only the grabbed end moves: a low-end drag keeps high where it is.
    if (atLow)
        low = high - size;
    else
        high = low + size;
}

// HTCAPTION shifts the whole start rectangle by the pointer offset. A sizing hit decides for each
// axis which end moves: HTTOPLEFT moves left and top, and HTRIGHT moves right only.
RECT DraggedRect(const FrameDrag& drag, POINT pointer) {
    int dx = pointer.x - drag.start.x;
    int dy = pointer.y - drag.start.y;
    RECT r = drag.startRect;
    if (drag.hit == HTCAPTION)
        return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    LRESULT h = drag.hit;
    DragExtent(r.left, r.right, HasEdge(h, HTLEFT, HTTOPLEFT, HTBOTTOMLEFT),
               HasEdge(h, HTRIGHT, HTTOPRIGHT, HTBOTTOMRIGHT), dx, drag.minTrack.x,
               drag.maxTrack.x);
    DragExtent(r.top, r.bottom, HasEdge(h, HTTOP, HTTOPLEFT, HTTOPRIGHT),
               HasEdge(h, HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT), dy, drag.minTrack.y,
               drag.maxTrack.y);
    return r;
}

void StartDrag(const WindowPtr& window, LRESULT hit, POINT press) {
    // Children, minimised windows and maximised windows are never dragged. Any hit other than the
    // caption or a border starts nothing.
    if (window->IsChild() || window->minimized)
        return;
    if (window->maximized && (hit == HTCAPTION || IsSizingHit(hit)))
        return; // a maximised window stays where it is
    if (hit != HTCAPTION && !IsSizingHit(hit))
        return;
    // The limits may have changed since creation; the drag must see the current ones.
    MINMAXINFO info{};
    // The defaults come from the system metrics, with a maximum of the screen size plus 12 pixels.
    // WM_GETMINMAXINFO lets the procedure change them, and it is only sent for sizing, because a
    // move needs no limits.
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    info.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    if (IsSizingHit(hit))
        core::CallProc(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Without a window manager the drag state is only recorded here, and FrameDragInput applies
    // the following pointer input. With one, the limits are passed to the native window and the
    // native drag carries out the rest.
    if (!backend::HasWindowManager()) {
        // A press already released (a quick click) starts nothing.
        if (!backend::LeftButtonHeld())
            return;
        frameDrag.hwnd = window->handle;
        frameDrag.hit = hit;
        frameDrag.start = press;
        frameDrag.startRect = window->rect;
        frameDrag.minTrack = info.ptMinTrackSize;
        frameDrag.maxTrack = info.ptMaxTrackSize;
        return;
    }
    if (IsSizingHit(hit))
        backend::SetSizeLimitsNative(*window, info.ptMinTrackSize, info.ptMaxTrackSize);
    backend::BeginDragNative(*window, hit);
}

} // namespace

// CookMouse calls this before it picks a target. A true result swallows the input, so the window
// never sees the drag's moves or its release. The drag ends on release, on a move without the left
// button, or when the window is gone, being destroyed, maximised or minimised.
bool core::FrameDragInput(const MSG& raw) {
    if (!frameDrag.hwnd)
        return false;
    auto window = Lookup(frameDrag.hwnd);
    // A move without the button means its release went elsewhere: the drag is over.
    bool over = raw.message == WM_MOUSEMOVE && !(raw.wParam & MK_LBUTTON);
    if (!window || window->destroying || window->maximized || window->minimized || over) {
        frameDrag = FrameDrag{};
        // The input that ended the drag returns false, so it is still delivered to a window in the
        // normal way.
        return false;
    }
    // Other messages, such as presses of other buttons, pass through while the drag goes on.
    if (raw.message != WM_MOUSEMOVE && raw.message != WM_LBUTTONUP)
        return false;
    RECT r = DraggedRect(frameDrag, raw.pt);
    // The state is cleared before the release's own position is applied, so the release still
    // places the window.
    if (raw.message == WM_LBUTTONUP)
        frameDrag = FrameDrag{};
    const RECT& now = window->rect;
    // A rectangle that has not changed is not applied, for example while the pointer moves on past
    // a size limit.
    if (r.left != now.left || r.top != now.top || r.right != now.right || r.bottom != now.bottom)
        ApplyWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE, false);
    return true;
}

} // namespace platform

using namespace platform;

// A null procedure sets ERROR_INVALID_PARAMETER and returns 0; otherwise the result is whatever
// the procedure returns.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return proc(hwnd, message, wParam, lParam);
}

// Unknown or foreign windows get 0 for every message, as do messages not listed below.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = core::Lookup(hwnd);
    if (!window || window->IsForeign())
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    // The rectangle in lParam is left unchanged, so the client area is the whole window.
    case WM_NCCALCSIZE:
        return 0;
    case WM_NCHITTEST: {
        // Every point inside the window's screen rectangle is HTCLIENT; the right and bottom edges
        // are outside. Caption and border hits therefore only occur when a procedure's own
        // WM_NCHITTEST returns them.
        RECT r = core::ScreenRect(*window);
        int x = GET_X_LPARAM(lParam);
        int y = GET_Y_LPARAM(lParam);
        return (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ? HTCLIENT : HTNOWHERE;
    }
    case WM_NCACTIVATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before the SC_ value is compared.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        }
        return 0;
    case WM_NCLBUTTONDOWN:
        StartDrag(window, static_cast<LRESULT>(wParam),
                  POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // The toggle goes through WM_SYSCOMMAND, so a procedure that handles that message can
        // refuse the maximise or restore.
        if (static_cast<LRESULT>(wParam) == HTCAPTION && !window->IsChild() &&
            (window->style & WS_MAXIMIZEBOX))
            SendMessageW(hwnd, WM_SYSCOMMAND, window->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SETCURSOR:
        return SetCursorDefault(window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if (window->IsChild()) {
            // A nonzero answer from the parent wins; otherwise the window asks to be activated.
            if (LRESULT r = SendMessageW(window->parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        }
        return 1; // MA_ACTIVATE
    case WM_ACTIVATE:
        // On activation of a window that is not minimised (high word zero), focus moves to it
        // unless the focus is already on it or on one of its descendants.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            if (focus != hwnd && !IsChild(hwnd, focus))
                SetFocus(hwnd);
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos)
            return 0;
        // Both messages report window->rect as it now stands. A minimised window reports a size of
        // 0 by 0.
        if (!(pos->flags & SWP_NOMOVE))
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(window->rect.left, window->rect.top));
        if (!(pos->flags & SWP_NOSIZE) || (pos->flags & 0x8000)) {
            int w = window->minimized ? 0 : window->rect.right - window->rect.left;
            int h = window->minimized ? 0 : window->rect.bottom - window->rect.top;
            SendMessageW(hwnd, WM_SIZE, core::SizeKind(*window), MAKELPARAM(w, h));
        }
        return 0;
    }
    case WM_SETTEXT:
        return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLengthW(hwnd);
    case WM_SYSKEYDOWN:
        // VK_F1 + 3 is VK_F4. The close is posted to the top-level window, so it is handled after
        // the current message.
        if (wParam == VK_F1 + 3) // Alt+F4 closes the top-level window
            PostMessageW(core::TopLevelOf(window)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    // Returning the parent's answer lets a whole chain of ancestors see the message.
    case WM_MOUSEHWHEEL:
        // Unhandled, these travel up to the parent, as the window system does.
        if (window->IsChild())
            return SendMessageW(window->parent, message, wParam, lParam);
        return 0;
    case WM_PAINT: {
        // Painting that is left to this procedure only runs BeginPaint and EndPaint and draws
        // nothing.
        PAINTSTRUCT paint;
        if (BeginPaint(hwnd, &paint))
            EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Without a class brush the result is 0, meaning nothing was erased; with one, the whole
        // client rectangle is filled and 1 is returned.
        HBRUSH brush = window->windowClass->background;
        if (!brush)
            return 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_RBUTTONUP: {
        // The release point is turned into screen coordinates before WM_CONTEXTMENU is sent. A
        // child that leaves that message unhandled passes it to its parent through the case above.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    }
    return 0;
}
