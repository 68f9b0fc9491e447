// Frame behaviour of a skinned window under a window manager: the drags and the maximise and
// restore commands are the window manager's to carry out, and its answers arrive in its own
// time, so every check waits for the state it expects (the wait is only a safety limit).

#include "FrameTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace platform::testing;
using namespace quorvan::test;

class FrameWmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFrameClass(); }

    void SetUp() override {
        // These tests need a window manager, which carries out the drags and the commands;
        // FrameTest covers the setting without one.
        ASSERT_TRUE(HasWindowManager());
        ASSERT_TRUE(MovePointer(kParking.x, kParking.y));
    }
};

// Waits until the window's rectangle is `expected` and stays so once the loop is idle.
void ExpectSettlesAt(HWND hwnd, RECT expected) {
    // RunUntil's limit only bounds the wait; the idle run and the recheck catch a rectangle that
    // changes again after first matching.
    EXPECT_TRUE(RunUntil([&] { return WindowRectOf(hwnd) == expected; }));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(WindowRectOf(hwnd), expected);
}

TEST_F(FrameWmTest, PressAndDragOnTheFrameMovesOrResizes) {
    for (const auto& c : kDragCases) {
        SCOPED_TRACE(c.name);
        auto frame = ShowFrame(kFrameStyle, kFrameRect);
        HWND hwnd = frame->Handle();
        const RECT expected = Shifted(WindowRectOf(hwnd), c.change);
        DragFrom(hwnd, c.from, c.drag);
        // Unlike the test without a window manager, the number of WM_MOVE and WM_SIZE messages is
        // not checked, only the final rectangle.
        ExpectSettlesAt(hwnd, expected);
        ExpectOnScreen(*frame, expected);
        auto sizes = frame->Only({WM_SIZE});
        // When WM_SIZE comes at all, the last one must carry the final size.
        if (!sizes.empty()) {
            EXPECT_EQ(sizes.back().lParam,
                      MAKELPARAM(expected.right - expected.left, expected.bottom - expected.top));
        }
    }
}

TEST_F(FrameWmTest, MinMaxInfoBindsAResizeDrag) {
    // The procedure keeps the 400 x 300 frame between 300 x 250 and 500 x 400.
    const MinMaxLimits limits{{300, 250}, {500, 400}};
    struct Case {
        const char* name;
        POINT from;
        POINT drag;
        RECT change;
    };
    // The corner inwards by 200 each way would leave 200 x 100, held at 300 x 250, a change of
    // -100 and -50; from the left edge the right side stays and the left moves only 100.
    const Case cases[] = {
        {"corner inwards", {397, 297}, {-200, -200}, {0, 0, -100, -50}},
        {"left edge inwards: the right edge stays", {2, 150}, {200, 0}, {100, 0, 0, 0}},
        {"corner outwards", {397, 297}, {300, 300}, {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = ShowFrame(kFrameStyle, kFrameRect, limits);
        HWND hwnd = frame->Handle();
        const RECT expected = Shifted(WindowRectOf(hwnd), c.change);
        DragFrom(hwnd, c.from, c.drag);
        ExpectSettlesAt(hwnd, expected);
    }
}

TEST_F(FrameWmTest, SystemCommandsMaximiseAndRestore) {
    struct Case {
        const char* name;
        std::vector<WPARAM> commands;
        bool zoomed;
        bool iconic;
        WPARAM sizeKind;
    };
    const std::vector<Case> cases = {
        {"maximise", {SC_MAXIMIZE}, true, false, SIZE_MAXIMIZED},
        {"maximise, restore", {SC_MAXIMIZE, SC_RESTORE}, false, false, SIZE_RESTORED},
        {"minimise", {SC_MINIMIZE}, false, true, SIZE_MINIMIZED},
        {"minimise, restore", {SC_MINIMIZE, SC_RESTORE}, false, false, SIZE_RESTORED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = ShowFrame(kFrameStyle, kFrameRect);
        HWND hwnd = frame->Handle();
        const RECT normal = WindowRectOf(hwnd);
        const RECT work = WorkAreaOf(hwnd);
        const RECT expected = c.zoomed ? work : normal;
        for (WPARAM command : c.commands) {
            SendMessageW(hwnd, WM_SYSCOMMAND, command, 0);
            // Each command is carried out before the next one is given, as a person would.
            ASSERT_TRUE(RunUntil([&] {
                // After SC_MAXIMIZE the frame must be zoomed and not iconic, after SC_MINIMIZE
                // iconic and not zoomed, and after SC_RESTORE neither; this fits these cases,
                // where every restore returns to the normal state.
                return (command == SC_MAXIMIZE) == (IsZoomed(hwnd) != FALSE) &&
                       (command == SC_MINIMIZE) == (IsIconic(hwnd) != FALSE);
            }));
        }
        ExpectSettlesAt(hwnd, expected);
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.zoomed);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.iconic);
        auto sizes = frame->Only({WM_SIZE});
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back().wParam, c.sizeKind);
        if (c.iconic) {
            ExpectNotOnScreen(*frame, normal);
        } else {
            EXPECT_EQ(sizes.back().lParam,
                      MAKELPARAM(expected.right - expected.left, expected.bottom - expected.top));
            // The layer's rectangle can settle before the X server shows the window at that size,
            // so the far corner is awaited before the full check.
            EXPECT_TRUE(RunUntil([&] {
                return PointerReaches(*frame, {expected.right - 2, expected.bottom - 2});
            }));
            ExpectOnScreen(*frame, expected);
        }
    }
}

