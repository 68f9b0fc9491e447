// Real X input (XTest) through the layer: buttons, double clicks, keys, wheel, leave and hover
// tracking, child-window coordinates and capture.

#include "TestWindow.h"

#include "platform/testing.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace platform::testing;
using quorvan::test::TestWindow;

// A class without CS_DBLCLKS, so that two quick clicks stay two plain presses.
constexpr const wchar_t* kPlainClass = L"QvInputPlain";
// With CS_DBLCLKS, the second of two quick clicks in one spot becomes a double click message.
constexpr const wchar_t* kDoubleClickClass = L"QvInputDoubleClick";

// A spot on the screen that no test window covers.
constexpr POINT kOutside{1200, 1000};
// The main window's rectangle, well clear of kOutside.
constexpr RECT kWindowRect{100, 100, 500, 400};

// A fatal assertion in a helper ends only the helper, not the calling test, so callers go on after
// a failed idle run.
void Settle() {
    ASSERT_TRUE(RunUntilIdle());
}

// Presses or releases a modifier key; 0 is none.
void Hold(int virtualKey, bool down) {
    // Zero means no modifier, so cases without one share the same steps.
    if (virtualKey) {
        ASSERT_TRUE(PressKey(virtualKey, down));
    }
}

// Converts a client point to screen coordinates, as wheel and captured-move checks need.
POINT ScreenPoint(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    return pt;
}

class InputTest : public ::testing::Test {
protected:
    // Registered once per suite; RegisterClassOnce is called for each of the two classes.
    static void SetUpTestSuite() {
        TestWindow::RegisterClassOnce(kPlainClass, 0);
        TestWindow::RegisterClassOnce(kDoubleClickClass, CS_DBLCLKS);
    }

    void SetUp() override {
        // The pointer is parked outside before the window appears, so no test begins with the
        // pointer already over it.
        ASSERT_TRUE(MovePointer(kOutside.x, kOutside.y));
        // Every test starts with this plain top-level window; some tests destroy it and show their
        // own.
        window = Show(kPlainClass, WS_POPUP | WS_VISIBLE, kWindowRect);
        ASSERT_NE(window->Handle(), nullptr);
    }

    // Creates a window and waits until it is on screen and has the keyboard.
    std::unique_ptr<TestWindow> Show(const wchar_t* className, DWORD style, RECT rect,
                                     HWND parent = nullptr) {
        auto w = std::make_unique<TestWindow>(className, style, rect, parent);
        // Only a top-level window is made foreground; a child shares its parent's.
        if (!parent)
            SetForegroundWindow(w->Handle());
        Settle();
        // Clearing the log after the idle run keeps the messages of creation and showing out of
        // the test's checks.
        w->ClearLog();
        return w;
    }

    std::unique_ptr<TestWindow> window;
};

// ---- buttons ----------------------------------------------------------------------------------

