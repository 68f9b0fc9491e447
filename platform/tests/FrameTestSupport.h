#pragma once
// A skinned frame for the frame tests, with and without a window manager: its procedure answers
// the hit test with a caption band and resizing borders, as a skinned window does, and the
// helpers drive it with real X input and look at where the X server really shows it.

#include "TestWindow.h"

#include "platform/testing.h"

#include <gtest/gtest.h>
#include <memory>

namespace quorvan::test {

constexpr const wchar_t* kFrameClass = L"QvFrameTest";
constexpr DWORD kFrameStyle = WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
constexpr RECT kFrameRect{200, 150, 600, 450}; // 400 x 300
constexpr int kBorder = 8;
constexpr int kCaptionHeight = 30;
constexpr POINT kCaptionPoint{200, 15};
constexpr POINT kParking{1250, 1000}; // away from every frame that is not maximised

struct MinMaxLimits {
    POINT minTrack{0, 0}; // zero: the layer's default
    POINT maxTrack{0, 0};
};

inline LRESULT FrameHitTest(HWND hwnd, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &pt);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (pt.x < 0 || pt.y < 0 || pt.x >= client.right || pt.y >= client.bottom)
        return HTNOWHERE;
    const bool left = pt.x < kBorder;
    const bool right = pt.x >= client.right - kBorder;
    const bool top = pt.y < kBorder;
    const bool bottom = pt.y >= client.bottom - kBorder;
    if (top && left)
        return HTTOPLEFT;
    if (top && right)
        return HTTOPRIGHT;
    if (bottom && left)
        return HTBOTTOMLEFT;
    if (bottom && right)
        return HTBOTTOMRIGHT;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    if (top)
        return HTTOP;
    if (bottom)
        return HTBOTTOM;
    return pt.y < kCaptionHeight ? HTCAPTION : HTCLIENT;
}

inline void RegisterFrameClass() {
    TestWindow::RegisterClassOnce(kFrameClass, CS_DBLCLKS);
}

// Whether moving the pointer onto the screen point reaches the window: the X server, not the
// layer's record, decides where the pointer lands.
inline bool PointerReaches(const TestWindow& frame, POINT screen) {
    using namespace platform::testing;
    // Arrive from a pixel away, so that the server reports a motion at the point itself.
    MovePointer(screen.x + 1, screen.y + 1);
    RunUntilIdle();
    const size_t mark = frame.Log().size();
    MovePointer(screen.x, screen.y);
    RunUntilIdle();
    const auto& log = frame.Log();
    for (size_t i = mark; i < log.size(); ++i)
        if (log[i].message == WM_NCHITTEST && log[i].lParam == MAKELPARAM(screen.x, screen.y))
            return true;
    return false;
}

inline bool OnTheScreen(POINT p) {
    return p.x >= 0 && p.y >= 0 && p.x < GetSystemMetrics(SM_CXSCREEN) &&
           p.y < GetSystemMetrics(SM_CYSCREEN);
}

// The window covers `rect` on the X server: its corners and centre reach it, the points just
// outside it (where they are on the screen) do not.
inline void ExpectOnScreen(const TestWindow& frame, RECT rect) {
    const POINT inside[] = {
        {rect.left + 1, rect.top + 1},
        {rect.right - 2, rect.top + 1},
        {rect.left + 1, rect.bottom - 2},
        {rect.right - 2, rect.bottom - 2},
        {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2},
    };
    for (POINT p : inside)
        EXPECT_TRUE(PointerReaches(frame, p)) << "inside at " << p.x << "," << p.y;
    const POINT outside[] = {
        {rect.left - 3, rect.top + 10},
        {rect.right + 2, rect.bottom - 10},
        {rect.left + 10, rect.top - 3},
        {rect.right - 10, rect.bottom + 2},
    };
    for (POINT p : outside) {
        if (OnTheScreen(p)) {
            EXPECT_FALSE(PointerReaches(frame, p)) << "outside at " << p.x << "," << p.y;
        }
    }
}

inline void ExpectNotOnScreen(const TestWindow& frame, RECT rect) {
    const POINT points[] = {
        {rect.left + 1, rect.top + 1},
        {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2},
        {rect.right - 2, rect.bottom - 2},
    };
    for (POINT p : points)
        EXPECT_FALSE(PointerReaches(frame, p)) << "at " << p.x << "," << p.y;
}

inline RECT WorkAreaOf(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
    return info.rcWork;
}

inline RECT Shifted(RECT r, RECT change) {
    return RECT{r.left + change.left, r.top + change.top, r.right + change.right,
                r.bottom + change.bottom};
}

