// Focus, activation, capture, key state, cursors, hover and leave tracking, and the cooking of
// raw toolkit input into the messages a window receives.

#include "Internal.h"

#include <cstdlib>

namespace platform {
namespace {

// The GUI thread's input state.
HWND focus = nullptr;
// The top-level window that last received WM_ACTIVATE as active, or null.
HWND active = nullptr;
HWND capture = nullptr;
// The window that the latest cooked pointer input went to. TrackMouseEvent uses it to decide
// whether a leave is due at once.
HWND pointerWindow = nullptr;
HCURSOR currentCursor = nullptr;
// Bit 0x80 means the key is down. Bit 0x01 flips on each press that follows a release, which gives
// the toggle state.
BYTE keyState[256] = {};

// Only one window is tracked at a time. flags holds the TME_HOVER and TME_LEAVE requests still
// pending, and hoverSource is the backend timeout id, with 0 meaning no timer.
struct Tracking {
    HWND hwnd = nullptr;
    DWORD flags = 0;
    DWORD hoverTime = 400;
    POINT anchor{}; // screen position where the pointer came to rest
    unsigned hoverSource = 0;
} tracking;

// The previous button press, kept so that the next press can be paired with it into a double
// click.
struct LastPress {
    HWND hwnd = nullptr;
    UINT message = 0;
    DWORD time = 0;
    POINT screen{};
} lastPress;

POINT lastPointer{}; // screen position of the latest pointer input

// Subtracting this turns a client mouse message into its non-client counterpart. It relies on both
// message ranges running in the same order.
constexpr UINT kNonClientOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// Mouse input carries the held buttons and Shift and Control in its key flags, and the key table
// is updated from them. Two separate presses of one key go 0x00, 0x81, 0x01, 0x80, 0x00.
void NoteMouseKeys(WPARAM keyFlags) {
    auto set = [](int vk, bool down) {
        if (down && !(keyState[vk] & 0x80))
            keyState[vk] ^= 0x01;
        keyState[vk] = static_cast<BYTE>((keyState[vk] & 0x01) | (down ? 0x80 : 0));
    };
    set(VK_LBUTTON, keyFlags & MK_LBUTTON);
    set(VK_RBUTTON, keyFlags & MK_RBUTTON);
    set(VK_MBUTTON, keyFlags & MK_MBUTTON);
    set(VK_SHIFT, keyFlags & MK_SHIFT);
    set(VK_CONTROL, keyFlags & MK_CONTROL);
}

// Follows the same rule for keyboard messages: a key or syskey up clears the down bit and keeps
// the toggle. Codes above 255 are ignored.
void NoteKey(UINT message, WPARAM vk) {
    if (vk > 255)
        return;
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (down && !(keyState[vk] & 0x80))
        keyState[vk] ^= 0x01;
    keyState[vk] = static_cast<BYTE>((keyState[vk] & 0x01) | (down ? 0x80 : 0));
}

// Rebuilds the MK_ flags from the down bits of the same table.
WPARAM CurrentMouseKeys() {
    WPARAM flags = 0;
    if (keyState[VK_LBUTTON] & 0x80)
        flags |= MK_LBUTTON;
    if (keyState[VK_RBUTTON] & 0x80)
        flags |= MK_RBUTTON;
    if (keyState[VK_MBUTTON] & 0x80)
        flags |= MK_MBUTTON;
    if (keyState[VK_SHIFT] & 0x80)
        flags |= MK_SHIFT;
    if (keyState[VK_CONTROL] & 0x80)
        flags |= MK_CONTROL;
    return flags;
}

void StopHoverTimer() {
    if (tracking.hoverSource) {
        backend::RemoveTimeout(tracking.hoverSource);
        tracking.hoverSource = 0;
    }
}

void StartHoverTimer(POINT anchor) {
    // Each restart moves the anchor, so the hover time counts from the pointer's newest resting
    // place.
    StopHoverTimer();
    tracking.anchor = anchor;
    tracking.hoverSource = backend::AddTimeout(
        tracking.hoverTime, [] { core::HoverTimerFired(); }, false);
}

void CancelTracking() {
    StopHoverTimer();
    // The reset also returns hoverTime to its 400 ms default.
    tracking = Tracking{};
}

// The old window first gets WM_NCACTIVATE FALSE and WA_INACTIVE naming the new one, and focus
// inside it is dropped. The new window then gets the same pair naming the previous one. The high
// word of WM_ACTIVATE carries the minimised state. native is false when the toolkit itself
// reported the activation.
void Activate(const WindowPtr& window, bool native) {
    HWND previous = active;
    if (previous == window->handle)
        return;
    if (auto old = core::Lookup(previous)) {
        core::CallProc(old, WM_NCACTIVATE, FALSE, 0);
        core::CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
                       reinterpret_cast<LPARAM>(window->handle));
    }
    if (focus && (focus == previous || IsChild(previous, focus)))
        SetFocus(nullptr);
    active = window->handle;
    if (native)
        backend::ActivateNative(*window);
    core::CallProc(window, WM_NCACTIVATE, TRUE, 0);
    core::CallProc(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, window->minimized ? 1 : 0),
                   reinterpret_cast<LPARAM>(previous));
}