TEST_F(InputTest, ButtonsGiveDownAndUpWithClientPointAndKeyFlags) {
    struct Case {
        const char* name;
        int button;
        int heldKey; // 0: none
        UINT down;
        UINT up;
        WPARAM buttonFlag;
        WPARAM keyFlag;
    };
    const Case cases[] = {
        {"left", 1, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {"middle", 2, 0, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
        {"right", 3, 0, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {"left with shift", 1, VK_SHIFT, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, MK_SHIFT},
        {"right with control", 3, VK_CONTROL, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, MK_CONTROL},
    };
    // x starts at 30 and rises by 50 before each case, so the first click lands at (80, 60) and
    // the second at (130, 72).
    int x = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spot per case, so that no two clicks make a double click.
        x += 50;
        const int y = 40 + x / 4;
        window->ClearLog();
        Hold(c.heldKey, true);
        // Buttons are numbered as the table shows: 1 left, 2 middle, 3 right.
        ASSERT_TRUE(Click(window->Handle(), x, y, c.button));
        Hold(c.heldKey, false);
        Settle();
        auto got = window->Only({c.down, c.up});
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, c.down);
        // The press carries its own button's flag plus the held modifier's; the release carries
        // only the modifier, as the button is already up.
        EXPECT_EQ(got[0].wParam, c.buttonFlag | c.keyFlag);
        EXPECT_EQ(got[0].lParam, MAKELPARAM(x, y));
        EXPECT_EQ(got[1].message, c.up);
        EXPECT_EQ(got[1].wParam, c.keyFlag);
        EXPECT_EQ(got[1].lParam, MAKELPARAM(x, y));
    }
}

TEST_F(InputTest, DoubleClicksFollowTheClassStyle) {
    struct Case {
        const char* name;
        const wchar_t* className;
        int button;
        std::vector<POINT> clicks;
        std::vector<UINT> expected;
    };
    const std::vector<Case> cases = {
        {"double click class",
         kDoubleClickClass,
         1,
         {{50, 50}, {50, 50}},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"class without double clicks",
         kPlainClass,
         1,
         {{50, 50}, {50, 50}},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"right button",
         kDoubleClickClass,
         3,
         {{50, 50}, {50, 50}},
         {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}},
        {"a third click starts over",
         kDoubleClickClass,
         1,
         {{50, 50}, {50, 50}, {50, 50}},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
          WM_LBUTTONUP}},
        {"second click too far away",
         kDoubleClickClass,
         1,
         {{50, 50}, {80, 50}},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's window is destroyed first, so the case's window, with its own class, is
        // the only one at that rectangle.
        window.reset();
        auto w = Show(c.className, WS_POPUP | WS_VISIBLE, kWindowRect);
        for (POINT p : c.clicks)
            ASSERT_TRUE(Click(w->Handle(), p.x, p.y, c.button));
        Settle();
        // MessagesOf gives the message identifiers in order, so the comparison checks both kind
        // and sequence.
        auto got = w->MessagesOf({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                  WM_RBUTTONUP, WM_RBUTTONDBLCLK});
        // The third click begins a new pair, and a second click 30 pixels away from the first is
        // no double click.
        EXPECT_EQ(got, c.expected);
        // The double click carries the button and the point like a press does.
        for (const auto& r : w->Only({WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK})) {
            EXPECT_EQ(r.wParam, c.button == 1 ? MK_LBUTTON : MK_RBUTTON);
            // The double click carries the point of the last click; in every double click case the
            // clicks share one point.
            EXPECT_EQ(r.lParam, MAKELPARAM(c.clicks.back().x, c.clicks.back().y));
        }
    }
}

// ---- keys -------------------------------------------------------------------------------------

struct KeyMessage {
    UINT message;
    WPARAM wParam;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of key messages.
    bool operator==(const KeyMessage&) const = default;
};

// Lets a failing comparison print each message by name with its wParam.
void PrintTo(const KeyMessage& k, std::ostream* out) {
    *out << quorvan::test::MessageName(k.message) << "(" << k.wParam << ")";
}

TEST_F(InputTest, TypingGivesKeyAndCharacterMessages) {
    struct Case {
        const char* name;
        int heldKey; // 0: none
        int key;
        // Control with A gives character 1 and Alt turns the key and character messages into their
        // system forms; arrows and Delete give no character at all.
        std::vector<KeyMessage> expected; // while the held key is still down
    };
    const std::vector<Case> cases = {
        {"letter", 0, 'A', {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"shifted letter",
         VK_SHIFT,
         'A',
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}}},
        {"control letter",
         VK_CONTROL,
         'A',
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 1}, {WM_KEYUP, 'A'}}},
        {"alt letter",
         VK_MENU,
         'X',
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'}}},
        {"digit", 0, '1', {{WM_KEYDOWN, '1'}, {WM_CHAR, '1'}, {WM_KEYUP, '1'}}},
        {"shifted digit",
         VK_SHIFT,
         '1',
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '1'}, {WM_CHAR, '!'}, {WM_KEYUP, '1'}}},
        {"enter", 0, VK_RETURN, {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}, {WM_KEYUP, VK_RETURN}}},
        {"escape", 0, VK_ESCAPE, {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 0x1B}, {WM_KEYUP, VK_ESCAPE}}},
        {"backspace", 0, VK_BACK, {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"arrow: no character", 0, VK_LEFT, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
        {"delete: no character", 0, VK_DELETE, {{WM_KEYDOWN, VK_DELETE}, {WM_KEYUP, VK_DELETE}}},
    };
    // Only these six messages make up the sequence; other messages in the log are left out of the
    // comparison.
    const auto keyMessages = {WM_KEYDOWN,    WM_KEYUP,    WM_CHAR,
                              WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->ClearLog();
        Hold(c.heldKey, true);
        // The held modifier's own key-down is logged first, as the expected sequences show, and
        // its key-up comes only after the checks.
        ASSERT_TRUE(TapKey(c.key));
        Settle();
        std::vector<KeyMessage> got;
        for (const auto& r : window->Only(keyMessages))
            got.push_back({r.message, r.wParam});
        EXPECT_EQ(got, c.expected);

        // The key data: a repeat count of one, transition and previous-state bits on release
        // only, the context bit on system keys only.
        for (const auto& r : window->Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP})) {
            SCOPED_TRACE(quorvan::test::MessageName(r.message));
            // Bits 0 to 15 hold the repeat count, bit 29 the context code, bit 30 the previous key
            // state and bit 31 the transition state.
            auto data = static_cast<DWORD>(r.lParam);
            bool up = r.message == WM_KEYUP || r.message == WM_SYSKEYUP;
            bool system = r.message == WM_SYSKEYDOWN || r.message == WM_SYSKEYUP;
            EXPECT_EQ(data & 0xFFFF, 1u);
            EXPECT_EQ((data >> 31) & 1, up ? 1u : 0u);
            EXPECT_EQ((data >> 30) & 1, up ? 1u : 0u);
            EXPECT_EQ((data >> 29) & 1, system ? 1u : 0u);
        }
        // The held key is released after the checks and the loop is drained, so its key-up is
        // cleared with the next case's log.
        Hold(c.heldKey, false);
        Settle();
    }
}