// The frame's procedure: the hit test above, and the given tracking limits.
inline TestWindow::Handler FrameHandler(MinMaxLimits limits = {}) {
    return [limits](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message == WM_NCHITTEST) {
            result = FrameHitTest(hwnd, lParam);
            return true;
        }
        if (message == WM_GETMINMAXINFO) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            if (limits.minTrack.x)
                info->ptMinTrackSize = limits.minTrack;
            if (limits.maxTrack.x)
                info->ptMaxTrackSize = limits.maxTrack;
            result = 0;
            return true;
        }
        return false;
    };
}

// Shows a frame and waits until the X server shows it where the layer has it.
inline std::unique_ptr<TestWindow> ShowFrame(DWORD style, RECT rect, MinMaxLimits limits = {}) {
    using namespace platform::testing;
    auto frame =
        std::make_unique<TestWindow>(kFrameClass, style, rect, nullptr, 0, FrameHandler(limits));
    HWND hwnd = frame->Handle();
    EXPECT_NE(hwnd, nullptr);
    SetForegroundWindow(hwnd);
    // A window manager maps and places the window in its own time.
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    EXPECT_TRUE(RunUntil([&] { return PointerReaches(*frame, centre); }));
    MovePointer(kParking.x, kParking.y);
    RunUntilIdle();
    frame->ClearLog();
    return frame;
}

// Presses the left button at a client point of the window, drags by `drag` in a few steps, as a
// hand does, and lets go.
inline void DragFrom(HWND hwnd, POINT clientPoint, POINT drag) {
    using namespace platform::testing;
    POINT start = clientPoint;
    ClientToScreen(hwnd, &start);
    ASSERT_TRUE(MovePointer(start.x, start.y));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(PressButton(1, true));
    ASSERT_TRUE(RunUntilIdle());
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        ASSERT_TRUE(MovePointer(start.x + drag.x * i / kSteps, start.y + drag.y * i / kSteps));
        ASSERT_TRUE(RunUntilIdle());
    }
    ASSERT_TRUE(PressButton(1, false));
    ASSERT_TRUE(RunUntilIdle());
}

// Two clicks at a client point. A slow double click lets the layer handle the first press
// before its release, so that the press has begun a move when the second click comes.
inline void DoubleClickAt(HWND hwnd, POINT clientPoint, bool slow) {
    using namespace platform::testing;
    POINT screen = clientPoint;
    ClientToScreen(hwnd, &screen);
    ASSERT_TRUE(MovePointer(screen.x, screen.y));
    ASSERT_TRUE(RunUntilIdle());
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(PressButton(1, true));
        if (slow) {
            ASSERT_TRUE(RunUntilIdle());
        }
        ASSERT_TRUE(PressButton(1, false));
        if (slow) {
            ASSERT_TRUE(RunUntilIdle());
        }
    }
    ASSERT_TRUE(RunUntilIdle());
}

struct DragCase {
    const char* name;
    LRESULT hit;
    POINT from; // client point of the 400 x 300 frame
    POINT drag;
    RECT change; // added to the window rectangle
};

inline const DragCase kDragCases[] = {
    {"caption", HTCAPTION, {200, 15}, {60, 40}, {60, 40, 60, 40}},
    {"caption up and left", HTCAPTION, {100, 20}, {-70, -50}, {-70, -50, -70, -50}},
    {"left edge", HTLEFT, {2, 150}, {-40, 0}, {-40, 0, 0, 0}},
    {"right edge", HTRIGHT, {397, 150}, {40, 0}, {0, 0, 40, 0}},
    {"top edge", HTTOP, {200, 2}, {0, -30}, {0, -30, 0, 0}},
    {"bottom edge", HTBOTTOM, {200, 297}, {0, 30}, {0, 0, 0, 30}},
    {"top left corner", HTTOPLEFT, {2, 2}, {-20, -25}, {-20, -25, 0, 0}},
    {"top right corner", HTTOPRIGHT, {397, 2}, {20, -25}, {0, -25, 20, 0}},
    {"bottom left corner", HTBOTTOMLEFT, {2, 297}, {-20, 25}, {-20, 0, 0, 25}},
    {"bottom right corner", HTBOTTOMRIGHT, {397, 297}, {20, 25}, {0, 0, 20, 25}},
    {"bottom right corner inwards", HTBOTTOMRIGHT, {397, 297}, {-50, -40}, {0, 0, -50, -40}},
};

} // namespace quorvan::test
