// Windows: classes, superclassing and subclassing, window data and properties, relations,
// visibility and enabled state, placement, coordinates, text, lookup, focus and activation,
// monitors, and what every call does with a handle that is not a live window.

#include "TestWindow.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace quorvan::test;
using platform::testing::RunUntilIdle;

namespace {

// Window class that SetUp registers before every test and that Make uses; the invalid-handle test
// also uses it as the class of the child it tries to create under a dead parent.
constexpr wchar_t kClass[] = L"QuorvanWindowTest";
// Private message ids in the WM_APP range. SuperProc and SubclassProc answer kAsk themselves, but
// always pass kOther to the procedure below them, so each test can tell which procedure handled a
// message.
constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kOther = WM_APP + 2;

// Module handle of the test executable. It is used as hInstance wherever a class is registered,
// looked up or unregistered, so all of those calls work against the same instance.
HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// Every test gets kClass registered before it runs and a RunUntilIdle call after it. That way work
// a test leaves queued is processed before the fixture moves on.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestWindow::RegisterClassOnce(kClass, 0); }
    void TearDown() override { RunUntilIdle(); }

    // Creates a TestWindow of kClass. rect is left, top, right, bottom, so the default is a 300 by
    // 200 window at (100, 100). When a handler is given it is passed to the TestWindow and sees
    // each message together with its LRESULT.
    static std::unique_ptr<TestWindow> Make(DWORD style = WS_POPUP, HWND parent = nullptr,
                                            RECT rect = {100, 100, 400, 300},
                                            TestWindow::Handler handler = nullptr) {
        auto window =
            std::make_unique<TestWindow>(kClass, style, rect, parent, 0, std::move(handler));
        // EXPECT is used rather than ASSERT because gtest's fatal ASSERT macros only work in
        // functions returning void. Callers still receive the window object and can check its
        // handle themselves.
        EXPECT_NE(window->Handle(), nullptr);
        return window;
    }
};

// ---- classes ----------------------------------------------------------------------------------

TEST_F(WindowTest, RegisteringAnExistingClassFails) {
    // A minimal class description reused for every registration below; only lpszClassName changes
    // between attempts.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = Instance();
    // Class names compare without case.
    for (const wchar_t* name : {kClass, L"QUORVANWINDOWTEST", L"quorvanwindowtest"}) {
        wc.lpszClassName = name;
        // Cleared before each call so the error code checked next comes from this RegisterClassExW
        // and not from an earlier call.
        SetLastError(0);
        EXPECT_EQ(RegisterClassExW(&wc), 0);
        EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    }
    // A fresh name proves the whole cycle: the first registration succeeds and the second fails.
    // Unregistering frees the name for a third registration, and the final unregister keeps the
    // name from leaking into later tests in the same process.
    wc.lpszClassName = L"QuorvanOnceOnly";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    ASSERT_TRUE(UnregisterClassW(L"QuorvanOnceOnly", Instance()));
    EXPECT_NE(RegisterClassExW(&wc), 0);
    EXPECT_TRUE(UnregisterClassW(L"QuorvanOnceOnly", Instance()));

    // Looking up a class that was never registered fails with its own error, not with
    // ERROR_CLASS_ALREADY_EXISTS.
    WNDCLASSEXW missing{};
    EXPECT_FALSE(GetClassInfoExW(Instance(), L"QuorvanNoSuchClass", &missing));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

// Global because SuperProc is a plain callback with no other way to reach the wrapped procedure.
// It must be set before any window of the superclass exists, since WM_NCCREATE already passes
// through SuperProc.
WNDPROC baseProc = nullptr;
// Answers kAsk itself with 77 and hands every other message, creation messages included, to
// baseProc unchanged.
LRESULT CALLBACK SuperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAsk)
        return 77;
    return CallWindowProcW(baseProc, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SuperclassWrapsTheProcedureOfAnExistingClass) {
    WNDCLASSEXW wc{};
    // Starting from kClass's own description copies its procedure and other class settings. Only
    // the procedure, instance and name are then replaced to form the superclass.
    ASSERT_TRUE(GetClassInfoExW(Instance(), kClass, &wc));
    ASSERT_NE(wc.lpfnWndProc, nullptr);
    baseProc = wc.lpfnWndProc;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = SuperProc;
    wc.hInstance = Instance();
    wc.lpszClassName = L"QuorvanSuperTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);

    // Created under the new class name, so SuperProc is the window's procedure from WM_NCCREATE
    // on.
    TestWindow w(L"QuorvanSuperTest", WS_POPUP, {10, 10, 110, 110});
    ASSERT_NE(w.Handle(), nullptr);
    // Everything the wrapper does not take reaches the old procedure, creation included.
    EXPECT_EQ(w.MessagesOf({WM_NCCREATE, WM_CREATE}), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    // kAsk returns SuperProc's 77 and never reaches the base procedure, so TestWindow's log has no
    // entry for it. kOther passes through and is logged once.
    EXPECT_EQ(SendMessageW(w.Handle(), kAsk, 0, 0), 77);
    EXPECT_EQ(w.Count(kAsk), 0u);
    SendMessageW(w.Handle(), kOther, 0, 0);
    EXPECT_EQ(w.Count(kOther), 1u);
    // The window reports the wrapper as its procedure, not the wrapped one, and reports the new
    // class name.
    EXPECT_EQ(GetWindowLongPtrW(w.Handle(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SuperProc));
    wchar_t name[64];
    ASSERT_GT(GetClassNameW(w.Handle(), name, 64), 0);
    EXPECT_EQ(std::wstring(name), L"QuorvanSuperTest");
}

// previousProc holds what SetWindowLongPtrW returned when SubclassProc was installed. subclassSaw
// records, in order, every message that passes through SubclassProc.
WNDPROC previousProc = nullptr;
std::vector<UINT> subclassSaw;
// Answers kAsk with 55 and forwards everything else to previousProc through CallWindowProcW.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    subclassSaw.push_back(message);
    if (message == kAsk)
        return 55;
    return CallWindowProcW(previousProc, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassChainsToThePreviousProcedure) {
    // subclassSaw is global, so it is cleared first to drop anything recorded earlier in the
    // process.
    subclassSaw.clear();
    auto w = Make();
    HWND hwnd = w->Handle();
    LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    // SetWindowLongPtrW returns the procedure being replaced, which must equal the one read just
    // before.
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    ASSERT_EQ(reinterpret_cast<LONG_PTR>(previousProc), original);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));

    // A sent kAsk is answered by SubclassProc and never logged by the original procedure. A sent
    // kOther reaches the original procedure once.
    EXPECT_EQ(SendMessageW(hwnd, kAsk, 0, 0), 55);
    EXPECT_EQ(w->Count(kAsk), 0u);
    SendMessageW(hwnd, kOther, 0, 0);
    EXPECT_EQ(w->Count(kOther), 1u);
    // Dispatched messages go through the new procedure too.
    PostMessageW(hwnd, kAsk, 0, 0);
    PostMessageW(hwnd, kOther, 0, 0);
    // After dispatch, kOther has reached the original procedure twice (once sent, once posted) and
    // kAsk still never has, while SubclassProc has seen kAsk twice.
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(w->Count(kAsk), 0u);
    EXPECT_EQ(w->Count(kOther), 2u);
    EXPECT_EQ(std::count(subclassSaw.begin(), subclassSaw.end(), kAsk), 2);

    // Restoring, the way the framework unsubclasses.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc)),
              reinterpret_cast<LONG_PTR>(SubclassProc));
    // With the original procedure back in place, kAsk reaches TestWindow's log for the first time
    // and SubclassProc's count stays at two.
    SendMessageW(hwnd, kAsk, 0, 0);
    EXPECT_EQ(w->Count(kAsk), 1u);
    EXPECT_EQ(std::count(subclassSaw.begin(), subclassSaw.end(), kAsk), 2);

    // A null procedure is refused and the current one stays.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, 0), 0);
    // The refused call returns 0 and leaves the original procedure, restored above, in place.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);

    // Destruction passes through a subclass, down to the original procedure.
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    // SubclassProc is reinstalled just before this, so after clearing only the destruction
    // messages are recorded. Exactly WM_DESTROY and WM_NCDESTROY must pass through it and still
    // reach the original procedure, which logs WM_NCDESTROY once.
    subclassSaw.clear();
    DestroyWindow(hwnd);
    EXPECT_EQ(subclassSaw, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(w->Count(WM_NCDESTROY), 1u);
}