TEST_F(InputTest, KeyStateFollowsShiftWhileHeld) {
    SHORT shiftDuringKey = 0;
    // The handler captures by reference and reads the key state while the letter's key-down is
    // handled, not after the loop is idle.
    window->SetHandler([&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        if (message == WM_KEYDOWN && wParam == 'A')
            shiftDuringKey = GetKeyState(VK_SHIFT);
        return false;
    });
    ASSERT_TRUE(PressKey(VK_SHIFT, true));
    Settle();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "Shift is down";
    ASSERT_TRUE(TapKey('A'));
    Settle();
    EXPECT_LT(shiftDuringKey, 0) << "Shift is down while the letter is handled";
    ASSERT_TRUE(PressKey(VK_SHIFT, false));
    Settle();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "Shift is up again";
    // After the tap the letter itself is up again.
    EXPECT_GE(GetKeyState('A'), 0);
}

TEST_F(InputTest, KeyStateFollowsKeysAndButtonsWhileHeld) {
    struct Case {
        const char* name;
        int key;    // 0: a pointer button instead
        int button; // 1 left, 3 right
        int virtualKey;
    };
    const Case cases[] = {
        {"shift", VK_SHIFT, 0, VK_SHIFT},
        {"control", VK_CONTROL, 0, VK_CONTROL},
        {"left button", 0, 1, VK_LBUTTON},
        {"right button", 0, 3, VK_RBUTTON},
    };
    // The pointer rests over the window, so the button presses land on it.
    ASSERT_TRUE(MovePointerTo(window->Handle(), 150, 150));
    Settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool down : {true, false}) {
            // A case names either a key or a pointer button; the state is checked once with it
            // held and once with it released.
            ASSERT_TRUE(c.key ? PressKey(c.key, down) : PressButton(c.button, down));
            Settle();
            EXPECT_EQ(GetKeyState(c.virtualKey) < 0, down) << (down ? "held" : "released");
        }
    }
}

// ---- wheel ------------------------------------------------------------------------------------