// Does nothing unless the window is the active one. active is checked again at the end because the
// procedures called above may already have activated another window.
void Deactivate(const WindowPtr& window) {
    if (active != window->handle)
        return;
    core::CallProc(window, WM_NCACTIVATE, FALSE, 0);
    core::CallProc(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, window->minimized ? 1 : 0), 0);
    if (focus && (focus == window->handle || IsChild(window->handle, focus)))
        SetFocus(nullptr);
    if (active == window->handle)
        active = nullptr;
}

// The leave that a move onto another window produces comes before that move.
bool LeaveIsDue(HWND target) {
    // A leave is only due for a window that asked for one and that the pointer is now leaving for
    // a different target.
    return tracking.hwnd && (tracking.flags & TME_LEAVE) && tracking.hwnd != target;
}

// A toolkit leave becomes WM_MOUSELEAVE only when that window tracks leave and still exists;
// otherwise it is dropped. pointerWindow is cleared either way.
bool CookLeave(QueuedMessage& entry, HWND left) {
    HWND tracked = tracking.hwnd;
    if (pointerWindow == left)
        pointerWindow = nullptr;
    if (!tracked || tracked != left || !(tracking.flags & TME_LEAVE) || !core::Lookup(tracked))
        return false;
    CancelTracking();
    entry.msg = MSG{tracked, WM_MOUSELEAVE, 0, 0, entry.msg.time, entry.msg.pt, 0};
    return true;
}

