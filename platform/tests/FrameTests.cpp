// Frame behaviour of a skinned window without a window manager: the window procedure's hit
// test decides what a press does (move, resize, maximise), and the layer carries it out with
// real X input. What the X server shows is checked as well as what the layer records.

#include "FrameTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace platform::testing;
using namespace quorvan::test;

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFrameClass(); }

    void SetUp() override {
        // Each fixture runs only in its own setting: without a window manager the layer carries
        // out moves, resizes and maximising itself, and FrameWmTest covers the same cases under
        // one.
        ASSERT_FALSE(HasWindowManager());
        // The pointer starts parked away from where the frame will appear, so the wait in
        // ShowFrame sees a real arrival at the frame's centre.
        ASSERT_TRUE(MovePointer(kParking.x, kParking.y));
    }
};

TEST_F(FrameTest, PressAndDragOnTheFrameMovesOrResizes) {
    for (const auto& c : kDragCases) {
        SCOPED_TRACE(c.name);
        // A fresh frame per case, so every drag starts from kFrameRect and not from where the
        // previous case left the window; ShowFrame also clears the log of the showing.
        auto frame = ShowFrame(kFrameStyle, kFrameRect);
        HWND hwnd = frame->Handle();
        const RECT before = WindowRectOf(hwnd);
        // For the caption case, {200, 150, 600, 450} shifted by {60, 40, 60, 40} gives {260, 190,
        // 660, 490}: moved, same size. The right edge case, {0, 0, 40, 0}, gives {200, 150, 640,
        // 450}: same origin, 40 wider.
        const RECT expected = Shifted(before, c.change);
        DragFrom(hwnd, c.from, c.drag);
        // RunUntil only waits for the rectangle to be reached; the idle run and the second check
        // then show that it stays there and does not drift past it.
        EXPECT_TRUE(RunUntil([&] { return WindowRectOf(hwnd) == expected; }));
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(WindowRectOf(hwnd), expected);
        // The whole drag is a single non-client press, and its wParam is the procedure's hit test
        // answer for the pressed point.
        auto presses = frame->Only({WM_NCLBUTTONDOWN});
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].wParam, static_cast<WPARAM>(c.hit));
        // The press carries screen coordinates; adding the client point to the window's top-left
        // relies on the popup frame having no border, so that its client origin is its window
        // origin. The caption case gives (200 + 200, 150 + 15) = (400, 165).
        EXPECT_EQ(presses[0].lParam, MAKELPARAM(before.left + c.from.x, before.top + c.from.y))
            << "screen point";
        // Beyond the layer's record, the X server must show the window over the new rectangle and
        // not beyond it.
        ExpectOnScreen(*frame, expected);
        // The procedure heard of what changed, and only of that.
        const bool moved = expected.left != before.left || expected.top != before.top;
        // The left edge case changes both origin and width, so it expects WM_MOVE and WM_SIZE; the
        // right edge case changes only the width, so any WM_MOVE fails it.
        const bool sized = expected.right - expected.left != before.right - before.left ||
                           expected.bottom - expected.top != before.bottom - before.top;
        auto moves = frame->Only({WM_MOVE});
        auto sizes = frame->Only({WM_SIZE});
        // Presence must match exactly in both directions: a caption drag may bring no WM_SIZE, and
        // a drag from the bottom or right edge no WM_MOVE.
        EXPECT_EQ(!moves.empty(), moved);
        EXPECT_EQ(!sizes.empty(), sized);
        if (moved) {
            // The last WM_MOVE carries the client origin, which equals the window's top-left for
            // this borderless frame.
            EXPECT_EQ(moves.back().lParam, MAKELPARAM(expected.left, expected.top));
        }
        if (sized) {
            EXPECT_EQ(sizes.back().lParam,
                      MAKELPARAM(expected.right - expected.left, expected.bottom - expected.top));
        }
    }
}

TEST_F(FrameTest, MinMaxInfoBindsAResizeDrag) {
    // The procedure keeps the window between 300 x 250 and 500 x 400.
    const MinMaxLimits limits{{300, 250}, {500, 400}};
    struct Case {
        const char* name;
        LRESULT hit;
        POINT from;
        POINT drag;
        RECT change;
    };
    // The frame is 400 x 300.
    const Case cases[] = {
        {"right edge inwards", HTRIGHT, {397, 150}, {-200, 0}, {0, 0, -100, 0}},
        {"bottom edge inwards", HTBOTTOM, {200, 297}, {0, -150}, {0, 0, 0, -50}},
        {"left edge inwards", HTLEFT, {2, 150}, {200, 0}, {100, 0, 0, 0}},
        {"corner outwards", HTBOTTOMRIGHT, {397, 297}, {300, 300}, {0, 0, 100, 100}},
        {"within the limits", HTBOTTOMRIGHT, {397, 297}, {-60, 50}, {0, 0, -60, 50}},
    };
    // The limits clamp each case: right edge inwards by 200 would leave 200 wide, so it stops at
    // 300, a change of -100; the bottom edge by 150 would leave 150 high, so it stops at 250, -50;
    // left edge inwards stops at 300 too, so only the left side moves by 100; the corner outwards
    // by 300 would give 700 x 600, held at 500 x 400.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits reach the layer through FrameHandler, which answers WM_GETMINMAXINFO with
        // them.
        auto frame = ShowFrame(kFrameStyle, kFrameRect, limits);
        HWND hwnd = frame->Handle();
        const RECT expected = Shifted(WindowRectOf(hwnd), c.change);
        DragFrom(hwnd, c.from, c.drag);
        EXPECT_TRUE(RunUntil([&] { return WindowRectOf(hwnd) == expected; }));
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(WindowRectOf(hwnd), expected);
        ExpectOnScreen(*frame, expected);
    }
}