// ---- window data -------------------------------------------------------------------------------

TEST_F(WindowTest, WindowLongsKeepWhatIsStored) {
    auto w = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100});
    HWND hwnd = w->Handle();
    // A new window's user data starts at 0.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    // The error is preset to a non-zero value. SetWindowLongPtrW returns the old value 0, and only
    // the cleared error code shows that this 0 means success.
    SetLastError(123);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0x1234567890), 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "an old value of 0 is not a failure";
    // The value stored above is wider than 32 bits and comes back whole; a negative value also
    // round-trips.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, -5), 0x1234567890);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), -5);

    // Read, change, write back: the way a window adjusts its own style.
    auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // Make was given WS_POPUP | WS_VISIBLE, and both bits are present in the stored style.
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    // Drops WS_CAPTION and adds the clipping bits and a sizing frame while keeping WS_VISIBLE, so
    // the window must still be visible after the write.
    DWORD changed = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_THICKFRAME;
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongPtrW(hwnd, GWL_STYLE, changed)), style);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), changed);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // Windows made by Make start with no extended style, so the first write returns 0 as the old
    // value.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), 0);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST), 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);

    // Index 12345 is refused both ways: the read and the write each return 0 and set
    // ERROR_INVALID_INDEX.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, 12345, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, PropertiesAreNamedWithoutCase) {
    auto w = Make();
    auto other = Make();
    // Property values are only stored and compared, never dereferenced, so the addresses of two
    // locals serve as two distinct handles.
    int a = 0;
    int b = 0;
    HANDLE first = &a;
    HANDLE second = &b;
    ASSERT_TRUE(SetPropW(w->Handle(), L"WndX", first));
    EXPECT_EQ(GetPropW(w->Handle(), L"WNDX"), first);
    EXPECT_EQ(GetPropW(w->Handle(), L"wndx"), first);
    // Properties belong to one window: the same name looked up on another window finds nothing.
    EXPECT_EQ(GetPropW(other->Handle(), L"WndX"), nullptr);
    // Setting under another spelling replaces, it does not add.
    ASSERT_TRUE(SetPropW(w->Handle(), L"WNDX", second));
    EXPECT_EQ(GetPropW(w->Handle(), L"WndX"), second);
    // A non-Latin name works as a key and stays independent of WndX.
    ASSERT_TRUE(SetPropW(w->Handle(), L"窗口对象", first));
    EXPECT_EQ(GetPropW(w->Handle(), L"窗口对象"), first);
    // Removing returns the stored value under any spelling of the name. A second removal finds
    // nothing and returns null, and the other property is untouched.
    EXPECT_EQ(RemovePropW(w->Handle(), L"wNDx"), second);
    EXPECT_EQ(GetPropW(w->Handle(), L"WndX"), nullptr);
    EXPECT_EQ(RemovePropW(w->Handle(), L"WndX"), nullptr);
    EXPECT_EQ(GetPropW(w->Handle(), L"窗口对象"), first);
}

// ---- relations
// -----------------------------------------------------------------------------------

TEST_F(WindowTest, ParentAndOwnerDependOnTheKindOfWindow) {
    // t is the parent or owner passed to most cases. child supplies the case where the window
    // passed as parent is itself a child.
    auto top = Make(WS_POPUP | WS_VISIBLE);
    auto child = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {5, 5, 50, 50});
    HWND t = top->Handle();
    struct Case {
        const char* name;
        DWORD style;
        HWND parent;
        HWND expectedParent; // GetParent
        HWND expectedOwner;  // GetWindow(GW_OWNER)
        HWND expectedRoot;   // GetAncestor(GA_ROOT) is the window itself unless a child
    };
    // For the owned pop-up, GetParent returns the owner t, yet GetAncestor(GA_ROOT) returns the
    // pop-up itself, because only the WS_CHILD row has t as its root.
    const Case cases[] = {
        {"child", WS_CHILD, t, t, nullptr, t},
        {"owned pop-up", WS_POPUP, t, t, t, nullptr},
        {"owned overlapped", WS_OVERLAPPED, t, nullptr, t, nullptr},
        // The owner of a window made with a child as its parent is the child's top-level.
        {"pop-up owned through a child", WS_POPUP, child->Handle(), t, t, nullptr},
        {"plain pop-up", WS_POPUP, nullptr, nullptr, nullptr, nullptr},
        {"plain overlapped", WS_OVERLAPPEDWINDOW, nullptr, nullptr, nullptr, nullptr},
    };
    // Each window lives for one iteration only; the unique_ptr releases it before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = Make(c.style, c.parent, {20, 20, 60, 60});
        HWND hwnd = w->Handle();
        EXPECT_EQ(GetParent(hwnd), c.expectedParent);
        EXPECT_EQ(GetWindow(hwnd, GW_OWNER), c.expectedOwner);
        EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), c.expectedRoot ? c.expectedRoot : hwnd);
        // IsChild is TRUE only for the WS_CHILD row. Owned windows are not children, even those
        // for which GetParent returns t.
        EXPECT_EQ(IsChild(t, hwnd), (c.style & WS_CHILD) ? TRUE : FALSE);
    }
}