TEST_F(InputTest, WheelGivesDeltaAndScreenPoint) {
    struct Case {
        const char* name;
        int notches;
        int heldKey;
        std::vector<int> deltas;
        WORD keyFlags;
    };
    const std::vector<Case> cases = {
        {"away from the user", 1, 0, {WHEEL_DELTA}, 0},
        {"towards the user", -1, 0, {-WHEEL_DELTA}, 0},
        {"two notches are two messages", 2, 0, {WHEEL_DELTA, WHEEL_DELTA}, 0},
        {"with control", -1, VK_CONTROL, {-WHEEL_DELTA}, static_cast<WORD>(MK_CONTROL)},
    };
    // The pointer rests at one spot for all cases, so every wheel message carries the same point.
    ASSERT_TRUE(MovePointerTo(window->Handle(), 120, 90));
    Settle();
    // Wheel messages carry screen coordinates, unlike button messages, which carry client ones.
    const POINT screen = ScreenPoint(window->Handle(), 120, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->ClearLog();
        Hold(c.heldKey, true);
        // Each notch is its own message with WHEEL_DELTA as its delta, so two notches are two
        // messages, not one of 240.
        ASSERT_TRUE(TurnWheel(c.notches));
        Settle();
        Hold(c.heldKey, false);
        auto got = window->Only({WM_MOUSEWHEEL});
        ASSERT_EQ(got.size(), c.deltas.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[i].wParam), c.deltas[i]);
            EXPECT_EQ(GET_KEYSTATE_WPARAM(got[i].wParam), c.keyFlags);
            EXPECT_EQ(got[i].lParam, MAKELPARAM(screen.x, screen.y));
        }
        // Draining after the modifier's release keeps its messages out of the next case's log.
        Settle();
    }
}

TEST_F(InputTest, WheelOverAChildTravelsUpWhenTheChildLeavesIt) {
    HWND parent = window->Handle();
    // The child spans parent client points 50 to 170 across and 60 to 150 down, so child point
    // (30, 40) is parent point (80, 100).
    auto child = Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{50, 60, 170, 150}, parent);
    ASSERT_TRUE(MovePointerTo(child->Handle(), 30, 40));
    Settle();
    const POINT screen = ScreenPoint(child->Handle(), 30, 40);
    window->ClearLog();
    ASSERT_TRUE(TurnWheel(-1));
    Settle();
    // The child's handler does not claim the wheel, so it reaches the parent as well, with the
    // same delta and screen point.
    for (TestWindow* w : {child.get(), window.get()}) {
        auto wheels = w->Only({WM_MOUSEWHEEL});
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -WHEEL_DELTA);
        EXPECT_EQ(wheels[0].lParam, MAKELPARAM(screen.x, screen.y));
    }
    // The order numbers are compared across both windows' logs: the child hears the wheel before
    // the parent.
    EXPECT_LT(child->Only({WM_MOUSEWHEEL})[0].order, window->Only({WM_MOUSEWHEEL})[0].order);
}

// ---- leave and hover --------------------------------------------------------------------------

void TrackFor(HWND hwnd, DWORD flags, DWORD hoverTime = HOVER_DEFAULT) {
    // Fields in order: the size of the structure, the flags, the window to track and the hover
    // time.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), flags, hwnd, hoverTime};
    ASSERT_TRUE(TrackMouseEvent(&track));
}

TEST_F(InputTest, LeavingTheWindowGivesOneMouseLeave) {
    HWND hwnd = window->Handle();
    ASSERT_TRUE(MovePointerTo(hwnd, 200, 150));
    Settle();
    // Tracking begins while the pointer is inside, so a move within the window must not report a
    // leave.
    TrackFor(hwnd, TME_LEAVE);
    ASSERT_TRUE(MovePointerTo(hwnd, 210, 160));
    Settle();
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 0u) << "moving inside is no leave";

    ASSERT_TRUE(MovePointer(kOutside.x, kOutside.y));
    Settle();
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 1u);

    // Tracking ends with the leave: coming back and going again reports nothing more.
    ASSERT_TRUE(MovePointerTo(hwnd, 200, 150));
    Settle();
    ASSERT_TRUE(MovePointer(kOutside.x, kOutside.y));
    Settle();
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 1u);
}

TEST_F(InputTest, TrackingWhileThePointerIsElsewhereLeavesAtOnce) {
    // With the pointer already away from the window, asking for leave tracking reports the leave
    // without any further move.
    ASSERT_TRUE(MovePointer(kOutside.x, kOutside.y));
    Settle();
    TrackFor(window->Handle(), TME_LEAVE);
    Settle();
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 1u);
}