TEST_F(FrameTest, SystemCommandsMaximiseMinimiseAndRestore) {
    struct Case {
        const char* name;
        std::vector<WPARAM> commands;
        bool zoomed;
        bool iconic;
        WPARAM sizeKind; // of the last WM_SIZE
    };
    // Restoring a window minimised from the maximised state brings it back maximised; only a
    // second restore returns it to its normal rectangle.
    const std::vector<Case> cases = {
        {"maximise", {SC_MAXIMIZE}, true, false, SIZE_MAXIMIZED},
        {"maximise, restore", {SC_MAXIMIZE, SC_RESTORE}, false, false, SIZE_RESTORED},
        {"minimise", {SC_MINIMIZE}, false, true, SIZE_MINIMIZED},
        {"minimise, restore", {SC_MINIMIZE, SC_RESTORE}, false, false, SIZE_RESTORED},
        {"maximise, minimise, restore: maximised again",
         {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE},
         true,
         false,
         SIZE_MAXIMIZED},
        {"maximise, minimise, restore, restore",
         {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE, SC_RESTORE},
         false,
         false,
         SIZE_RESTORED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = ShowFrame(kFrameStyle, kFrameRect);
        HWND hwnd = frame->Handle();
        const RECT normal = WindowRectOf(hwnd);
        const RECT work = WorkAreaOf(hwnd);
        for (WPARAM command : c.commands) {
            // SendMessageW handles the command at once, and the idle run lets whatever it queued
            // take effect before the next command.
            SendMessageW(hwnd, WM_SYSCOMMAND, command, 0);
            ASSERT_TRUE(RunUntilIdle());
        }
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.zoomed);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.iconic);
        // A maximised frame fills the monitor's work area, not the whole screen.
        const RECT expected = c.zoomed ? work : normal;
        // A minimised window keeps its rectangle; its client area is empty.
        EXPECT_EQ(WindowRectOf(hwnd), expected);
        auto sizes = frame->Only({WM_SIZE});
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back().wParam, c.sizeKind);
        // A minimised window reports an empty client size, while a shown one reports the size of
        // its window rectangle, since the frame has no border.
        EXPECT_EQ(sizes.back().lParam, c.iconic ? MAKELPARAM(0, 0)
                                                : MAKELPARAM(expected.right - expected.left,
                                                             expected.bottom - expected.top));
        // Minimised, the frame must not reach the pointer anywhere on its normal rectangle.
        if (c.iconic)
            ExpectNotOnScreen(*frame, normal);
        else
            ExpectOnScreen(*frame, expected);
    }
}

TEST_F(FrameTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
    struct Case {
        const char* name;
        DWORD style;
        bool slow; // the first press is handled before its release, so a drag begins
        bool maximises;
    };
    const Case cases[] = {
        {"quick double click", kFrameStyle, false, true},
        {"slow double click", kFrameStyle, true, true},
        {"no maximise box", kFrameStyle & ~WS_MAXIMIZEBOX, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = ShowFrame(c.style, kFrameRect);
        HWND hwnd = frame->Handle();
        const RECT normal = WindowRectOf(hwnd);
        const RECT work = WorkAreaOf(hwnd);

        DoubleClickAt(hwnd, kCaptionPoint, c.slow);
        // Exactly one WM_NCLBUTTONDBLCLK, for quick and slow clicks alike.
        EXPECT_EQ(frame->Only({WM_NCLBUTTONDBLCLK}).size(), 1u);
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.maximises);
        EXPECT_EQ(WindowRectOf(hwnd), c.maximises ? work : normal);
        ExpectOnScreen(*frame, c.maximises ? work : normal);
        if (!c.maximises)
            continue;

        // The second double click hits the caption of the maximised frame, since kCaptionPoint is
        // a client point and follows the window to the work area.
        DoubleClickAt(hwnd, kCaptionPoint, c.slow);
        EXPECT_FALSE(IsZoomed(hwnd));
        EXPECT_EQ(WindowRectOf(hwnd), normal);
        ExpectOnScreen(*frame, normal);
    }
}

TEST_F(FrameTest, AMaximisedWindowDoesNotMoveOnACaptionDrag) {
    auto frame = ShowFrame(kFrameStyle, kFrameRect);
    HWND hwnd = frame->Handle();
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(RunUntilIdle());
    const RECT work = WorkAreaOf(hwnd);
    ASSERT_EQ(WindowRectOf(hwnd), work);
    // A caption drag on a maximised frame must neither move it nor take it out of the maximised
    // state.
    DragFrom(hwnd, kCaptionPoint, {80, 60});
    EXPECT_EQ(WindowRectOf(hwnd), work);
    EXPECT_TRUE(IsZoomed(hwnd));
    ExpectOnScreen(*frame, work);
}

TEST_F(FrameTest, AMovedWindowIsRestoredWhereItWasMoved) {
    auto frame = ShowFrame(kFrameStyle, kFrameRect);
    HWND hwnd = frame->Handle();
    // The drag by (90, 70) takes {200, 150, 600, 450} to {290, 220, 690, 520}, and restoring must
    // come back there rather than to kFrameRect.
    const RECT moved = Shifted(WindowRectOf(hwnd), {90, 70, 90, 70});
    DragFrom(hwnd, kCaptionPoint, {90, 70});
    ASSERT_EQ(WindowRectOf(hwnd), moved);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(RunUntilIdle());
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(WindowRectOf(hwnd), moved);
    ExpectOnScreen(*frame, moved);
}

} // namespace