TEST_F(WindowTest, VisibilityFollowsTheParentChain) {
    // The parent starts hidden while the child and grandchild carry WS_VISIBLE, so their reported
    // visibility depends only on their ancestors.
    auto parent = Make(WS_POPUP);
    auto child = Make(WS_CHILD | WS_VISIBLE, parent->Handle(), {10, 10, 100, 100});
    auto grandchild = Make(WS_CHILD | WS_VISIBLE, child->Handle(), {5, 5, 20, 20});
    HWND p = parent->Handle();
    HWND c = child->Handle();
    HWND g = grandchild->Handle();
    struct Step {
        const char* name;
        std::function<void()> action;
        BOOL parentVisible, childVisible, grandchildVisible;
    };
    // Steps run in order, and each depends on the state left by the one before. The first step
    // does nothing and checks the starting state; SW_SHOWNA shows the parent without activating
    // it.
    const Step steps[] = {
        {"parent hidden", [] {}, FALSE, FALSE, FALSE},
        {"parent shown", [&] { ShowWindow(p, SW_SHOWNA); }, TRUE, TRUE, TRUE},
        {"child hidden", [&] { ShowWindow(c, SW_HIDE); }, TRUE, FALSE, FALSE},
        {"parent hidden again", [&] { ShowWindow(p, SW_HIDE); }, FALSE, FALSE, FALSE},
        {"child shown under a hidden parent", [&] { ShowWindow(c, SW_SHOW); }, FALSE, FALSE, FALSE},
        {"parent shown again", [&] { ShowWindow(p, SW_SHOWNA); }, TRUE, TRUE, TRUE},
    };
    // In the step "child shown under a hidden parent", the child's own flag is set, yet it and the
    // grandchild report hidden until the parent is shown.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(IsWindowVisible(p), step.parentVisible);
        EXPECT_EQ(IsWindowVisible(c), step.childVisible);
        EXPECT_EQ(IsWindowVisible(g), step.grandchildVisible);
    }
    // The grandchild never changed its own state: its style says visible throughout.
    EXPECT_TRUE(GetWindowLongPtrW(g, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowTest, EnableWindowReportsThePreviousStateAndSendsWmEnableOnChange) {
    // Runs once for a top-level window and once for a child of a visible parent; both must behave
    // alike.
    for (DWORD style : {DWORD{WS_POPUP | WS_VISIBLE}, DWORD{WS_CHILD | WS_VISIBLE}}) {
        auto parent = Make(WS_POPUP | WS_VISIBLE);
        auto w = Make(style, (style & WS_CHILD) ? parent->Handle() : nullptr, {0, 0, 50, 50});
        HWND hwnd = w->Handle();
        struct Step {
            BOOL enable;
            BOOL expectedReturn; // TRUE when the window was disabled before
            int wmEnable;        // wParam of the WM_ENABLE sent, -1 for none
        };
        // Starting enabled: disabling returns FALSE and sends WM_ENABLE(FALSE), and disabling
        // again returns TRUE and sends nothing. Enabling then returns TRUE and sends
        // WM_ENABLE(TRUE), and enabling again returns FALSE with no message.
        const Step steps[] = {
            {FALSE, FALSE, FALSE}, {FALSE, TRUE, -1}, {TRUE, TRUE, TRUE}, {TRUE, FALSE, -1}};
        for (const auto& step : steps) {
            SCOPED_TRACE(::testing::Message()
                         << "style " << std::hex << style << " enable " << step.enable);
            // The log is cleared for each step, so only this EnableWindow call's messages are
            // counted.
            w->ClearLog();
            EXPECT_EQ(EnableWindow(hwnd, step.enable), step.expectedReturn);
            EXPECT_EQ(IsWindowEnabled(hwnd), step.enable);
            // IsWindowEnabled and the WS_DISABLED style bit must agree after every step.
            EXPECT_EQ(static_cast<bool>(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_DISABLED),
                      !step.enable);
            auto sent = w->Only({WM_ENABLE});
            if (step.wmEnable < 0) {
                EXPECT_TRUE(sent.empty());
            } else {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent.front().wParam, static_cast<WPARAM>(step.wmEnable));
            }
        }
    }
}

TEST_F(WindowTest, ShowWindowReturnsThePreviousVisibilityAndSendsWmShowWindowOnChange) {
    struct Step {
        int command;
        BOOL expectedReturn; // was visible before
        int wmShowWindow;    // wParam of the WM_SHOWWINDOW sent, -1 for none
    };
    // Applied in order to a window that starts hidden. The return value says whether it was
    // visible before. WM_SHOWWINDOW is sent only when visibility flips, with TRUE when showing and
    // FALSE when hiding, so SW_SHOWNA on a visible window sends nothing. The table ends with
    // SW_HIDE.
    const Step steps[] = {
        {SW_SHOW, FALSE, TRUE}, {SW_SHOW, TRUE, -1},          {SW_SHOWNA, TRUE, -1},
        {SW_HIDE, TRUE, FALSE}, {SW_HIDE, FALSE, -1},         {SW_SHOWNOACTIVATE, FALSE, TRUE},
        {SW_HIDE, TRUE, FALSE}, {SW_SHOWNORMAL, FALSE, TRUE}, {SW_SHOWNORMAL, TRUE, -1},
        {SW_HIDE, TRUE, FALSE},
    };
    // A visible parent for the child pass, so a shown child can report visible.
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    for (DWORD style : {DWORD{WS_POPUP}, DWORD{WS_CHILD}}) {
        auto w = Make(style, (style & WS_CHILD) ? parent->Handle() : nullptr, {20, 20, 80, 80});
        HWND hwnd = w->Handle();
        for (const auto& step : steps) {
            SCOPED_TRACE(::testing::Message()
                         << "style " << std::hex << style << " command " << step.command);
            w->ClearLog();
            EXPECT_EQ(ShowWindow(hwnd, step.command), step.expectedReturn);
            auto sent = w->Only({WM_SHOWWINDOW});
            if (step.wmShowWindow < 0) {
                EXPECT_TRUE(sent.empty());
            } else {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent.front().wParam, static_cast<WPARAM>(step.wmShowWindow));
            }
            // Every command in the table except SW_HIDE leaves the window visible.
            EXPECT_EQ(IsWindowVisible(hwnd), step.command == SW_HIDE ? FALSE : TRUE);
        }
        // The toolkit's answers do not change what the layer reports.
        ASSERT_TRUE(RunUntilIdle());
        // The last step hid the window, and it must still be hidden once queued work has run.
        EXPECT_FALSE(IsWindowVisible(hwnd));
    }
}