// The steps run in a fixed order: key table, frame drag, target by capture or hit test, enabled
// check, a pending leave, activation, cursor, hover restart, then the final message. A false
// result drops the entry.
bool CookMouse(QueuedMessage& entry) {
    MSG& msg = entry.msg;
    POINT screen = msg.pt;
    // For wheel messages the key flags sit in the low word of wParam and the delta in the high
    // word.
    WPARAM keyFlags = (msg.message == WM_MOUSEWHEEL || msg.message == WM_MOUSEHWHEEL)
                          ? GET_KEYSTATE_WPARAM(msg.wParam)
                          : msg.wParam;
    NoteMouseKeys(keyFlags);
    if (core::FrameDragInput(msg))
        return false;
    auto target = core::Lookup(msg.hwnd);
    if (!target)
        return false;
    // Wheel input goes to the window it was queued for, as long as its chain is enabled. It gets
    // no hit test, capture, activation or cursor step.
    if (msg.message == WM_MOUSEWHEEL || msg.message == WM_MOUSEHWHEEL)
        return core::IsEnabledChain(*target);

    LRESULT hit = HTCLIENT;
    // Captured input skips the hit test, so hit stays HTCLIENT and the captured window always
    // receives client messages.
    if (auto captured = core::Lookup(capture)) {
        target = captured;
    } else {
        // HTTRANSPARENT hands the point to the parent. The loop stops at a top-level window or
        // when the parent no longer exists.
        for (;;) {
            hit = core::CallProc(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            if (hit != HTTRANSPARENT || !target->IsChild())
                break;
            auto parent = core::Lookup(target->parent);
            if (!parent)
                break;
            target = parent;
        }
        // The hit-test procedures may have destroyed the target.
        if (!core::Lookup(target->handle))
            return false;
    }
    if (!core::IsEnabledChain(*target))
        return false;

    // The move goes back to the front of the queue, so it is the next entry cooked, and this entry
    // turns into WM_MOUSELEAVE for the window being left. Tracking is cancelled first, so the
    // requeued move does not produce a second leave.
    if (LeaveIsDue(target->handle)) {
        // Put the move back; it follows the leave.
        QueuedMessage again = entry;
        auto queue = core::CurrentQueue();
        {
            std::lock_guard lock(queue->mutex);
            queue->messages.push_front(again);
        }
        HWND left = tracking.hwnd;
        CancelTracking();
        msg = MSG{left, WM_MOUSELEAVE, 0, 0, msg.time, screen, 0};
        return true;
    }
    pointerWindow = target->handle;

    // Activation and cursor setting only happen when no window holds the capture.
    if (!capture) {
        if (IsButtonDown(msg.message)) {
            auto top = core::TopLevelOf(target);
            if (top && top->handle != active && !(top->exStyle & WS_EX_NOACTIVATE)) {
                LRESULT how =
                    core::CallProc(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                                   MAKELPARAM(hit, msg.message));
                // Activating answers activate the top-level window, and the eating answers drop
                // the press, so the window never receives it.
                if (how == 1 /*MA_ACTIVATE*/ || how == 2 /*MA_ACTIVATEANDEAT*/)
                    SetActiveWindow(top->handle);
                if (how == 2 || how == 4 /*MA_NOACTIVATEANDEAT*/)
                    return false;
            }
        }
        if (msg.message == WM_MOUSEMOVE || IsButtonDown(msg.message))
            core::CallProc(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->handle),
                           MAKELPARAM(hit, msg.message));
        // The WM_SETCURSOR or activation handlers may have destroyed the target.
        if (!core::Lookup(target->handle))
            return false;
    }

    POINT origin = core::ClientOrigin(*target);
    POINT client{screen.x - origin.x, screen.y - origin.y};
    // Hover restarts once the pointer moves more than half the double-click rectangle from the
    // anchor; an SM_CXDOUBLECLK of 4 gives 2 pixels of tolerance.
    if (tracking.hwnd == target->handle && (tracking.flags & TME_HOVER) &&
        msg.message == WM_MOUSEMOVE &&
        (std::abs(screen.x - tracking.anchor.x) > GetSystemMetrics(SM_CXDOUBLECLK) / 2 ||
         std::abs(screen.y - tracking.anchor.y) > GetSystemMetrics(SM_CYDOUBLECLK) / 2))
        StartHoverTimer(screen);

    UINT message = msg.message;
    // QueueMouse marked the press as a double click. In the client area it falls back to a plain
    // press when the class lacks CS_DBLCLKS; non-client double clicks are kept whatever the class
    // style.
    if (entry.doubleClick)
        message += 2; // WM_xBUTTONDOWN + 2 is WM_xBUTTONDBLCLK
    msg.hwnd = target->handle;
    if (hit == HTCLIENT) {
        if (entry.doubleClick && !(target->windowClass->style & CS_DBLCLKS))
            message -= 2;
        msg.message = message;
        msg.wParam = keyFlags;
        msg.lParam = MAKELPARAM(client.x, client.y);
    } else {
        // For example, WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN with the hit code in wParam and
        // screen coordinates in lParam, which is what DefWindowProcW needs to start a frame drag.
        msg.message = message - kNonClientOffset;
        msg.wParam = static_cast<WPARAM>(hit);
        msg.lParam = MAKELPARAM(screen.x, screen.y);
    }
    return true;
}