TEST_F(InputTest, MovingBetweenParentAndChildLeavesTheOneBehind) {
    HWND parent = window->Handle();
    auto child = Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{50, 60, 170, 150}, parent);

    struct Case {
        const char* name;
        TestWindow* from;
        // Parent point (100, 100) lies inside the child, which spans 50 to 170 across and 60 to
        // 150 down; (300, 250) lies on the parent alone.
        POINT fromPoint; // client point of the parent
        TestWindow* to;
        POINT toPoint;
    };
    const Case cases[] = {
        {"parent into child", window.get(), {300, 250}, child.get(), {100, 100}},
        {"child into parent", child.get(), {100, 100}, window.get(), {300, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MovePointerTo(parent, c.fromPoint.x, c.fromPoint.y));
        Settle();
        // Only the window being left is tracked, and the logs are cleared afterwards so that only
        // the crossing move counts.
        TrackFor(c.from->Handle(), TME_LEAVE);
        window->ClearLog();
        child->ClearLog();
        ASSERT_TRUE(MovePointerTo(parent, c.toPoint.x, c.toPoint.y));
        Settle();
        auto leaves = c.from->Only({WM_MOUSELEAVE});
        ASSERT_EQ(leaves.size(), 1u);
        auto moves = c.to->Only({WM_MOUSEMOVE});
        ASSERT_FALSE(moves.empty());
        // The order numbers are compared across the two windows' logs.
        EXPECT_LT(leaves[0].order, moves[0].order) << "the leave comes before the move";
        EXPECT_EQ(c.to->Count(WM_MOUSELEAVE), 0u);
    }
}

TEST_F(InputTest, RestingThePointerGivesHoverThenLeaveStillComes) {
    HWND hwnd = window->Handle();
    ASSERT_TRUE(MovePointerTo(hwnd, 60, 70));
    Settle();
    // Hover and leave are tracked together, with a hover time of 100 milliseconds.
    TrackFor(hwnd, TME_HOVER | TME_LEAVE, 100);
    // The hover comes only after the pointer has rested for the hover time, so it is waited for
    // rather than read after one idle run.
    ASSERT_TRUE(RunUntil([&] { return window->Count(WM_MOUSEHOVER) > 0; }));
    auto hovers = window->Only({WM_MOUSEHOVER});
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].lParam, MAKELPARAM(60, 70));
    // The hover carries the resting point in client coordinates, and no key or button flags, as
    // none is held.
    EXPECT_EQ(hovers[0].wParam, 0u);

    ASSERT_TRUE(MovePointer(kOutside.x, kOutside.y));
    Settle();
    EXPECT_EQ(window->Count(WM_MOUSELEAVE), 1u);
    // The hover is not repeated, and leaving still reports exactly one leave.
    EXPECT_EQ(window->Count(WM_MOUSEHOVER), 1u);
}

// ---- child windows and capture ----------------------------------------------------------------

TEST_F(InputTest, MouseMessagesCarryTheTargetWindowsClientPoint) {
    HWND parent = window->Handle();
    // The grandchild's point (3, 4) is child point (23, 34) and parent point (73, 94); the child's
    // point (10, 20) lies outside the grandchild, which spans child points 20 to 80 and 30 to 70.
    auto child = Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{50, 60, 200, 180}, parent);
    auto grandchild =
        Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{20, 30, 80, 70}, child->Handle());

    struct Case {
        const char* name;
        TestWindow* target;
        POINT clientPoint;
    };
    const Case cases[] = {
        {"parent", window.get(), {300, 250}},
        {"child", child.get(), {10, 20}},
        {"grandchild", grandchild.get(), {3, 4}},
    };
    TestWindow* all[] = {window.get(), child.get(), grandchild.get()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* w : all)
            w->ClearLog();
        ASSERT_TRUE(Click(c.target->Handle(), c.clientPoint.x, c.clientPoint.y));
        Settle();
        for (auto* w : all) {
            auto presses = w->Only({WM_LBUTTONDOWN, WM_LBUTTONUP});
            // A click is delivered only to the deepest window under the pointer; its parents hear
            // nothing of it.
            if (w != c.target) {
                EXPECT_TRUE(presses.empty()) << "only the window under the pointer";
                continue;
            }
            ASSERT_EQ(presses.size(), 2u);
            for (const auto& r : presses)
                EXPECT_EQ(r.lParam, MAKELPARAM(c.clientPoint.x, c.clientPoint.y));
            auto moves = w->Only({WM_MOUSEMOVE});
            ASSERT_FALSE(moves.empty());
            // The target has a move before the press, ending at the clicked point in its own
            // client coordinates.
            EXPECT_EQ(moves.back().lParam, MAKELPARAM(c.clientPoint.x, c.clientPoint.y));
        }
    }
}

