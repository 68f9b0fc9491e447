// Windows: the handle table, creation and destruction, relations, state and geometry.
// The layer's record is the truth; the toolkit is asked to follow it, and what the window
// manager decides on its own comes back through the Toolkit* entry points.

#include "Internal.h"

#include <algorithm>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// Guards table, topLevelOrder, foreignHandles and nextHandle; the window records themselves are
// not locked here.
std::mutex tableMutex;
// Maps each live handle to its record, and being here is what makes a handle valid. Lookup hands
// out shared pointers that stay usable after the entry is erased.
std::unordered_map<ULONG_PTR, WindowPtr> table;
// Children and foreign windows never enter this list; WindowFromPoint treats its later entries as
// higher in the stacking order.
std::vector<HWND> topLevelOrder; // local top-level windows, creation order
// Maps a foreign native window identifier to the handle given for it, so finding the same foreign
// window twice yields the same handle.
std::unordered_map<unsigned long, HWND> foreignHandles;
ULONG_PTR nextHandle = 0x10000;
// Handles are never reused, so a stale handle can only fail, never reach a new window.
constexpr ULONG_PTR kHandleStep = 4;

// Counts the top-level windows placed at CW_USEDEFAULT positions so they cascade; it is not under
// tableMutex.
int defaultPlacementCount = 0;