// Key input is queued for a top-level window. It goes to the focus window when that is the
// top-level window or one of its descendants, otherwise to the top-level window itself, and it is
// dropped when the target's chain is disabled.
bool CookKey(QueuedMessage& entry) {
    MSG& msg = entry.msg;
    NoteKey(msg.message, msg.wParam);
    auto top = core::Lookup(msg.hwnd);
    if (!top)
        return false;
    HWND target = top->handle;
    if (focus && (focus == top->handle || IsChild(top->handle, focus)))
        target = focus;
    auto window = core::Lookup(target);
    if (!window || !core::IsEnabledChain(*window))
        return false;
    msg.hwnd = target;
    return true;
}

} // namespace

HWND core::FocusWindow() {
    return focus;
}

// Clears every reference this input state holds to the window, so no later focus, capture, hover
// or double-click step can name it.
void core::ForgetWindowInput(HWND hwnd) {
    if (focus == hwnd)
        focus = nullptr;
    if (active == hwnd)
        active = nullptr;
    if (capture == hwnd)
        capture = nullptr;
    if (pointerWindow == hwnd)
        pointerWindow = nullptr;
    if (tracking.hwnd == hwnd)
        CancelTracking();
    if (lastPress.hwnd == hwnd)
        lastPress = LastPress{};
}

// A false result drops the entry. Posted messages pass through unchanged.
bool core::CookInput(QueuedMessage& entry) {
    switch (entry.kind) {
    case QueuedKind::Mouse:
        return CookMouse(entry);
    case QueuedKind::Key:
        return CookKey(entry);
    case QueuedKind::Leave:
        return CookLeave(entry, entry.msg.hwnd);
    case QueuedKind::Posted:
        return true;
    }
    return false;
}

// Double clicks are detected here, at queue time. A press counts as one when it has the same
// window and message as the previous press, comes within the double-click time, and lies within
// half the double-click rectangle.
void core::QueueMouse(HWND hwnd, UINT message, WPARAM keyFlags, POINT client, POINT screen) {
    auto window = Lookup(hwnd);
    if (!window)
        return;
    QueuedMessage entry;
    entry.kind = QueuedKind::Mouse;
    entry.msg = MSG{hwnd, message, keyFlags, MAKELPARAM(client.x, client.y), Now(), screen, 0};
    if (IsButtonDown(message)) {
        DWORD now = entry.msg.time;
        bool near =
            std::abs(screen.x - lastPress.screen.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(screen.y - lastPress.screen.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (lastPress.hwnd == hwnd && lastPress.message == message &&
            now - lastPress.time <= backend::DoubleClickTime() && near) {
            entry.doubleClick = true;
            // After a double click the next press is treated as a new first press.
            lastPress = LastPress{}; // a third press starts over
        } else {
            lastPress = LastPress{hwnd, message, now, screen};
        }
    }
    lastPointer = screen;
    PostTo(window->queue, entry);
}

// The wheel message packs the key flags into the low word and the delta into the high word, with
// screen coordinates in lParam.
void core::QueueWheel(HWND hwnd, UINT message, int delta, WPARAM keyFlags, POINT screen) {
    auto window = Lookup(hwnd);
    if (!window)
        return;
    QueuedMessage entry;
    entry.kind = QueuedKind::Mouse;
    entry.msg = MSG{hwnd,
                    message,
                    MAKEWPARAM(static_cast<int>(keyFlags), delta),
                    MAKELPARAM(screen.x, screen.y),
                    Now(),
                    screen,
                    0};
    lastPointer = screen;
    PostTo(window->queue, entry);
}

void core::QueueKey(HWND toplevel, UINT message, WPARAM virtualKey, LPARAM keyData,
                    DWORD character) {
    auto window = Lookup(toplevel);
    if (!window)
        return;
    QueuedMessage entry;
    entry.kind = QueuedKind::Key;
    // The pointer's last reported place: asking the X server on every key costs a round trip.
    entry.msg = MSG{toplevel, message, virtualKey, keyData, Now(), lastPointer, character};
    PostTo(window->queue, entry);
}

// The leave is queued like other input and is cooked in order by CookLeave, so it cannot overtake
// earlier moves.
void core::PointerLeft(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window)
        return;
    QueuedMessage entry;
    entry.kind = QueuedKind::Leave;
    entry.msg = MSG{hwnd, WM_MOUSELEAVE, 0, 0, Now(), POINT{}, 0};
    PostTo(window->queue, entry);
}

// Hover fires only once: TME_HOVER is cleared, so the program must call TrackMouseEvent again for
// another hover. The point starts at the anchor and is then filled in from the backend before it
// is turned into client coordinates, and the key flags come from the cooked key table.
void core::HoverTimerFired() {
    tracking.hoverSource = 0;
    auto window = Lookup(tracking.hwnd);
    if (!window || !(tracking.flags & TME_HOVER))
        return;
    tracking.flags &= ~TME_HOVER;
    POINT pt = tracking.anchor;
    backend::PointerPosition(pt);
    ScreenToClient(window->handle, &pt);
    PostMessageW(window->handle, WM_MOUSEHOVER, CurrentMouseKeys(), MAKELPARAM(pt.x, pt.y));
    if (!tracking.flags)
        tracking.hwnd = nullptr;
}

// Activation reported by the toolkit is not passed back to it (native is false). Windows that are
// being destroyed are ignored.
void core::ToolkitActivated(HWND hwnd, bool isActive) {
    auto window = Lookup(hwnd);
    if (!window || window->destroying)
        return;
    if (isActive)
        Activate(window, false);
    else
        Deactivate(window);
}

} // namespace platform