// ---- placement
// -----------------------------------------------------------------------------------

TEST_F(WindowTest, SetWindowPosReportsWhatChanged) {
    // Keeps z-order and activation out of each call, so only placement messages are produced.
    constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
    struct Case {
        const char* name;
        bool moveWindow; // MoveWindow instead of SetWindowPos
        UINT flags;
        RECT request; // x, y, x + cx, y + cy
        RECT expected;
        bool ncCalcSize;
        bool moved;
        bool sized;
    };
    // Every case starts from {100, 100, 400, 300} in the parent's coordinates.
    const Case cases[] = {
        {"move and size",
         false,
         kQuiet,
         {150, 120, 470, 360},
         {150, 120, 470, 360},
         true,
         true,
         true},
        {"move only",
         false,
         kQuiet | SWP_NOSIZE,
         {200, 150, 0, 0},
         {200, 150, 500, 350},
         false,
         true,
         false},
        {"size only",
         false,
         kQuiet | SWP_NOMOVE,
         {0, 0, 250, 180},
         {100, 100, 350, 280},
         true,
         false,
         true},
        {"frame changed",
         false,
         kQuiet | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED,
         {},
         {100, 100, 400, 300},
         true,
         false,
         false},
        {"same rectangle",
         false,
         kQuiet,
         {100, 100, 400, 300},
         {100, 100, 400, 300},
         false,
         false,
         false},
        {"MoveWindow", true, 0, {10, 20, 110, 70}, {10, 20, 110, 70}, true, true, true},
    };
    // Each case runs for a hidden top-level, a visible top-level and a child of parent. Top-level
    // expectations are screen coordinates; a child's expectations are in the parent's client
    // coordinates.
    struct Kind {
        const char* name;
        DWORD style;
        bool child;
    };
    const Kind kinds[] = {{"hidden top-level", WS_POPUP, false},
                          {"visible top-level", WS_POPUP | WS_VISIBLE, false},
                          {"child", WS_CHILD | WS_VISIBLE, true}};
    // The parent is a frameless pop-up, so its client origin, read into origin, equals its window
    // origin (30, 40). A child expected at {150, 120, 470, 360} is then at {180, 160, 500, 400} on
    // the screen.
    auto parent = Make(WS_POPUP | WS_VISIBLE, nullptr, {30, 40, 730, 640});
    POINT origin{0, 0};
    ClientToScreen(parent->Handle(), &origin);
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << kind.name << ": " << c.name);
            std::vector<WINDOWPOS> changing;
            std::vector<WINDOWPOS> changed;
            // The handler copies each WINDOWPOS as it arrives, so changing and changed hold, in
            // order, what the procedure was told.
            auto w = Make(kind.style, kind.child ? parent->Handle() : nullptr, {100, 100, 400, 300},
                          [&](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT&) {
                              if (m == WM_WINDOWPOSCHANGING)
                                  changing.push_back(*reinterpret_cast<WINDOWPOS*>(lParam));
                              if (m == WM_WINDOWPOSCHANGED)
                                  changed.push_back(*reinterpret_cast<WINDOWPOS*>(lParam));
                              return false;
                          });
            HWND hwnd = w->Handle();
            // Creation and the initial show are settled and their log entries dropped, so only the
            // placement call below is checked.
            ASSERT_TRUE(RunUntilIdle());
            w->ClearLog();
            changing.clear();
            changed.clear();
            const RECT& q = c.request;
            // Both calls take a width and height, so the request rectangle is turned into x, y,
            // cx, cy; for example {10, 20, 110, 70} becomes 10, 20, 100, 50.
            if (c.moveWindow)
                ASSERT_TRUE(
                    MoveWindow(hwnd, q.left, q.top, q.right - q.left, q.bottom - q.top, TRUE));
            else
                ASSERT_TRUE(SetWindowPos(hwnd, nullptr, q.left, q.top, q.right - q.left,
                                         q.bottom - q.top, c.flags));

            // WM_NCCALCSIZE is expected between the two WINDOWPOS messages only when the size
            // changes or SWP_FRAMECHANGED is given. So "move only" and "same rectangle" expect
            // just the pair.
            std::vector<UINT> frame = {WM_WINDOWPOSCHANGING};
            if (c.ncCalcSize)
                frame.push_back(WM_NCCALCSIZE);
            frame.push_back(WM_WINDOWPOSCHANGED);
            EXPECT_EQ(w->MessagesOf({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}),
                      frame);
            const RECT& e = c.expected;
            int width = e.right - e.left;
            int height = e.bottom - e.top;
            // WM_WINDOWPOSCHANGING carries the resulting placement even when the flags keep a part
            // unchanged. In "move only" it holds x 200, y 150 together with the kept size, cx 300
            // and cy 200.
            ASSERT_EQ(changing.size(), 1u);
            EXPECT_EQ(changing[0].hwnd, hwnd);
            EXPECT_EQ(changing[0].x, e.left);
            EXPECT_EQ(changing[0].y, e.top);
            EXPECT_EQ(changing[0].cx, width);
            EXPECT_EQ(changing[0].cy, height);
            ASSERT_EQ(changed.size(), 1u);
            // Whether a move or size happened is read from WM_WINDOWPOSCHANGED's flags, where
            // SWP_NOMOVE or SWP_NOSIZE marks the part that did not change. "same rectangle" must
            // set both.
            EXPECT_EQ((changed[0].flags & SWP_NOMOVE) == 0, c.moved);
            EXPECT_EQ((changed[0].flags & SWP_NOSIZE) == 0, c.sized);

            // WM_SIZE and WM_MOVE follow the change, only for what changed.
            auto size = w->Only({WM_SIZE});
            auto move = w->Only({WM_MOVE});
            ASSERT_EQ(size.size(), c.sized ? 1u : 0u);
            ASSERT_EQ(move.size(), c.moved ? 1u : 0u);
            // order is the log's sequence number, used to check that WM_SIZE and WM_MOVE come
            // after WM_WINDOWPOSCHANGED. In "size only", WM_SIZE carries 250 by 180.
            const unsigned long changedAt = w->Only({WM_WINDOWPOSCHANGED})[0].order;
            if (c.sized) {
                EXPECT_GT(size[0].order, changedAt);
                EXPECT_EQ(size[0].lParam, MAKELPARAM(width, height));
            }
            if (c.moved) {
                EXPECT_GT(move[0].order, changedAt);
                EXPECT_EQ(move[0].lParam, MAKELPARAM(e.left, e.top));
            }

            // Top-level expectations are already screen coordinates; a child's are shifted by the
            // parent's client origin.
            RECT screen = e;
            if (kind.child)
                screen = RECT{e.left + origin.x, e.top + origin.y, e.right + origin.x,
                              e.bottom + origin.y};
            EXPECT_EQ(WindowRectOf(hwnd), screen);
            RECT client{};
            GetClientRect(hwnd, &client);
            // With no frame styles, the client area covers the whole window.
            EXPECT_EQ(client, (RECT{0, 0, width, height}));
            // What the toolkit reports back afterwards agrees with the layer.
            ASSERT_TRUE(RunUntilIdle());
            // Checked again after queued work, so nothing reported back later can move the window.
            EXPECT_EQ(WindowRectOf(hwnd), screen);
        }
    }
}

