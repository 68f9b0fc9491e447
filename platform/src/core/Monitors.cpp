// Monitors, the work area and the system values the program asks for.

#include "Internal.h"

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// Handles are the monitor's index in backend::Monitors() plus one, so the first monitor gets 1 and
// no monitor maps to a null handle; GetMonitorInfoW subtracts the one again.
HMONITOR MonitorHandle(size_t index) {
    return reinterpret_cast<HMONITOR>(index + 1);
}

// Squared distance from a point to the nearest pixel of a rectangle whose right and bottom edges
// are exclusive, zero inside it. For r = {0, 0, 100, 100} and p = (100, 50), dx = 100 - 100 + 1 =
// 1 and dy = 0, giving 1.
long DistanceSquared(const RECT& r, POINT p) {
    long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

// Chooses a monitor when nothing contains the point or rectangle. MONITOR_DEFAULTTONULL or an
// empty list gives null, and MONITOR_DEFAULTTONEAREST gives the closest monitor, ties kept at the
// earlier index. Any other flag gives the last monitor marked primary, else index 0.
HMONITOR Fallback(const std::vector<backend::MonitorData>& monitors, POINT near, DWORD flags) {
    if (monitors.empty() || flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    size_t chosen = 0;
    if (flags == MONITOR_DEFAULTTONEAREST) {
        long best = LONG_MAX;
        for (size_t i = 0; i < monitors.size(); ++i) {
            long d = DistanceSquared(monitors[i].monitor, near);
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
    } else {
        for (size_t i = 0; i < monitors.size(); ++i)
            if (monitors[i].primary)
                chosen = i;
    }
    return MonitorHandle(chosen);
}

// Falls back from the primary monitor to the first monitor, then to a fixed 1024 by 768 screen
// whose work area equals it, so the system values below always have a rectangle when the backend
// cannot start or reports nothing.
backend::MonitorData Primary() {
    auto monitors =
        backend::Initialize() ? backend::Monitors() : std::vector<backend::MonitorData>{};
    for (auto& m : monitors)
        if (m.primary)
            return m;
    if (!monitors.empty())
        return monitors.front();
    return backend::MonitorData{{0, 0, 1024, 768}, {0, 0, 1024, 768}, true};
}

} // namespace
} // namespace platform

using namespace platform;

// Picks the monitor sharing the largest area with the rectangle; edges that only touch give no
// overlap. Ties keep the earlier monitor: {0, 0, 200, 100} overlaps both {0, 0, 100, 100} and
// {100, 0, 300, 100} by 10000 and gets the first. With no overlap, the centre goes to Fallback.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (!rect || !backend::Initialize())
        return nullptr;
    auto monitors = backend::Monitors();
    long bestArea = 0;
    HMONITOR best = nullptr;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& m = monitors[i].monitor;
        long w = std::min(rect->right, m.right) - std::max(rect->left, m.left);
        long h = std::min(rect->bottom, m.bottom) - std::max(rect->top, m.top);
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = MonitorHandle(i);
        }
    }
    if (best)
        return best;
    POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    return Fallback(monitors, centre, flags);
}

// Monitor rectangles include left and top but not right and bottom, so a point on a shared edge
// belongs to the monitor that starts there.
HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    if (!backend::Initialize())
        return nullptr;
    auto monitors = backend::Monitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& m = monitors[i].monitor;
        if (point.x >= m.left && point.x < m.right && point.y >= m.top && point.y < m.bottom)
            return MonitorHandle(i);
    }
    return Fallback(monitors, point, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    auto window = core::Validate(hwnd);
    // An unknown or foreign window is treated as the point (0, 0) unless the caller asked for
    // null.
    if (!window || window->IsForeign())
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
    RECT r = core::ScreenRect(*window);
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    // Larger structures are accepted as long as they hold a MONITORINFO, but only its fields are
    // filled.
    if (!info || info->cbSize < sizeof(MONITORINFO) || !backend::Initialize()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto monitors = backend::Monitors();
    auto index = reinterpret_cast<ULONG_PTR>(monitor);
    if (index == 0 || index > monitors.size()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto& m = monitors[index - 1];
    info->rcMonitor = m.monitor;
    info->rcWork = m.work;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// Only SPI_GETWORKAREA is answered, with the primary monitor's work area; both UINT arguments are
// ignored.
BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT) {
    if (action == SPI_GETWORKAREA && pvParam) {
        *static_cast<RECT*>(pvParam) = Primary().work;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

int GetSystemMetrics(int index) {
    // Screen sizes come from the primary monitor and full-screen and maximised sizes from its work
    // area. The other listed indexes have fixed values, and any index not listed returns 0.
    switch (index) {
    case SM_CXSCREEN: {
        RECT r = Primary().monitor;
        return r.right - r.left;
    }
    case SM_CYSCREEN: {
        RECT r = Primary().monitor;
        return r.bottom - r.top;
    }
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
        RECT r = Primary().work;
        return r.right - r.left;
    }
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: {
        RECT r = Primary().work;
        return r.bottom - r.top;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXMIN:
        return 136;
    case SM_CYMIN:
        return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CMONITORS:
        return backend::Initialize() ? static_cast<int>(backend::Monitors().size()) : 0;
    }
    return 0;
}