using namespace platform;

// A null handle clears the focus and sends WM_KILLFOCUS naming no window. A window on another
// thread's queue is refused with ERROR_ACCESS_DENIED.
HWND SetFocus(HWND hwnd) {
    HWND previous = focus;
    if (!hwnd) {
        if (previous) {
            focus = nullptr;
            if (auto old = core::Lookup(previous))
                core::CallProc(old, WM_KILLFOCUS, 0, 0);
        }
        return previous;
    }
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return nullptr;
    if (window->queue != core::CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (hwnd == focus)
        return focus;
    auto top = core::TopLevelOf(window);
    // Activation comes first. Its WM_ACTIVATE may already have moved focus to this window through
    // DefWindowProcW, so previous is read again, and the call returns early if that happened.
    if (top->handle != active) {
        Activate(top, true);
        previous = focus;
        if (hwnd == focus)
            return previous;
    }
    if (auto old = core::Lookup(previous))
        core::CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have destroyed the window.
    if (!core::Lookup(hwnd))
        return previous;
    focus = hwnd;
    backend::FocusNative(*window);
    core::CallProc(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    return focus;
}

// A child is mapped to its top-level window. A disabled top-level window is refused and null is
// returned.
HWND SetActiveWindow(HWND hwnd) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return nullptr;
    window = core::TopLevelOf(window);
    HWND previous = active;
    if (window->style & WS_DISABLED)
        return nullptr;
    if (window->handle != active)
        Activate(window, true);
    return previous;
}

HWND GetActiveWindow() {
    return active;
}
// The foreground window is the same as the active window.
HWND GetForegroundWindow() {
    return active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    auto window = core::Validate(hwnd);
    if (!window)
        return FALSE;
    // Foreign windows are passed to the backend; every other window is brought to the front
    // through its top-level window.
    if (window->IsForeign())
        return backend::SendForeign(window->foreignWindow, core::ForeignOp::Foreground, 0, 0, 0)
                   ? TRUE
                   : FALSE;
    window = core::TopLevelOf(window);
    if (window->handle == active)
        backend::ActivateNative(*window); // raise it again, it may be covered
    else
        SetActiveWindow(window->handle);
    return TRUE;
}

// The previous holder gets WM_CAPTURECHANGED with the new handle in lParam. Setting the capture
// again on the same window sends nothing.
HWND SetCapture(HWND hwnd) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return nullptr;
    HWND previous = capture;
    capture = hwnd;
    if (previous && previous != hwnd)
        if (auto old = core::Lookup(previous))
            core::CallProc(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

// The previous holder, if it still exists, is told with a zero lParam; the result is always TRUE.
BOOL ReleaseCapture() {
    HWND previous = capture;
    capture = nullptr;
    if (auto old = core::Lookup(previous))
        core::CallProc(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return capture;
}

// A down key gives a negative SHORT and the toggle shows in bit 0; a state of 0x81 becomes 0xFF81.
// Codes outside 0 to 255 give 0.
SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    BYTE state = keyState[virtualKey];
    return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

// Only the down bit of the cooked table is returned, as the high bit of the SHORT.
SHORT GetAsyncKeyState(int virtualKey) {
    return static_cast<SHORT>(GetKeyState(virtualKey) & 0x8000);
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!backend::Initialize() || !backend::PointerPosition(*point)) {
        SetLastError(ERROR_NO_DISPLAY);
        return FALSE;
    }
    return TRUE;
}

UINT GetDoubleClickTime() {
    return backend::DoubleClickTime();
}

// A query reports the current tracking. A cancel clears the requested flags, but only for the
// window currently tracked. A request for another window replaces the tracking. A leave for a
// window the pointer is not on is posted at once. A hover time of 0 or HOVER_DEFAULT means 400 ms,
// and the hover anchor is the current pointer position.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = tracking.flags;
        track->hwndTrack = tracking.hwnd;
        track->dwHoverTime = tracking.hoverTime;
        return TRUE;
    }
    auto window = core::Validate(track->hwndTrack);
    if (!window || window->IsForeign())
        return FALSE;
    DWORD wanted = track->dwFlags & (TME_HOVER | TME_LEAVE);
    if (track->dwFlags & TME_CANCEL) {
        if (tracking.hwnd == track->hwndTrack) {
            tracking.flags &= ~wanted;
            if (!(tracking.flags & TME_HOVER))
                StopHoverTimer();
            if (!tracking.flags)
                tracking.hwnd = nullptr;
        }
        return TRUE;
    }
    if (tracking.hwnd != track->hwndTrack)
        CancelTracking();
    if ((wanted & TME_LEAVE) && pointerWindow != track->hwndTrack) {
        // The pointer is elsewhere already: the leave is due at once.
        PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        wanted &= ~TME_LEAVE;
    }
    if (!wanted)
        return TRUE;
    tracking.hwnd = track->hwndTrack;
    tracking.flags |= wanted;
    if (wanted & TME_HOVER) {
        tracking.hoverTime = track->dwHoverTime == HOVER_DEFAULT || track->dwHoverTime == 0
                                 ? 400
                                 : track->dwHoverTime;
        POINT pt{};
        backend::PointerPosition(pt);
        StartHoverTimer(pt);
    }
    return TRUE;
}

// Same behaviour as TrackMouseEvent.
BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    return TrackMouseEvent(track);
}

// Only standard cursors load: a null instance with an integer id that the backend knows.
// Everything else fails with ERROR_FILE_NOT_FOUND.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (!instance && name && IS_INTRESOURCE(name)) {
        if (HCURSOR cursor = backend::StandardCursor(name))
            return cursor;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// The cursor is stored and applied to the top-level window under the pointer. With no such window
// it only takes effect through GetCursor.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    if (auto window = core::Lookup(pointerWindow))
        backend::SetCursorNative(core::TopLevelOf(window).get(), cursor);
    return previous;
}

HCURSOR GetCursor() {
    return currentCursor;
}