TEST_F(InputTest, CaptureTakesMovesOutsideTheChild) {
    HWND parent = window->Handle();
    auto child = Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{50, 60, 170, 150}, parent);
    // The child takes the capture on a press and gives it back on the release, as a button
    // control does.
    child->SetHandler([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_LBUTTONDOWN)
            SetCapture(hwnd);
        else if (message == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    });
    HWND childHandle = child->Handle();
    // The child's screen origin turns each screen point into the child client point that captured
    // moves must carry.
    const POINT childOrigin = ScreenPoint(childHandle, 0, 0);

    ASSERT_TRUE(MovePointerTo(childHandle, 20, 20));
    Settle();
    ASSERT_TRUE(PressButton(1, true));
    Settle();
    // The capture must already be in place before the pointer leaves the child.
    ASSERT_EQ(GetCapture(), childHandle);

    struct Place {
        const char* name;
        POINT screen;
    };
    // Parent point (10, 70) lies left of the child, whose left edge is at 50, so there the child
    // hears a negative x.
    const Place places[] = {
        {"over the parent", ScreenPoint(parent, 300, 250)},
        {"left of the child", ScreenPoint(parent, 10, 70)},
        {"outside the top-level window", {kOutside.x, kOutside.y}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        window->ClearLog();
        child->ClearLog();
        ASSERT_TRUE(MovePointer(p.screen.x, p.screen.y));
        Settle();
        auto moves = child->Only({WM_MOUSEMOVE});
        ASSERT_FALSE(moves.empty());
        // Moves anywhere on the screen, even outside the top-level window, reach the capturing
        // child in its own client coordinates.
        EXPECT_EQ(moves.back().lParam,
                  MAKELPARAM(p.screen.x - childOrigin.x, p.screen.y - childOrigin.y));
        // The left button is still held, so every captured move carries MK_LBUTTON.
        EXPECT_EQ(moves.back().wParam, MK_LBUTTON);
        EXPECT_EQ(window->Count(WM_MOUSEMOVE), 0u) << "the parent gets nothing while captured";
    }

    ASSERT_TRUE(PressButton(1, false));
    Settle();
    EXPECT_EQ(child->Count(WM_LBUTTONUP), 1u);
    // Releasing the capture on the button release tells the child once, with WM_CAPTURECHANGED.
    EXPECT_EQ(child->Count(WM_CAPTURECHANGED), 1u);
    EXPECT_EQ(GetCapture(), nullptr);

    // Without the capture the parent has its moves again.
    window->ClearLog();
    child->ClearLog();
    ASSERT_TRUE(MovePointerTo(parent, 300, 250));
    Settle();
    EXPECT_FALSE(window->Only({WM_MOUSEMOVE}).empty());
    EXPECT_TRUE(child->Only({WM_MOUSEMOVE}).empty());
}

TEST_F(InputTest, CaptureWithoutAButtonTakesMovesOverTheParent) {
    HWND parent = window->Handle();
    auto child = Show(kPlainClass, WS_CHILD | WS_VISIBLE, RECT{50, 60, 170, 150}, parent);
    ASSERT_TRUE(MovePointerTo(parent, 300, 250));
    Settle();
    // Capture taken without a pressed button still sends the moves over the parent to the child.
    SetCapture(child->Handle());
    window->ClearLog();
    ASSERT_TRUE(MovePointerTo(parent, 320, 260));
    Settle();
    auto moves = child->Only({WM_MOUSEMOVE});
    ASSERT_FALSE(moves.empty());
    // Parent point (320, 260) is child point (270, 200), outside the child's 120 x 90 client area.
    EXPECT_EQ(moves.back().lParam, MAKELPARAM(320 - 50, 260 - 60));
    EXPECT_EQ(window->Count(WM_MOUSEMOVE), 0u);
    // The capture is released so that it does not last past the test.
    ReleaseCapture();
}

} // namespace