TEST_F(WindowTest, WindowPosChangingCanAdjustThePlacement) {
    // The handler caps the width at 200 and raises y to at least 50 before the change is applied.
    auto w = Make(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 400, 300},
                  [](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT&) {
                      if (m == WM_WINDOWPOSCHANGING) {
                          auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
                          pos->cx = std::min(pos->cx, 200);
                          pos->y = std::max(pos->y, 50);
                      }
                      return false;
                  });
    ASSERT_TRUE(RunUntilIdle());
    w->ClearLog();
    // The request is x 10, y 0, 500 by 150. After the handler it becomes y 50 and 200 wide, giving
    // {10, 50, 210, 200}, and WM_SIZE reports the adjusted 200 by 150.
    SetWindowPos(w->Handle(), nullptr, 10, 0, 500, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRectOf(w->Handle()), (RECT{10, 50, 210, 200}));
    auto size = w->Only({WM_SIZE});
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].lParam, MAKELPARAM(200, 150));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(WindowRectOf(w->Handle()), (RECT{10, 50, 210, 200}));
}

TEST_F(WindowTest, PlacementAndChildrenMadeDuringCreateAreKept) {
    // A window sizes itself and makes its children while it handles WM_CREATE, before
    // CreateWindowExW has returned.
    std::unique_ptr<TestWindow> child;
    // While handling WM_CREATE, the handler moves its window to (120, 130) at 500 by 400 and
    // creates a visible child; both happen before Make returns.
    auto w = Make(WS_POPUP, nullptr, {100, 100, 300, 250},
                  [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT&) {
                      if (m == WM_CREATE) {
                          SetWindowPos(hwnd, nullptr, 120, 130, 500, 400,
                                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                          child = std::make_unique<TestWindow>(kClass, WS_CHILD | WS_VISIBLE,
                                                               RECT{10, 20, 60, 50}, hwnd);
                      }
                      return false;
                  });
    // child is filled in by the handler, so it is only dereferenced after Make has returned.
    ASSERT_NE(child->Handle(), nullptr);
    EXPECT_EQ(GetParent(child->Handle()), w->Handle());
    // The parent ends at {120, 130, 620, 530}. The child at {10, 20, 60, 50} in the parent's
    // client area lands at {130, 150, 180, 180} on the screen.
    EXPECT_EQ(WindowRectOf(w->Handle()), (RECT{120, 130, 620, 530}));
    EXPECT_EQ(WindowRectOf(child->Handle()), (RECT{130, 150, 180, 180}));
    // Only the last WM_SIZE and WM_MOVE are compared with the placement set during creation.
    auto size = w->Only({WM_SIZE});
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size.back().lParam, MAKELPARAM(500, 400));
    auto move = w->Only({WM_MOVE});
    ASSERT_FALSE(move.empty());
    EXPECT_EQ(move.back().lParam, MAKELPARAM(120, 130));
    // Showing after creation must not restore the creation rectangle. The child, which carries
    // WS_VISIBLE, becomes visible along with its parent.
    ShowWindow(w->Handle(), SW_SHOW);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(WindowRectOf(w->Handle()), (RECT{120, 130, 620, 530}));
    EXPECT_TRUE(IsWindowVisible(child->Handle()));
    // Destroying the parent also takes the child made during WM_CREATE.
    DestroyWindow(w->Handle());
    EXPECT_FALSE(IsWindow(child->Handle()));
}

TEST_F(WindowTest, CoordinatesOfNestedChildrenAddUp) {
    // Each rectangle is in its parent's client coordinates: middle sits at (10, 20) in top and
    // inner at (5, 7) in middle. Inner's screen origin is therefore 100 + 10 + 5, 50 + 20 + 7 =
    // (115, 77).
    auto top = Make(WS_POPUP | WS_VISIBLE, nullptr, {100, 50, 500, 350});
    auto middle = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {10, 20, 210, 170});
    auto inner = Make(WS_CHILD | WS_VISIBLE, middle->Handle(), {5, 7, 55, 47});
    HWND t = top->Handle();
    HWND m = middle->Handle();
    HWND i = inner->Handle();

    RECT client{};
    ASSERT_TRUE(GetClientRect(i, &client));
    EXPECT_EQ(client, (RECT{0, 0, 50, 40}));
    ASSERT_TRUE(GetClientRect(m, &client));
    EXPECT_EQ(client, (RECT{0, 0, 200, 150}));
    EXPECT_EQ(WindowRectOf(i), (RECT{115, 77, 165, 117}));

    struct Case {
        HWND hwnd;
        POINT client;
        POINT screen;
    };
    // Each point is mapped to the screen and back, which must give the starting point again.
    // Negative client points map left of and above the window; for example (-20, -30) in inner
    // becomes (95, 47).
    const Case cases[] = {
        {t, {0, 0}, {100, 50}}, {t, {3, 4}, {103, 54}}, {m, {0, 0}, {110, 70}},
        {i, {0, 0}, {115, 77}}, {i, {1, 2}, {116, 79}}, {i, {-20, -30}, {95, 47}},
    };
    for (const auto& c : cases) {
        POINT p = c.client;
        ASSERT_TRUE(ClientToScreen(c.hwnd, &p));
        EXPECT_EQ(p.x, c.screen.x);
        EXPECT_EQ(p.y, c.screen.y);
        ASSERT_TRUE(ScreenToClient(c.hwnd, &p));
        EXPECT_EQ(p.x, c.client.x);
        EXPECT_EQ(p.y, c.client.y);
    }
    POINT p{1, 2};
    // From inner's client point (1, 2) to top's client area: the screen point (116, 79) minus
    // top's origin (100, 50) gives (16, 29).
    MapWindowPoints(i, t, &p, 1);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 29);

    // Moving the middle child carries the inner one along; moving the top-level carries both.
    MoveWindow(m, 30, 40, 200, 150, TRUE);
    // With middle moved to (30, 40) in top, inner is at 100 + 30 + 5, 50 + 40 + 7 = (135, 97).
    EXPECT_EQ(WindowRectOf(i), (RECT{135, 97, 185, 137}));
    MoveWindow(t, 0, 0, 400, 300, TRUE);
    // With top moved to the screen origin, inner follows to (35, 47) and keeps its 50 by 40 size.
    EXPECT_EQ(WindowRectOf(i), (RECT{35, 47, 85, 87}));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(WindowRectOf(i), (RECT{35, 47, 85, 87}));
}