// Null and unknown handles fail through core::Validate with ERROR_INVALID_WINDOW_HANDLE, and
// windows of other processes fail with ERROR_ACCESS_DENIED.
WindowPtr ValidateLocal(HWND hwnd) {
    auto window = core::Validate(hwnd);
    if (window && window->IsForeign()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return window;
}

// Since the client area is the whole window, WM_SIZE carries the window's own width and height.
// WM_MOVE carries the rectangle's top-left, which for a child is relative to its parent.
// MAKELPARAM keeps 16 bits of each value.
void SendGeometry(const WindowPtr& window) {
    RECT r = window->rect;
    core::CallProc(window, WM_SIZE, core::SizeKind(*window),
                   MAKELPARAM(r.right - r.left, r.bottom - r.top));
    core::CallProc(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
}

// Scores every monitor by its overlap with the window's screen rectangle. bestScore starts at -1,
// so the first monitor wins even when the window overlaps none, and ties keep the earlier one.
// With no monitors, monitorOut is left untouched and a 1024 by 768 area comes back.
RECT WorkAreaNear(const WindowRecord& window, RECT* monitorOut = nullptr) {
    RECT screen = core::ScreenRect(window);
    auto monitors = backend::Monitors();
    if (monitors.empty())
        return RECT{0, 0, 1024, 768};
    const backend::MonitorData* best = &monitors[0];
    long bestScore = -1;
    for (auto& m : monitors) {
        long w = std::min(screen.right, m.monitor.right) - std::max(screen.left, m.monitor.left);
        long h = std::min(screen.bottom, m.monitor.bottom) - std::max(screen.top, m.monitor.top);
        long score = (w > 0 && h > 0) ? w * h : 0;
        if (score > bestScore) {
            bestScore = score;
            best = &m;
        }
    }
    if (monitorOut)
        *monitorOut = best->monitor;
    return best->work;
}

// Fills in defaults, then lets the window procedure change them through WM_GETMINMAXINFO.
// ptMaxPosition is relative to the monitor: a monitor of {0, 0, 1920, 1080} with work area {0, 0,
// 1920, 1040} gives a maximum size of 1920 by 1040 at (0, 0).
MINMAXINFO QueryMinMax(const WindowPtr& window) {
    RECT monitor{};
    RECT work = WorkAreaNear(*window, &monitor);
    MINMAXINFO info{};
    info.ptMaxSize = {work.right - work.left, work.bottom - work.top};
    info.ptMaxPosition = {work.left - monitor.left, work.top - monitor.top};
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    info.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    core::CallProc(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

// The bit lies outside the 0x07FF mask SetWindowPos applies, so only this file's state changes
// carry it in the WINDOWPOS flags.
constexpr UINT kStateChanged = 0x8000; // WM_SIZE is due even when the rectangle stays

// Builds the maximised shape from the monitor under the window and the procedure's MINMAXINFO,
// capped at its maximum track size. The rectangle is saved as normalRect only when not minimised,
// because Minimize has already saved the normal rectangle.
void Maximize(const WindowPtr& window) {
    if (window->maximized)
        return;
    if (!window->minimized)
        window->normalRect = window->rect;
    // The flags change before any messages, so the procedure already sees the window as maximised
    // during the position messages.
    window->minimized = false;
    window->maximized = true;
    window->style = (window->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    RECT monitor{};
    WorkAreaNear(*window, &monitor);
    MINMAXINFO info = QueryMinMax(window);
    int x = monitor.left + info.ptMaxPosition.x;
    int y = monitor.top + info.ptMaxPosition.y;
    int cx = std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x);
    int cy = std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y);
    backend::SetMinimizedNative(*window, false);
    // fromToolkit is true, so ApplyWindowPos leaves the native window alone. A window manager is
    // asked to maximise it itself; without one, the native window is placed directly at the
    // computed rectangle.
    core::ApplyWindowPos(window, nullptr, x, y, cx, cy,
                         SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged, true);
    if (backend::HasWindowManager())
        backend::SetMaximizedNative(*window, true);
    else
        backend::PlaceNative(*window);
}

// WS_MAXIMIZE survives minimising, so it tells whether the window was maximised before.
bool RestoresToMaximized(const WindowRecord& window) {
    return (window.style & WS_MAXIMIZE) != 0;
}

// A minimised window that was maximised returns to its maximised rectangle, which minimising never
// changed. Any other minimised or maximised window goes back to normalRect, and a window in
// neither state is left as it is.
void Restore(const WindowPtr& window) {
    if (window->minimized) {
        window->minimized = false;
        window->style &= ~WS_MINIMIZE;
        backend::SetMinimizedNative(*window, false);
        if (RestoresToMaximized(*window)) {
            window->maximized = true;
            core::ApplyWindowPos(
                window, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged, true);
            return;
        }
    } else if (!window->maximized) {
        return;
    }
    window->maximized = false;
    window->style &= ~WS_MAXIMIZE;
    RECT r = window->normalRect;
    // The final ApplyWindowPos passes fromToolkit false, so the native window is moved to
    // normalRect whenever position or size differ.
    if (backend::HasWindowManager())
        backend::SetMaximizedNative(*window, false);
    core::ApplyWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged, false);
}

// normalRect is saved only from a normal window; a maximised one keeps the rectangle saved when it
// was maximised. The rectangle itself stays, and GetClientRect reports an empty client area while
// minimised.
void Minimize(const WindowPtr& window) {
    if (window->minimized)
        return;
    if (!window->maximized)
        window->normalRect = window->rect;
    // WS_MAXIMIZE stays set: restoring a minimised maximised window maximises it again.
    window->maximized = false;
    window->minimized = true;
    window->style |= WS_MINIMIZE;
    // An active top-level window is reported as deactivated through core::ToolkitActivated before
    // it minimises.
    if (!window->IsChild() && core::TopLevelOf(window)->handle == GetActiveWindow())
        core::ToolkitActivated(window->handle, false);
    backend::SetMinimizedNative(*window, true);
    core::ApplyWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged,
                         true);
}

// WM_SHOWWINDOW goes out before the style changes, and only when visibility really changes.
// Showing a minimised window leaves the native window as it is. Hiding moves the focus out of the
// window and its descendants, to the parent for a child and to nothing otherwise. Activation
// happens even if the window was already visible.
void SetVisible(const WindowPtr& window, bool visible, bool activate) {
    bool was = (window->style & WS_VISIBLE) != 0;
    if (was != visible) {
        core::CallProc(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
        if (visible)
            window->style |= WS_VISIBLE;
        else
            window->style &= ~WS_VISIBLE;
        if (!(visible && window->minimized))
            backend::ShowNative(*window, visible, activate && !window->IsChild());
        if (!visible) {
            HWND focus = core::FocusWindow();
            if (focus && (focus == window->handle || IsChild(window->handle, focus)))
                SetFocus(window->IsChild() ? window->parent : nullptr);
        }
    }
    if (visible && activate && !window->IsChild() && !window->minimized)
        SetActiveWindow(window->handle);
}

// Runs in a fixed order. The record is marked first so re-entrant calls and toolkit reports ignore
// it; owned windows go, focus and capture leave the tree, and the window hides. Then WM_DESTROY is
// sent, children follow depth-first, timers and input state go, and WM_NCDESTROY is sent. Last,
// the record leaves its parent's list, the backend and the table.
void DestroyTree(const WindowPtr& window) {
    window->destroying = true;
    // Owned windows go first: they cannot outlive their owner.
    for (auto& other : core::TopLevelWindows())
        if (other->owner == window->handle && !other->destroying)
            DestroyWindow(other->handle);
    HWND focus = core::FocusWindow();
    if (focus && (focus == window->handle || IsChild(window->handle, focus)))
        SetFocus(nullptr);
    if (GetCapture() && (GetCapture() == window->handle || IsChild(window->handle, GetCapture())))
        ReleaseCapture();
    if (window->style & WS_VISIBLE) {
        window->style &= ~WS_VISIBLE;
        backend::ShowNative(*window, false, false);
    }
    core::CallProc(window, WM_DESTROY, 0, 0);
    // The list is copied because each child's own DestroyTree erases that child from this window's
    // children.
    auto children = window->children;
    for (HWND child : children)
        if (auto c = core::Lookup(child); c && !c->destroying)
            DestroyTree(c);
    core::KillTimersOf(window->handle);
    core::ForgetWindowInput(window->handle);
    core::CallProc(window, WM_NCDESTROY, 0, 0);
    if (window->IsChild()) {
        if (auto parent = core::Lookup(window->parent)) {
            auto& list = parent->children;
            list.erase(std::remove(list.begin(), list.end(), window->handle), list.end());
        }
    }
    backend::DestroyNative(*window);
    core::UnregisterWindow(window->handle);
}

// Reuses the handle already given to a foreign identifier while it still belongs to the same
// process. The lock is dropped before UnregisterWindow and RegisterWindow because both take
// tableMutex themselves, and std::mutex is not recursive.
WindowPtr ForeignRecord(const backend::ForeignWindow& foreign) {
    HWND stale = nullptr;
    {
        std::lock_guard lock(tableMutex);
        auto it = foreignHandles.find(foreign.xid);
        if (it != foreignHandles.end()) {
            auto found = table.find(reinterpret_cast<ULONG_PTR>(it->second));
            if (found != table.end() && found->second->foreignProcess == foreign.process)
                return found->second;
            stale = it->second;
        }
    }
    // The identifier now belongs to another process: the old handle dies, the new window
    // gets a handle of its own.
    if (stale)
        core::UnregisterWindow(stale);
    auto window = std::make_shared<WindowRecord>();
    window->foreignWindow = foreign.xid;
    window->foreignProcess = foreign.process;
    HWND hwnd = core::RegisterWindow(window);
    std::lock_guard lock(tableMutex);
    foreignHandles[foreign.xid] = hwnd;
    return window;
}

// A null name matches anything; otherwise the comparison ignores case through UpperCase.
bool TextMatches(LPCWSTR wanted, const std::wstring& actual) {
    return !wanted || UpperCase(wanted) == UpperCase(actual);
}

} // namespace

// ---- table ------------------------------------------------------------------------------

WindowPtr core::Lookup(HWND hwnd) {
    // A null handle fails without taking the lock. Unlike Validate, Lookup sets no error and does
    // not check whether a foreign window still exists.
    if (!hwnd)
        return nullptr;
    std::lock_guard lock(tableMutex);
    auto it = table.find(reinterpret_cast<ULONG_PTR>(hwnd));
    return it == table.end() ? nullptr : it->second;
}

WindowPtr core::Validate(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Foreign windows are checked with the backend on every validation, and one the backend
    // reports as no longer alive loses its handle at once.
    if (window->IsForeign() &&
        !backend::ForeignAlive(window->foreignWindow, window->foreignProcess)) {
        UnregisterWindow(hwnd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

// Handles count up from nextHandle in steps of kHandleStep: 0x10000, 0x10004 and so on. Only local
// windows without WS_CHILD join topLevelOrder, so the style must be set before registering.
HWND core::RegisterWindow(const WindowPtr& window) {
    std::lock_guard lock(tableMutex);
    HWND hwnd = reinterpret_cast<HWND>(nextHandle);
    nextHandle += kHandleStep;
    window->handle = hwnd;
    table[reinterpret_cast<ULONG_PTR>(hwnd)] = window;
    if (!window->IsForeign() && !(window->style & WS_CHILD))
        topLevelOrder.push_back(hwnd);
    return hwnd;
}

void core::UnregisterWindow(HWND hwnd) {
    std::lock_guard lock(tableMutex);
    auto it = table.find(reinterpret_cast<ULONG_PTR>(hwnd));
    if (it == table.end())
        return;
    if (it->second->IsForeign()) {
        auto foreign = foreignHandles.find(it->second->foreignWindow);
        // The identifier's entry is dropped only if it still names this handle.
        if (foreign != foreignHandles.end() && foreign->second == hwnd)
            foreignHandles.erase(foreign);
    }
    table.erase(it);
    topLevelOrder.erase(std::remove(topLevelOrder.begin(), topLevelOrder.end(), hwnd),
                        topLevelOrder.end());
}

// Returns a snapshot in creation order, so callers may create or destroy windows while walking it.
std::vector<WindowPtr> core::TopLevelWindows() {
    std::lock_guard lock(tableMutex);
    std::vector<WindowPtr> out;
    for (HWND hwnd : topLevelOrder) {
        auto it = table.find(reinterpret_cast<ULONG_PTR>(hwnd));
        if (it != table.end())
            out.push_back(it->second);
    }
    return out;
}

// ---- geometry helpers ---------------------------------------------------------------------

POINT core::ClientOrigin(const WindowRecord& window) {
    // A child's rectangle is relative to its parent's top-left, so the origin adds up every
    // ancestor's left and top. A child at (10, 20) inside a top-level window at (100, 50) has its
    // origin at (110, 70). The walk stops at a parent that is no longer in the table.
    POINT p{window.rect.left, window.rect.top};
    HWND parent = window.IsChild() ? window.parent : nullptr;
    while (parent) {
        auto w = Lookup(parent);
        if (!w)
            break;
        p.x += w->rect.left;
        p.y += w->rect.top;
        parent = w->IsChild() ? w->parent : nullptr;
    }
    return p;
}

// Keeps the window's size and moves it to the screen origin from ClientOrigin; with no frame, the
// window and client origins coincide.
RECT core::ScreenRect(const WindowRecord& window) {
    POINT origin = ClientOrigin(window);
    return RECT{origin.x, origin.y, origin.x + (window.rect.right - window.rect.left),
                origin.y + (window.rect.bottom - window.rect.top)};
}

// Climbs to the nearest ancestor that is not a child; if a parent has vanished, the last window
// found is returned.
WindowPtr core::TopLevelOf(WindowPtr window) {
    while (window && window->IsChild()) {
        auto parent = Lookup(window->parent);
        if (!parent)
            break;
        window = parent;
    }
    return window;
}

bool core::IsVisibleChain(const WindowRecord& window) {
    // A window is visible only if it and every ancestor up to a top-level one carry WS_VISIBLE; a
    // missing parent counts as hidden.
    if (!(window.style & WS_VISIBLE))
        return false;
    if (!window.IsChild())
        return true;
    auto parent = Lookup(window.parent);
    return parent && IsVisibleChain(*parent);
}

bool core::IsEnabledChain(const WindowRecord& window) {
    // Same walk as IsVisibleChain: any WS_DISABLED ancestor or a missing parent makes the window
    // disabled.
    if (window.style & WS_DISABLED)
        return false;
    if (!window.IsChild())
        return true;
    auto parent = Lookup(window.parent);
    return parent && IsEnabledChain(*parent);
}

WPARAM core::SizeKind(const WindowRecord& window) {
    return window.minimized ? SIZE_MINIMIZED : window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// Every position, size, stacking and visibility change passes through here. SWP_NOMOVE and
// SWP_NOSIZE take the current values, negative sizes become 0, and then WM_WINDOWPOSCHANGING may
// rewrite pos. Later steps read pos rather than the arguments, so the procedure's edits take
// effect. fromToolkit means the toolkit already has the new rectangle.
void core::ApplyWindowPos(const WindowPtr& window, HWND insertAfter, int x, int y, int cx, int cy,
                          UINT flags, bool fromToolkit) {
    WINDOWPOS pos{window->handle, insertAfter, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) {
        pos.x = window->rect.left;
        pos.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = window->rect.right - window->rect.left;
        pos.cy = window->rect.bottom - window->rect.top;
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    // Position messages go only to windows whose WM_CREATE has finished; before that, the
    // rectangle just changes.
    if (window->created && !(flags & SWP_NOSENDCHANGING))
        CallProc(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    RECT next{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool moved = next.left != window->rect.left || next.top != window->rect.top;
    bool sized = (next.right - next.left) != (window->rect.right - window->rect.left) ||
                 (next.bottom - next.top) != (window->rect.bottom - window->rect.top);
    // WM_NCCALCSIZE is sent only when the size changes or SWP_FRAMECHANGED is set; rgrc[1] and
    // rgrc[2] both hold the old rectangle.
    if (window->created && (sized || (pos.flags & SWP_FRAMECHANGED))) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = next;
        params.rgrc[1] = window->rect;
        params.rgrc[2] = window->rect;
        params.lppos = &pos;
        // The layer draws no frame of its own: the client area is always the whole window.
        CallProc(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    }
    window->rect = next;
    if (!fromToolkit && (moved || sized))
        backend::PlaceNative(*window);
    // Children are stacked by their place in the parent's list, front first. HWND_BOTTOM sends the
    // window to the end, HWND_TOP and both topmost values to the front, and any other handle right
    // after that sibling, or to the end if it is not a sibling. Top-level windows only gain or
    // lose WS_EX_TOPMOST, and topLevelOrder keeps creation order.
    if (!(pos.flags & SWP_NOZORDER)) {
        if (window->IsChild()) {
            if (auto parent = Lookup(window->parent)) {
                auto& list = parent->children;
                list.erase(std::remove(list.begin(), list.end(), window->handle), list.end());
                if (insertAfter == HWND_BOTTOM)
                    list.push_back(window->handle);
                else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                         insertAfter == HWND_NOTOPMOST)
                    list.insert(list.begin(), window->handle);
                else {
                    auto it = std::find(list.begin(), list.end(), insertAfter);
                    list.insert(it == list.end() ? list.end() : it + 1, window->handle);
                }
            }
        } else if (insertAfter == HWND_TOPMOST) {
            window->exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            window->exStyle &= ~WS_EX_TOPMOST;
        }
        backend::RestackNative(*window, insertAfter);
    }
    if (pos.flags & SWP_SHOWWINDOW)
        SetVisible(window, true, !(pos.flags & SWP_NOACTIVATE));
    else if (pos.flags & SWP_HIDEWINDOW)
        SetVisible(window, false, false);
    // The flags sent with WM_WINDOWPOSCHANGED tell what really happened. Moving to the same spot
    // sets SWP_NOMOVE even if the caller asked for a move, and a real resize clears SWP_NOSIZE.
    if (window->created) {
        pos.flags = (pos.flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | (moved ? 0 : SWP_NOMOVE) |
                    (sized ? 0 : SWP_NOSIZE);
        CallProc(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // Activation comes last, and only for a visible top-level window that is not minimised and has
    // no SWP_NOACTIVATE.
    if (!(pos.flags & SWP_NOACTIVATE) && !window->IsChild() && (window->style & WS_VISIBLE) &&
        !window->minimized)
        SetActiveWindow(window->handle);
}

// ---- toolkit reports ----------------------------------------------------------------------

void core::ToolkitConfigured(HWND hwnd, RECT r) {
    // Reports for children, windows being destroyed, minimised windows and unchanged rectangles
    // are dropped. fromToolkit is true, so the reported rectangle is not sent back to the toolkit.
    auto window = Lookup(hwnd);
    if (!window || window->destroying || window->IsChild() || window->minimized)
        return;
    if (r.left == window->rect.left && r.top == window->rect.top && r.right == window->rect.right &&
        r.bottom == window->rect.bottom)
        return;
    ApplyWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE, true);
}

void core::ToolkitConfiguredBeforeMaximize(HWND hwnd, RECT r) {
    auto window = Lookup(hwnd);
    if (!window || window->destroying || window->IsChild() || window->minimized)
        return;
    // A window manager that has just taken the window on may still be placing it in its
    // normal state: that placement is where a restore must return, not the maximised shape.
    const RECT& normal = window->normalRect;
    // Example: with normalRect 800 by 600, a report of {50, 40, 850, 640} while maximised only
    // replaces normalRect. A report of any other size goes through ToolkitConfigured.
    if (window->maximized && r.right - r.left == normal.right - normal.left &&
        r.bottom - r.top == normal.bottom - normal.top) {
        window->normalRect = r;
        return;
    }
    ToolkitConfigured(hwnd, r);
}

void core::ToolkitStateChanged(HWND hwnd, bool maximized, bool minimized) {
    auto window = Lookup(hwnd);
    if (!window || window->destroying)
        return;
    // Entering the minimised state goes through Minimize, which saves the rectangle and
    // deactivates; leaving it only clears the flags here.
    if (minimized != window->minimized) {
        if (minimized) {
            Minimize(window);
            return;
        }
        window->minimized = false;
        window->style &= ~WS_MINIMIZE;
    }
    if (maximized != window->maximized) {
        // The rectangle from before maximising becomes the place a later restore returns to.
        if (maximized)
            window->normalRect = window->rect;
        window->maximized = maximized;
        window->style = maximized ? (window->style | WS_MAXIMIZE) : (window->style & ~WS_MAXIMIZE);
    }
    // The window manager sends the new rectangle separately; the size kind changes now.
    ApplyWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged, true);
}

// Posted rather than called, so the procedure gets the command through the queue like any other
// message.
void core::ToolkitCloseRequested(HWND hwnd) {
    // The window manager's close button acts like the system menu's Close.
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool core::MayCrossProcesses(UINT message) {
    // Another process can only ask for what carries no pointer: closing the window and the
    // system commands. Everything else would hand it our address space.
    return message == WM_SYSCOMMAND || message == WM_CLOSE || message == WM_NULL;
}

// Acts only on local top-level windows. Show commands outside SW_HIDE to SW_SHOWDEFAULT are
// ignored, and only messages allowed by MayCrossProcesses are posted.
void core::ForeignRequest(HWND hwnd, ForeignOp op, long a, long b, long c) {
    auto window = Lookup(hwnd);
    if (!window || window->IsChild() || window->IsForeign())
        return;
    switch (op) {
    case ForeignOp::Show:
        if (a >= SW_HIDE && a <= SW_SHOWDEFAULT)
            ShowWindow(hwnd, a);
        break;
    case ForeignOp::Foreground:
        SetForegroundWindow(hwnd);
        break;
    case ForeignOp::Post: {
        auto message = static_cast<UINT>(a);
        // b goes through ULONG, so it widens without sign extension: -1 arrives as 0xFFFFFFFF
        // where WPARAM is wider than 32 bits.
        if (MayCrossProcesses(message))
            PostMessageW(hwnd, message, static_cast<WPARAM>(static_cast<ULONG>(b)),
                         static_cast<LPARAM>(c));
        break;
    }
    }
}

} // namespace platform

using namespace platform;

// ---- creation and destruction -------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    // Class names given as atoms are rejected, so only string names are looked up. The checks run
    // in order, so a missing display is reported before a wrong thread or an unknown class.
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!backend::Initialize()) {
        SetLastError(ERROR_NO_DISPLAY);
        return nullptr;
    }
    if (!backend::IsGuiThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto windowClass = core::FindClass(className, instance);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    WindowPtr parentWindow;
    // HWND_MESSAGE gives a window without parent, owner or native counterpart, and a child needs a
    // real local parent. A top-level window created with a parent is owned by that parent's
    // top-level window.
    if (parent && parent != HWND_MESSAGE) {
        parentWindow = ValidateLocal(parent);
        if (!parentWindow)
            return nullptr;
    } else if (child) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    auto window = std::make_shared<WindowRecord>();
    window->windowClass = windowClass;
    window->proc = windowClass->proc;
    // WS_VISIBLE, WS_MAXIMIZE and WS_MINIMIZE are stripped here and applied through ShowWindow
    // once WM_CREATE has succeeded.
    window->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    window->exStyle = exStyle;
    window->instance = instance;
    window->menuOrId = menu;
    window->text = windowName ? windowName : L"";
    window->queue = core::CurrentQueue();
    if (child) {
        window->parent = parentWindow->handle;
    } else if (parentWindow) {
        window->owner = core::TopLevelOf(parentWindow)->handle;
    }
    if (!child) {
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        if (x == CW_USEDEFAULT) {
            // Default positions cascade by 26 pixels and wrap after eight windows: the third gets
            // step 52 and the ninth 0 again. The default size is three quarters of the primary
            // work area, 1440 by 780 for a 1920 by 1040 area. y and height are replaced only
            // together with x and width.
            int step = 26 * (defaultPlacementCount++ % 8);
            x = work.left + step;
            y = work.top + step;
        }
        if (width == CW_USEDEFAULT) {
            width = (work.right - work.left) * 3 / 4;
            height = (work.bottom - work.top) * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->normalRect = window->rect;
    HWND hwnd = core::RegisterWindow(window);
    // A new child goes to the front of its parent's list, the top of the stacking order.
    if (child)
        parentWindow->children.insert(parentWindow->children.begin(), hwnd);

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parentWindow ? parentWindow->handle : nullptr;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    // Native windows exist only outside HWND_MESSAGE. Size limits are asked from the procedure
    // through WM_GETMINMAXINFO before WM_NCCREATE.
    if (parent != HWND_MESSAGE)
        backend::CreateNative(*window);
    if (!child && parent != HWND_MESSAGE) {
        MINMAXINFO info = QueryMinMax(window);
        backend::SetSizeLimitsNative(*window, info.ptMinTrackSize, info.ptMaxTrackSize);
    }
    // A zero from WM_NCCREATE destroys the half-built window and fails creation.
    if (!core::CallProc(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        DestroyTree(window);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = window->rect;
    core::CallProc(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params.rgrc[0]));
    // A -1 from WM_CREATE also fails creation; the IsWindow checks cover a procedure that
    // destroyed the window itself during WM_CREATE.
    if (core::CallProc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        if (IsWindow(hwnd))
            DestroyTree(window);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    // From here on, ApplyWindowPos sends its position messages, and SendGeometry gives the first
    // WM_SIZE and WM_MOVE.
    window->created = true;
    SendGeometry(window);
    if (!child && parent != HWND_MESSAGE)
        backend::PublishIdentity(*window);
    // The stripped style bits are replayed in order of precedence: minimised, then maximised, then
    // plain visible.
    if (style & WS_MINIMIZE)
        ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMINIMIZED : SW_MINIMIZE);
    else if (style & WS_MAXIMIZE)
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    // ShowWindow runs the procedure again, which may destroy the window before it is returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the queue that created the window may destroy it, and a second call during destruction
// returns TRUE at once. If the window was active, activation passes to its owner when the owner
// still exists and is visible.
BOOL DestroyWindow(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    if (window->queue != core::CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying)
        return TRUE;
    HWND owner = window->owner;
    bool wasActive = GetActiveWindow() == hwnd;
    DestroyTree(window);
    if (wasActive && owner && IsWindow(owner) && IsWindowVisible(owner))
        SetActiveWindow(owner);
    return TRUE;
}

// ---- window data ----------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return 0;
    // GWLP_HWNDPARENT answers the parent for a child and the owner otherwise; styles pass through
    // LONG.
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(window->IsChild() ? window->parent : window->owner);
    case GWL_STYLE:
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    case GWLP_ID:
        return reinterpret_cast<LONG_PTR>(window->menuOrId);
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return 0;
    // The old value is read first. The error is then reset because GetWindowLongPtrW sets
    // ERROR_INVALID_INDEX for indexes it cannot read, so a successful call leaves ERROR_SUCCESS
    // even when the old value was 0.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    SetLastError(ERROR_SUCCESS);
    switch (index) {
    // GWLP_HINSTANCE, GWLP_HWNDPARENT and any other index not listed here cannot be set and fail
    // with ERROR_INVALID_INDEX.
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        window->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWL_STYLE: {
        // Visibility and enabled state change through their own calls, as the window
        // system keeps them.
        DWORD keep = WS_VISIBLE | WS_CHILD | WS_MAXIMIZE | WS_MINIMIZE;
        // keep holds WS_CHILD, so a value without it leaves a child window a child, and a value
        // with it does not turn a top-level window into one; all other bits come from value.
        window->style = (window->style & keep) | (static_cast<DWORD>(value) & ~keep);
        return old;
    }
    case GWL_EXSTYLE: {
        bool wasLayered = (window->exStyle & WS_EX_LAYERED) != 0;
        window->exStyle = static_cast<DWORD>(value);
        // A window that stops being layered is opaque again.
        if (wasLayered && !(window->exStyle & WS_EX_LAYERED))
            backend::SetOpacityNative(*window, 1.0);
        return old;
    }
    case GWLP_USERDATA:
        window->userData = value;
        return old;
    case GWLP_ID:
        window->menuOrId = reinterpret_cast<HMENU>(value);
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
    return SetWindowLongPtrW(hwnd, index, value);
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    if (!name || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Property names are stored upper-cased, so lookups ignore case; setting an existing name
    // replaces its data.
    window->properties[UpperCase(name)] = data;
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    auto window = ValidateLocal(hwnd);
    if (!window || !name || IS_INTRESOURCE(name))
        return nullptr;
    auto it = window->properties.find(UpperCase(name));
    return it == window->properties.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    auto window = ValidateLocal(hwnd);
    if (!window || !name || IS_INTRESOURCE(name))
        return nullptr;
    auto it = window->properties.find(UpperCase(name));
    if (it == window->properties.end())
        return nullptr;
    HANDLE data = it->second;
    window->properties.erase(it);
    return data;
}

// ---- relations --------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return nullptr;
    // The error is cleared so a null result can be told apart from a failed validation.
    SetLastError(ERROR_SUCCESS);
    // As the window system does: a child's parent, else a pop-up's owner.
    if (window->IsChild())
        return window->parent;
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    auto window = ValidateLocal(child);
    if (!window)
        return nullptr;
    // Moving windows between parents is not something the program does; only a check of
    // the current relation is offered.
    if (newParent == (window->IsChild() ? window->parent : nullptr))
        return newParent;
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    // GW_OWNER gives null for children. GW_CHILD gives the first entry in the children list, the
    // top of the stacking order.
    if (command == GW_OWNER)
        return window->IsChild() ? nullptr : window->owner;
    if (command == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    // Siblings are the parent's children for a child, and the local top-level windows in creation
    // order otherwise. A window missing from that list has no next or previous window.
    std::vector<HWND> siblings;
    if (window->IsChild()) {
        if (auto parent = core::Lookup(window->parent))
            siblings = parent->children;
    } else {
        for (auto& w : core::TopLevelWindows())
            siblings.push_back(w->handle);
    }
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return window->IsChild() ? window->parent : nullptr;
    case GA_ROOT:
        return core::TopLevelOf(window)->handle;
    // Walks owners through their top-level windows until one has no owner or its owner is gone.
    case GA_ROOTOWNER: {
        auto root = core::TopLevelOf(window);
        while (root->owner) {
            auto owner = core::Lookup(root->owner);
            if (!owner)
                break;
            root = core::TopLevelOf(owner);
        }
        return root->handle;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Walks up the parent chain at any depth. The parent itself does not count, and the walk ends at
// the first window that is not a child. No error is set for unknown handles.
BOOL IsChild(HWND parent, HWND hwnd) {
    auto window = core::Lookup(hwnd);
    while (window && window->IsChild()) {
        if (window->parent == parent)
            return TRUE;
        window = core::Lookup(window->parent);
    }
    return FALSE;
}

BOOL IsWindow(HWND hwnd) {
    auto window = core::Lookup(hwnd);
    if (!window)
        return FALSE;
    // Local windows are valid while they are in the table. Foreign ones must still exist in the
    // backend, and Validate drops them when they do not.
    if (window->IsForeign())
        return core::Validate(hwnd) ? TRUE : FALSE;
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    return window && core::IsVisibleChain(*window) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    // Only this window's own WS_DISABLED bit is read, not its ancestors'.
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    // Returns nonzero when the window was disabled before, and a call that changes nothing sends
    // no WM_ENABLE. Disabling takes the focus from the window and its descendants but releases
    // capture only when the window itself holds it.
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        HWND focus = core::FocusWindow();
        if (focus && (focus == hwnd || IsChild(hwnd, focus)))
            SetFocus(nullptr);
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    core::CallProc(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// ---- state --------------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command) {
    auto window = core::Validate(hwnd);
    if (!window)
        return FALSE;
    if (window->IsForeign())
        return backend::SendForeign(window->foreignWindow, core::ForeignOp::Show, command, 0, 0)
                   ? TRUE
                   : FALSE;
    // The return value is the visibility before the call. State changes apply only to top-level
    // windows; children just show or hide.
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    bool topLevel = !window->IsChild();
    switch (command) {
    case SW_HIDE:
        SetVisible(window, false, false);
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
        if (topLevel)
            Restore(window);
        SetVisible(window, true, true);
        break;
    case SW_SHOWNOACTIVATE:
        if (topLevel)
            Restore(window);
        SetVisible(window, true, false);
        break;
    case SW_SHOW:
        SetVisible(window, true, true);
        break;
    case SW_SHOWNA:
        SetVisible(window, true, false);
        break;
    case SW_SHOWMAXIMIZED:
        // The window is shown without activation before maximising. The second SetVisible then
        // only activates, since visibility no longer changes.
        SetVisible(window, true, false);
        if (topLevel)
            Maximize(window);
        SetVisible(window, true, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // Minimised windows are shown without activation, and SetVisible leaves the native window
        // in the minimised state already set.
        if (topLevel)
            Minimize(window);
        SetVisible(window, true, false);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return wasVisible;
}

BOOL IsZoomed(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    return window && window->maximized ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    return window && window->minimized ? TRUE : FALSE;
}

// ---- geometry -----------------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    // The mask clears kStateChanged and any other high bits from the caller's flags.
    core::ApplyWindowPos(window, insertAfter, x, y, cx, cy, flags & 0x07FF, false);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = core::ScreenRect(*window);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A minimised window reports an empty client area; otherwise the client area is the whole
    // window, as the layer draws no frame.
    if (window->minimized) {
        *rect = RECT{0, 0, 0, 0};
        return TRUE;
    }
    *rect =
        RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    auto window = ValidateLocal(hwnd);
    if (!window || !point)
        return FALSE;
    POINT origin = core::ClientOrigin(*window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    auto window = ValidateLocal(hwnd);
    if (!window || !point)
        return FALSE;
    POINT origin = core::ClientOrigin(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// A null from or to stands for the screen, and the offset is from's origin minus to's. Mapping
// from a child whose origin is (110, 70) to the screen adds 110 and 70, and the return packs 110
// in the low word and 70 in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT offset{0, 0};
    if (from) {
        auto window = ValidateLocal(from);
        if (!window)
            return 0;
        POINT o = core::ClientOrigin(*window);
        offset.x += o.x;
        offset.y += o.y;
    }
    if (to) {
        auto window = ValidateLocal(to);
        if (!window)
            return 0;
        POINT o = core::ClientOrigin(*window);
        offset.x -= o.x;
        offset.y -= o.y;
    }
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    return MAKELONG(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y));
}

HWND WindowFromPoint(POINT point) {
    auto contains = [&](const WindowRecord& w) {
        RECT r = core::ScreenRect(w);
        return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    };
    auto tops = core::TopLevelWindows();
    // The most recently created visible window is taken as the topmost.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        auto window = *it;
        if (!(window->style & WS_VISIBLE) || window->minimized || !contains(*window))
            continue;
        // Descends into the first visible child containing the point, front of the list first, and
        // repeats until no child contains it, so the deepest such window is returned.
        for (bool descended = true; descended;) {
            descended = false;
            for (HWND c : window->children) {
                auto child = core::Lookup(c);
                if (child && (child->style & WS_VISIBLE) && contains(*child)) {
                    window = child;
                    descended = true;
                    break;
                }
            }
        }
        return window->handle;
    }
    return nullptr;
}

// ---- text ---------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return FALSE;
    window->text = text ? text : L"";
    // The native title is updated only for top-level windows whose backend field is set; children
    // just store the text.
    if (!window->IsChild() && window->backend)
        backend::SetTitleNative(*window);
    return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    auto window = ValidateLocal(hwnd);
    if (!window || !buffer || maxCount <= 0)
        return 0;
    // The copy is cut to maxCount - 1 characters and always terminated: text of 10 characters with
    // maxCount 5 gives 4 characters and returns 4.
    int n = std::min<int>(static_cast<int>(window->text.size()), maxCount - 1);
    window->text.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

int GetWindowTextLengthW(HWND hwnd) {
    auto window = ValidateLocal(hwnd);
    return window ? static_cast<int>(window->text.size()) : 0;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // Local top-level windows are searched first, in creation order, skipping windows being
    // destroyed. Only then does the backend look for foreign windows, and the first match gets a
    // handle through ForeignRecord.
    for (auto& window : core::TopLevelWindows()) {
        if (window->destroying || !window->windowClass)
            continue;
        if (TextMatches(className, window->windowClass->name) &&
            TextMatches(windowName, window->text))
            return window->handle;
    }
    if (backend::Initialize()) {
        auto found = backend::FindForeignWindows(className, windowName);
        if (!found.empty())
            return ForeignRecord(found.front())->handle;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto window = ValidateLocal(hwnd);
    if (!window)
        return 0;
    // ValidateLocal rejects foreign windows, so the process identifier is always this process's.
    // The thread identifier comes from the window's queue, or is 0 without one.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return window->queue ? window->queue->threadId : 0;
}