TEST_F(FrameWmTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
    auto frame = ShowFrame(kFrameStyle, kFrameRect);
    HWND hwnd = frame->Handle();
    const RECT normal = WindowRectOf(hwnd);
    const RECT work = WorkAreaOf(hwnd);

    // Slow clicks let the layer handle the first press before its release, so a move has begun
    // when the second click comes.
    DoubleClickAt(hwnd, kCaptionPoint, /*slow=*/true);
    // The window manager maximises in its own time, so the state is awaited before the rectangle.
    EXPECT_TRUE(RunUntil([&] { return IsZoomed(hwnd) != FALSE; }));
    ExpectSettlesAt(hwnd, work);
    ExpectOnScreen(*frame, work);

    DoubleClickAt(hwnd, kCaptionPoint, /*slow=*/true);
    EXPECT_TRUE(RunUntil([&] { return IsZoomed(hwnd) == FALSE; }));
    ExpectSettlesAt(hwnd, normal);
    ExpectOnScreen(*frame, normal);
}

TEST_F(FrameWmTest, AMovedWindowIsRestoredWhereItWasMoved) {
    auto frame = ShowFrame(kFrameStyle, kFrameRect);
    HWND hwnd = frame->Handle();
    const RECT moved = Shifted(WindowRectOf(hwnd), {90, 70, 90, 70});
    DragFrom(hwnd, kCaptionPoint, {90, 70});
    ExpectSettlesAt(hwnd, moved);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Each step waits for the state first and then for the rectangle, since the two can arrive
    // apart.
    ASSERT_TRUE(RunUntil([&] { return IsZoomed(hwnd) != FALSE; }));
    ExpectSettlesAt(hwnd, WorkAreaOf(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(RunUntil([&] { return IsZoomed(hwnd) == FALSE; }));
    ExpectSettlesAt(hwnd, moved);
    ExpectOnScreen(*frame, moved);
}

// The program shows its frame and asks for it maximised at once, before the window manager
// has even taken the window on.
TEST_F(FrameWmTest, MaximisingRightAfterShowingFillsTheWorkArea) {
    // Created hidden so that showing and the maximise request come back to back from the test.
    TestWindow frame(kFrameClass, kFrameStyle & ~WS_VISIBLE, kFrameRect, nullptr, 0,
                     FrameHandler());
    HWND hwnd = frame.Handle();
    ShowWindow(hwnd, SW_SHOW);
    // Posted, the command is handled by the loop right after the show, before the window manager
    // has necessarily mapped the window.
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(RunUntil([&] { return IsZoomed(hwnd) != FALSE; }));
    const RECT work = WorkAreaOf(hwnd);
    ExpectSettlesAt(hwnd, work);
    // The far corner of the work area is awaited on the X server, since the server can show the
    // full size after the layer records it.
    EXPECT_TRUE(RunUntil([&] { return PointerReaches(frame, {work.right - 2, work.bottom - 2}); }));
    ExpectOnScreen(frame, work);

    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(RunUntil([&] { return IsZoomed(hwnd) == FALSE; }));
    // Restoring must give back the rectangle the frame was created with, although it was never
    // shown at that size.
    ExpectSettlesAt(hwnd, kFrameRect);
    ExpectOnScreen(frame, kFrameRect);
}

} // namespace