// ---- text and lookup
// -----------------------------------------------------------------------------

TEST_F(WindowTest, WindowTextKeepsChineseText) {
    // Mixes Latin, Chinese and punctuation. Lengths are counted in UTF-16 units, which is what
    // size() gives for this std::wstring.
    const std::wstring title = L"Quorvan影视浏览器 — 首页";
    auto top = Make(WS_POPUP | WS_VISIBLE);
    auto child = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {0, 0, 10, 10});
    for (HWND hwnd : {top->Handle(), child->Handle()}) {
        ASSERT_TRUE(SetWindowTextW(hwnd, title.c_str()));
        EXPECT_EQ(GetWindowTextLengthW(hwnd), static_cast<int>(title.size()));
        wchar_t buffer[64];
        EXPECT_EQ(GetWindowTextW(hwnd, buffer, 64), static_cast<int>(title.size()));
        EXPECT_EQ(std::wstring(buffer), title);
        // A short buffer gets what fits, terminated.
        wchar_t shortBuffer[10];
        // With room for 10 units, the call copies 9 characters plus the terminator and returns 9.
        EXPECT_EQ(GetWindowTextW(hwnd, shortBuffer, 10), 9);
        EXPECT_EQ(std::wstring(shortBuffer), title.substr(0, 9));
        // WM_GETTEXT, with wParam as the buffer size, returns the same length as GetWindowTextW.
        EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer)),
                  static_cast<LRESULT>(title.size()));
        EXPECT_EQ(std::wstring(buffer), title);
        EXPECT_TRUE(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"提示")));
        EXPECT_EQ(GetWindowTextW(hwnd, buffer, 64), 2);
        EXPECT_EQ(std::wstring(buffer), L"提示");
        // A null text empties the title, leaving length 0.
        ASSERT_TRUE(SetWindowTextW(hwnd, nullptr));
        EXPECT_EQ(GetWindowTextLengthW(hwnd), 0);
    }
}

TEST_F(WindowTest, FindWindowFindsTopLevelWindowsOfThisProcessHiddenOrNot) {
    constexpr wchar_t kFindClass[] = L"Tarsel_SkinFrameWnd_QuorvanTest";
    // A class of its own, so only the window made below can match it by class.
    TestWindow::RegisterClassOnce(kFindClass, 0);
    const wchar_t* title = L"Quorvan影视浏览器";
    // Never shown, yet FindWindowW must still find it.
    TestWindow hidden(kFindClass, WS_POPUP, {0, 0, 100, 100});
    ASSERT_NE(hidden.Handle(), nullptr);
    SetWindowTextW(hidden.Handle(), title);
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    auto child = Make(WS_CHILD | WS_VISIBLE, parent->Handle());
    SetWindowTextW(child->Handle(), L"子窗口");

    struct Case {
        const wchar_t* className;
        const wchar_t* windowName;
        bool found;
    };
    // Class names match regardless of case, and a null class or title matches anything. A
    // different title, an unknown class or a child window's title finds nothing. Every matching
    // row must return the hidden window.
    const Case cases[] = {
        {kFindClass, title, true},
        {L"TARSEL_SKINFRAMEWND_QUORVANTEST", title, true},
        {nullptr, title, true},
        {kFindClass, nullptr, true},
        {kFindClass, L"Quorvan影视浏览器 - 2", false},
        {L"QuorvanNoSuchClass", nullptr, false},
        {nullptr, L"子窗口", false}, // child windows are not top-level windows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.className ? "class" : "any class") << ", "
                                          << (c.windowName ? "title" : "any title"));
        HWND found = FindWindowW(c.className, c.windowName);
        EXPECT_EQ(found, c.found ? hidden.Handle() : nullptr);
    }
    // Matching uses the current title: after renaming, the old title finds nothing and the new one
    // finds the window. After destruction, the class alone finds nothing.
    SetWindowTextW(hidden.Handle(), L"改名");
    EXPECT_EQ(FindWindowW(kFindClass, title), nullptr);
    EXPECT_EQ(FindWindowW(kFindClass, L"改名"), hidden.Handle());
    DestroyWindow(hidden.Handle());
    EXPECT_EQ(FindWindowW(kFindClass, nullptr), nullptr);
}

// ---- focus and activation
// --------------------------------------------------------------------------

TEST_F(WindowTest, SetFocusTellsBothWindowsAboutEachOther) {
    // top is created hidden and then shown with SW_SHOW, which activates it. Both children are
    // visible and start without focus.
    auto top = Make(WS_POPUP);
    auto a = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {0, 0, 50, 50});
    auto b = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {60, 0, 110, 50});
    HWND t = top->Handle();
    ShowWindow(t, SW_SHOW);
    ASSERT_TRUE(RunUntilIdle());
    // Activation gives the top-level the focus.
    ASSERT_EQ(GetFocus(), t);

    struct Expected {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
    };
    struct Step {
        HWND target;
        HWND expectedReturn;
        std::vector<Expected> expected;
    };
    HWND ha = a->Handle();
    HWND hb = b->Handle();
    // Starting from t, focus moves to a, then b, then b again (which returns b and sends nothing),
    // then to nobody, then to a. Each side is told the other's handle, or 0 when there is none.
    const Step steps[] = {
        {ha, t, {{t, WM_KILLFOCUS, (WPARAM)ha}, {ha, WM_SETFOCUS, (WPARAM)t}}},
        {hb, ha, {{ha, WM_KILLFOCUS, (WPARAM)hb}, {hb, WM_SETFOCUS, (WPARAM)ha}}},
        {hb, hb, {}},
        {nullptr, hb, {{hb, WM_KILLFOCUS, 0}}},
        {ha, nullptr, {{ha, WM_SETFOCUS, 0}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "focus to " << step.target);
        for (TestWindow* w : {top.get(), a.get(), b.get()})
            w->ClearLog();
        EXPECT_EQ(SetFocus(step.target), step.expectedReturn);
        EXPECT_EQ(GetFocus(), step.target);
        // MergedLog combines the three windows' logs, kept to the two focus messages, so the order
        // across windows can be compared.
        auto log = MergedLog({top.get(), a.get(), b.get()}, {WM_KILLFOCUS, WM_SETFOCUS});
        ASSERT_EQ(log.size(), step.expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].hwnd, step.expected[i].hwnd) << i;
            EXPECT_EQ(log[i].message, step.expected[i].message) << i;
            EXPECT_EQ(log[i].wParam, step.expected[i].wParam) << i;
        }
    }
    // Focus set directly must survive queued work.
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(GetFocus(), ha);
}

TEST_F(WindowTest, SetActiveWindowDeactivatesTheOldAndActivatesTheNew) {
    auto first = Make(WS_POPUP, nullptr, {0, 0, 200, 200});
    auto second = Make(WS_POPUP, nullptr, {300, 0, 500, 200});
    HWND f = first->Handle();
    HWND s = second->Handle();
    // SW_SHOWNA shows without activating, so f becomes active only through SetActiveWindow.
    ShowWindow(f, SW_SHOWNA);
    ShowWindow(s, SW_SHOWNA);
    SetActiveWindow(f);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(GetActiveWindow(), f);

    // First from f to s, then back from s to f; each call must return the window that was active
    // before.
    for (auto [from, to] : {std::pair{f, s}, std::pair{s, f}}) {
        first->ClearLog();
        second->ClearLog();
        EXPECT_EQ(SetActiveWindow(to), from);
        EXPECT_EQ(GetActiveWindow(), to);
        auto log = MergedLog({first.get(), second.get()}, {WM_NCACTIVATE, WM_ACTIVATE});
        ASSERT_EQ(log.size(), 4u);
        // The old window hears it first, each side is told the other's handle.
        EXPECT_EQ(log[0].hwnd, from);
        EXPECT_EQ(log[0].message, static_cast<UINT>(WM_NCACTIVATE));
        EXPECT_EQ(log[0].wParam, static_cast<WPARAM>(FALSE));
        EXPECT_EQ(log[1].hwnd, from);
        EXPECT_EQ(log[1].message, static_cast<UINT>(WM_ACTIVATE));
        EXPECT_EQ(LOWORD(log[1].wParam), WA_INACTIVE);
        EXPECT_EQ(log[1].lParam, reinterpret_cast<LPARAM>(to));
        EXPECT_EQ(log[2].hwnd, to);
        EXPECT_EQ(log[2].message, static_cast<UINT>(WM_NCACTIVATE));
        EXPECT_EQ(log[2].wParam, static_cast<WPARAM>(TRUE));
        EXPECT_EQ(log[3].hwnd, to);
        EXPECT_EQ(log[3].message, static_cast<UINT>(WM_ACTIVATE));
        EXPECT_EQ(LOWORD(log[3].wParam), WA_ACTIVE);
        EXPECT_EQ(log[3].lParam, reinterpret_cast<LPARAM>(from));
        // The toolkit's own focus events afterwards agree.
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(GetActiveWindow(), to);
    }
    // A disabled window cannot be activated.
    EnableWindow(s, FALSE);
    // s is disabled while f is active, since the loop ended on f. The call returns null and f
    // stays active.
    EXPECT_EQ(SetActiveWindow(s), nullptr);
    EXPECT_EQ(GetActiveWindow(), f);
}

// ---- monitors
// ----------------------------------------------------------------------------------------

TEST_F(WindowTest, MonitorsAgreeWithTheScreen) {
    // The test display is one 1280x1024 screen.
    const RECT screen{0, 0, 1280, 1024};
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);

    auto w = Make(WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 300});
    HMONITOR monitor = MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), monitor);
    // (1279, 1023) is the screen's last column and row, so it lies inside. (5000, 5000) is on no
    // monitor: DEFAULTTONULL gives null, while DEFAULTTONEAREST, like DEFAULTTOPRIMARY for (-50,
    // 10), gives the only monitor.
    EXPECT_EQ(MonitorFromPoint(POINT{1279, 1023}, MONITOR_DEFAULTTONULL), monitor);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONEAREST), monitor);
    EXPECT_EQ(MonitorFromPoint(POINT{-50, 10}, MONITOR_DEFAULTTOPRIMARY), monitor);

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(info.rcMonitor, screen);
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
    // The work area lies inside the monitor.
    EXPECT_GE(info.rcWork.left, screen.left);
    EXPECT_GE(info.rcWork.top, screen.top);
    EXPECT_LE(info.rcWork.right, screen.right);
    EXPECT_LE(info.rcWork.bottom, screen.bottom);
    EXPECT_GT(info.rcWork.right - info.rcWork.left, 0);
    RECT work{};
    // The system-wide work area must be the same rectangle as the monitor's work area.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, info.rcWork);

    // A window moved mostly off the screen still belongs to the nearest monitor.
    MoveWindow(w->Handle(), 1200, 1000, 300, 300, TRUE);
    // At (1200, 1000), sized 300 by 300, the window still overlaps the screen by 80 by 24.
    EXPECT_EQ(MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTONEAREST), monitor);
    MoveWindow(w->Handle(), 3000, 3000, 100, 100, TRUE);
    // At (3000, 3000) it overlaps nothing: DEFAULTTONULL gives null and DEFAULTTONEAREST gives the
    // one monitor.
    EXPECT_EQ(MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTONEAREST), monitor);

    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(0x777), &info));
}

// ---- handles that are not live windows ---------------------------------------------------------

TEST_F(WindowTest, CallsWithAHandleThatIsNotALiveWindowFailCleanly) {
    // Static, so its address stays valid for every call that receives it.
    static int somewhere = 0;
    auto doomedTop = Make(WS_POPUP | WS_VISIBLE);
    auto doomedChild = Make(WS_CHILD | WS_VISIBLE, doomedTop->Handle(), {0, 0, 10, 10});
    HWND destroyedTop = doomedTop->Handle();
    HWND destroyedChild = doomedChild->Handle();
    // Destroying the top-level also destroys its child, so both handles are dead at once.
    DestroyWindow(destroyedTop);
    ASSERT_FALSE(IsWindow(destroyedChild));

    struct Handle {
        const char* name;
        HWND hwnd;
    };
    // Five kinds of handle that are not live windows; each one is passed to every call below.
    const Handle handles[] = {
        {"null", nullptr},
        {"never issued", reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xBADC0DE1))},
        {"address of real memory", reinterpret_cast<HWND>(&somewhere)},
        {"destroyed top-level", destroyedTop},
        {"destroyed child", destroyedChild},
    };

    // fails wraps one call and returns true when that call reported failure in its own way: FALSE,
    // null, 0 or -1. nullMeansSomethingElse skips the null handle for that call, and setsError is
    // false only for IsWindow, whose error code is not checked.
    struct Call {
        const char* name;
        std::function<bool(HWND)> fails;     // true when the call reported failure
        bool nullMeansSomethingElse = false; // null is a valid argument with its own meaning
        bool setsError = true;
    };
    RECT rect{};
    POINT point{};
    wchar_t text[8];
    // SetCapture counts as failing only if it returns no previous capture and leaves no capture
    // set.
    const Call calls[] = {
        {"IsWindow", [](HWND h) { return !IsWindow(h); }, false, false},
        {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
        {"SetWindowPos",
         [](HWND h) { return !SetWindowPos(h, nullptr, 1, 2, 30, 40, SWP_NOZORDER); }},
        {"MoveWindow", [](HWND h) { return !MoveWindow(h, 1, 2, 30, 40, TRUE); }},
        {"GetWindowRect", [&](HWND h) { return !GetWindowRect(h, &rect); }},
        {"GetClientRect", [&](HWND h) { return !GetClientRect(h, &rect); }},
        {"ClientToScreen", [&](HWND h) { return !ClientToScreen(h, &point); }},
        {"ScreenToClient", [&](HWND h) { return !ScreenToClient(h, &point); }},
        {"MapWindowPoints", [&](HWND h) { return MapWindowPoints(h, nullptr, &point, 1) == 0; },
         true},
        {"PostMessageW", [](HWND h) { return !PostMessageW(h, WM_APP, 0, 0); }, true},
        {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_APP, 0, 0) == 0; }},
        {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
        {"SetWindowLongPtrW(GWLP_USERDATA)",
         [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 5) == 0; }},
        {"SetWindowLongPtrW(GWLP_WNDPROC)",
         [](HWND h) {
             return SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SuperProc)) == 0;
         }},
        {"GetWindowLongPtrW(GWL_STYLE)",
         [](HWND h) { return GetWindowLongPtrW(h, GWL_STYLE) == 0; }},
        {"SetPropW", [](HWND h) { return !SetPropW(h, L"WndX", &somewhere); }},
        {"GetPropW", [](HWND h) { return GetPropW(h, L"WndX") == nullptr; }},
        {"RemovePropW", [](HWND h) { return RemovePropW(h, L"WndX") == nullptr; }},
        {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, L"x"); }},
        {"GetWindowTextW", [&](HWND h) { return GetWindowTextW(h, text, 8) == 0; }},
        {"GetWindowTextLengthW", [](HWND h) { return GetWindowTextLengthW(h) == 0; }},
        {"GetClassNameW", [&](HWND h) { return GetClassNameW(h, text, 8) == 0; }},
        {"IsWindowVisible", [](HWND h) { return !IsWindowVisible(h); }},
        {"IsWindowEnabled", [](HWND h) { return !IsWindowEnabled(h); }},
        {"EnableWindow", [](HWND h) { return !EnableWindow(h, FALSE); }},
        {"IsZoomed", [](HWND h) { return !IsZoomed(h); }},
        {"IsIconic", [](HWND h) { return !IsIconic(h); }},
        {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }},
        {"GetWindow(GW_OWNER)", [](HWND h) { return GetWindow(h, GW_OWNER) == nullptr; }},
        {"GetAncestor(GA_ROOT)", [](HWND h) { return GetAncestor(h, GA_ROOT) == nullptr; }},
        {"GetWindowThreadProcessId",
         [](HWND h) { return GetWindowThreadProcessId(h, nullptr) == 0; }},
        {"SetTimer", [](HWND h) { return SetTimer(h, 1, 10, nullptr) == 0; }, true},
        {"KillTimer", [](HWND h) { return !KillTimer(h, 1); }, true},
        {"SetFocus", [](HWND h) { return SetFocus(h) == nullptr; }, true},
        {"SetActiveWindow", [](HWND h) { return SetActiveWindow(h) == nullptr; }},
        {"SetForegroundWindow", [](HWND h) { return !SetForegroundWindow(h); }},
        {"SetCapture", [](HWND h) { return SetCapture(h) == nullptr && GetCapture() == nullptr; }},
        {"MonitorFromWindow",
         [](HWND h) { return MonitorFromWindow(h, MONITOR_DEFAULTTONULL) == nullptr; }},
        {"GetMessageW",
         [](HWND h) {
             MSG msg;
             // GetMessageW reports an error as -1, which is distinct from the 0 it returns for
             // WM_QUIT.
             return GetMessageW(&msg, h, 0, 0) == -1;
         },
         true},
        {"DispatchMessageW",
         [](HWND h) {
             // A message addressed to the bad handle; dispatching it must return 0.
             MSG msg{h, WM_APP, 0, 0, 0, {}, 0};
             return DispatchMessageW(&msg) == 0;
         },
         true},
        {"CreateWindowExW with it as parent",
         [](HWND h) {
             // Creating a child under a dead parent must return null; the null handle is skipped
             // for this call.
             return CreateWindowExW(0, kClass, L"", WS_CHILD, 0, 0, 10, 10, h, nullptr, Instance(),
                                    nullptr) == nullptr;
         },
         true},
    };
    for (const auto& handle : handles) {
        for (const auto& call : calls) {
            if (!handle.hwnd && call.nullMeansSomethingElse)
                continue;
            SCOPED_TRACE(::testing::Message()
                         << call.name << " with a " << handle.name << " handle");
            // The error is preset to a non-zero value, so a call that fails without setting
            // ERROR_INVALID_WINDOW_HANDLE is caught by the check below.
            SetLastError(0xDEAD);
            EXPECT_TRUE(call.fails(handle.hwnd));
            if (call.setsError) {
                EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
            }
        }
    }
    // After all the calls above, RunUntilIdle must still report success.
    EXPECT_TRUE(RunUntilIdle());
}

TEST_F(WindowTest, DestroyedHandlesAreNeverReused) {
    // seen collects every handle issued; insert returns false when a handle repeats.
    std::set<HWND> seen;
    // keeper stays alive as the parent of every child, so children are created under a live window
    // while other windows come and go.
    auto keeper = Make(WS_POPUP);
    for (int i = 0; i < 50; ++i) {
        // 50 rounds, alternating visible and hidden top-levels, each destroyed together with a
        // child. That gives 100 handles, all of which must be distinct.
        auto top = Make(i % 2 ? WS_POPUP : WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 20, 20});
        auto child = Make(WS_CHILD, keeper->Handle(), {0, 0, 5, 5});
        for (HWND hwnd : {top->Handle(), child->Handle()}) {
            EXPECT_TRUE(seen.insert(hwnd).second) << "handle " << hwnd << " came back";
            DestroyWindow(hwnd);
        }
    }
    // Every handle destroyed in the loop must still be dead after all the later creations.
    for (HWND hwnd : seen)
        EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
