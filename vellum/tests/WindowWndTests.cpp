// Native windows bound to their objects: both window procedures, superclassing, the final
// call, the modal loop with its owner and quit handling, centring; and the notification
// pump's map dispatch.

#include "vellum/Notify.h"
#include "vellum/SkinWindowManager.h"
#include "vellum/WindowWnd.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Vellum;
using platform::testing::RunUntil;

namespace {

// Private message numbers from the WM_APP range, answered only by the handlers the tests install.
constexpr UINT kPing = WM_APP + 5;
constexpr UINT kStartModal = WM_APP + 6;
// Guard timer: if the expected message never arrives, its WM_TIMER after 5000 ms ends the loop
// under test. It does so with a code the expectations reject.
constexpr UINT_PTR kGuardTimer = 77;
constexpr UINT kGuardMs = 5000;

// The module handle SetUpTestSuite stores; the class lookups in these tests pass it to
// GetClassInfoExW.
HINSTANCE Instance() {
    return SkinWindowManager::GetInstance();
}

// Records what reaches the object; `answer` may handle a message (true) or let it go on to
// the default (false).
class RecordingWindow final : public CWindowWnd {
public:
    // Keeps the name pointers, not copies, so the names must outlive the object; the tests pass
    // literals.
    explicit RecordingWindow(const wchar_t* className, const wchar_t* superclass = nullptr,
                             UINT style = 0)
        : className(className), superclass(superclass), style(style) {}
    // Destroys a window that is still alive so no native window outlives its object. After the
    // final call GetHWND is null, and nothing is done.
    ~RecordingWindow() {
        if (GetHWND())
            DestroyWindow(GetHWND());
    }

    WNDPROC Previous() const { return PreviousWindowProc(); }

    // Every message that reaches HandleWindowMessage, in arrival order.
    std::vector<UINT> messages;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> answer;

    // Snapshots taken in OnWindowFinal. Their initial values differ from what the tests expect
    // (null, zero), so a match shows the final call really wrote them.
    int finalCount = 0;
    HWND finalWindow = nullptr;
    HWND handleAtFinal = reinterpret_cast<HWND>(1);
    std::size_t messagesAtFinal = 0;
    LONG_PTR userDataAtFinal = -1;
    HANDLE propertyAtFinal = reinterpret_cast<HANDLE>(1);

protected:
    const wchar_t* ClassName() const override { return className; }
    const wchar_t* SuperclassName() const override { return superclass; }
    UINT ClassStyle() const override { return style; }

    // Records first, then lets answer claim the message with its result; otherwise the base
    // class's default handling runs.
    LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        LRESULT result = 0;
        if (answer && answer(message, wParam, lParam, result))
            return result;
        return CWindowWnd::HandleWindowMessage(message, wParam, lParam);
    }

    // Captures the binding state seen during the final call: the object's handle, user data and
    // the WndX property, plus how many messages had arrived.
    void OnWindowFinal(HWND window) override {
        ++finalCount;
        finalWindow = window;
        handleAtFinal = GetHWND();
        messagesAtFinal = messages.size();
        userDataAtFinal = GetWindowLongPtrW(window, GWLP_USERDATA);
        propertyAtFinal = GetPropW(window, L"WndX");
    }

private:
    const wchar_t* className;
    const wchar_t* superclass;
    UINT style;
};

class WindowWndTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so the instance is set before any class is registered.
    static void SetUpTestSuite() { SkinWindowManager::SetInstance(GetModuleHandleW(nullptr)); }
};

bool Contains(const std::vector<UINT>& messages, UINT message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// ---- Window procedures ----------------------------------------------------------------------

TEST_F(WindowWndTest, ClassProcedureBindsAtNcCreateAndUnbindsBeforeTheFinalCall) {
    RecordingWindow window(L"QuorvanTestPlain");
    HWND hwnd = window.CreateNativeWindow(nullptr, L"plain", WS_POPUP, 0, 10, 10, 120, 80);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(window.GetHWND(), hwnd);
    ASSERT_FALSE(window.messages.empty());
    // WM_NCCREATE is the first recorded message, so the object is bound before the creation
    // messages reach it.
    EXPECT_EQ(window.messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_TRUE(Contains(window.messages, WM_CREATE));
    // The plain class keeps the object pointer in GWLP_USERDATA and sets no WndX property.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&window));
    EXPECT_EQ(GetPropW(hwnd, L"WndX"), nullptr);

    // Claims only kPing and answers wParam + 1, so Send(kPing, 41) returns 42.
    window.answer = [](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != kPing)
            return false;
        result = static_cast<LRESULT>(wParam) + 1;
        return true;
    };
    EXPECT_EQ(window.Send(kPing, 41), 42);
    // Unanswered messages reach the system default through the previous procedure.
    window.answer = nullptr;
    // With no answer, WM_SETTEXT goes to the default handling, which must store the text for
    // GetWindowTextW to read back.
    ASSERT_TRUE(SetWindowTextW(hwnd, L"titled"));
    wchar_t text[16] = {};
    GetWindowTextW(hwnd, text, 16);
    EXPECT_STREQ(text, L"titled");

    DestroyWindow(hwnd);
    // The final call runs once, for this handle, after the handle and user data are cleared.
    // messagesAtFinal equal to the total shows no message reached the object afterwards.
    EXPECT_EQ(window.finalCount, 1);
    EXPECT_EQ(window.finalWindow, hwnd);
    EXPECT_EQ(window.handleAtFinal, nullptr);
    EXPECT_EQ(window.userDataAtFinal, 0);
    EXPECT_EQ(window.messagesAtFinal, window.messages.size());
    EXPECT_TRUE(Contains(window.messages, WM_DESTROY));
    EXPECT_FALSE(Contains(window.messages, WM_NCDESTROY)); // goes to the previous procedure
    EXPECT_EQ(window.GetHWND(), nullptr);
}

// Two objects share one class name, so the second registration meets an existing class and
// creation must still succeed. The registered class keeps CS_DBLCLKS, has no background brush and
// has a cursor.
TEST_F(WindowWndTest, RegistrationKeepsTheClassStyleAndAcceptsAnExistingClass) {
    RecordingWindow first(L"QuorvanTestDblClk", nullptr, CS_DBLCLKS);
    RecordingWindow second(L"QuorvanTestDblClk", nullptr, CS_DBLCLKS);
    ASSERT_NE(first.CreateNativeWindow(nullptr, L"", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
    ASSERT_NE(second.CreateNativeWindow(nullptr, L"", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetClassInfoExW(Instance(), L"QuorvanTestDblClk", &info));
    EXPECT_EQ(info.style, CS_DBLCLKS);
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_NE(info.hCursor, nullptr);
}

// Counts WM_NCDESTROY in the wrapped class's procedure; reset just before the window is destroyed.
int baseNcDestroyCount = 0;

// Answers kPing with 4242 so a test can tell this procedure handled a message.
LRESULT BaseClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing)
        return 4242;
    if (message == WM_NCDESTROY)
        ++baseNcDestroyCount;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(WindowWndTest, SuperclassKeepsTheExistingProcedureAndBindsThroughTheProperty) {
    WNDCLASSEXW base{};
    base.cbSize = sizeof(base);
    base.lpfnWndProc = BaseClassProc;
    base.hInstance = Instance();
    base.lpszClassName = L"QuorvanTestBaseClass";
    ASSERT_NE(RegisterClassExW(&base), 0);

    RecordingWindow window(L"QuorvanTestSuper", L"QuorvanTestBaseClass");
    HWND hwnd = window.CreateNativeWindow(nullptr, L"super", WS_POPUP, 0, 0, 0, 60, 40);
    ASSERT_NE(hwnd, nullptr);
    // The superclass remembers the wrapped class's procedure as the previous one. It binds the
    // object through the WndX property instead of user data.
    EXPECT_EQ(window.Previous(), &BaseClassProc);
    EXPECT_EQ(GetPropW(hwnd, L"WndX"), static_cast<HANDLE>(&window));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0); // left to the wrapped class
    EXPECT_EQ(window.messages.front(), static_cast<UINT>(WM_NCCREATE));
    // The object's default handling is the wrapped class's procedure.
    EXPECT_EQ(window.Send(kPing), 4242);

    WNDCLASSEXW registered{};
    registered.cbSize = sizeof(registered);
    ASSERT_TRUE(GetClassInfoExW(Instance(), L"QuorvanTestSuper", &registered));
    // The new class is registered with a procedure of its own, not the wrapped one.
    EXPECT_NE(registered.lpfnWndProc, &BaseClassProc);

    baseNcDestroyCount = 0;
    DestroyWindow(hwnd);
    // WM_NCDESTROY still reaches the wrapped procedure once, and the property is gone by the time
    // the final call runs.
    EXPECT_EQ(baseNcDestroyCount, 1);
    EXPECT_EQ(window.finalCount, 1);
    EXPECT_EQ(window.handleAtFinal, nullptr);
    EXPECT_EQ(window.propertyAtFinal, nullptr);
    EXPECT_EQ(window.GetHWND(), nullptr);
}

TEST_F(WindowWndTest, MissingSuperclassFailsCreation) {
    // Naming a class that does not exist makes creation return null, and the new class is not
    // registered either.
    RecordingWindow window(L"QuorvanTestOrphan", L"QuorvanNoSuchClass");
    EXPECT_EQ(window.CreateNativeWindow(nullptr, L"", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(window.GetHWND(), nullptr);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExW(Instance(), L"QuorvanTestOrphan", &info));
}

// ---- Modal loop ---------------------------------------------------------------------------

// An owner and an owned pop-up, created for each test.
class ModalTest : public WindowWndTest {
protected:
    // Creates, for every test, a visible owner and a hidden pop-up owned by it. The GW_OWNER check
    // confirms the ownership that RunModal and CenterOnOwner rely on.
    void SetUp() override {
        ASSERT_NE(
            owner.CreateNativeWindow(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 50, 50, 300, 200),
            nullptr);
        ASSERT_NE(dialog.CreateNativeWindow(owner, L"dialog", WS_POPUP, 0, 80, 80, 120, 80),
                  nullptr);
        ASSERT_EQ(GetWindow(dialog, GW_OWNER), owner.GetHWND());
    }

    // Members are destroyed in reverse order, so the dialog goes before its owner.
    RecordingWindow owner{L"QuorvanTestOwner"};
    RecordingWindow dialog{L"QuorvanTestDialog"};
};

TEST_F(ModalTest, ReturnsTheCloseCodeWithTheOwnerDisabledMeanwhile) {
    int ownerEnabledWhilePinged = -1;
    int ownerEnabledAtClose = -1;
    // The posted kPing arrives inside the modal loop, records that the owner is disabled and
    // closes with code 2. WM_CLOSE then finds the owner enabled again.
    dialog.answer = [&](UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == kPing) {
            ownerEnabledWhilePinged = IsWindowEnabled(owner) ? 1 : 0;
            dialog.CloseWithCode(2);
            return true;
        }
        if (message == WM_CLOSE)
            ownerEnabledAtClose = IsWindowEnabled(owner) ? 1 : 0;
        if (message == WM_TIMER)
            dialog.CloseWithCode(99); // a stuck loop ends instead of hanging
        return false;
    };
    // The timer belongs to the dialog and goes away with it.
    SetTimer(dialog, kGuardTimer, kGuardMs, nullptr);
    dialog.Post(kPing);

    // RunModal returns the close code, and the dialog has been destroyed by then with one final
    // call.
    EXPECT_EQ(dialog.RunModal(), 2u);
    EXPECT_EQ(ownerEnabledWhilePinged, 0);
    EXPECT_EQ(ownerEnabledAtClose, 1); // enabled before the close is processed
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_EQ(dialog.GetHWND(), nullptr);
    EXPECT_EQ(dialog.finalCount, 1);
}

TEST_F(ModalTest, QuitInsideTheModalLoopEndsBothLoopsWithItsCode) {
    UINT modalResult = 12345;
    bool modalReturned = false;
    // The outer RunMessageLoop dispatches kStartModal first, since it was posted first, and the
    // owner's handler runs RunModal nested inside it. The modal loop then dispatches kPing, whose
    // quit ends it.
    owner.answer = [&](UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == kStartModal) {
            modalResult = dialog.RunModal();
            modalReturned = true;
            return true;
        }
        // Guard: quit code 99 ends the outer loop if it would otherwise hang.
        if (message == WM_TIMER)
            PostQuitMessage(99);
        return false;
    };
    dialog.answer = [](UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == kPing)
            PostQuitMessage(7);
        return false;
    };
    SetTimer(owner, kGuardTimer, kGuardMs, nullptr);
    owner.Post(kStartModal);
    dialog.Post(kPing);

    // RunModal returns 0 on the quit, and the outer loop still ends with 7. modalResult starts at
    // 12345, so a 0 shows it was assigned.
    EXPECT_EQ(RunMessageLoop(), 7);
    // The owner lives on after the loop, so its guard timer is stopped here.
    KillTimer(owner, kGuardTimer);
    EXPECT_TRUE(modalReturned);
    EXPECT_EQ(modalResult, 0u);
    EXPECT_TRUE(IsWindow(dialog.GetHWND())); // a quit does not close the dialog
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// ---- Centring -----------------------------------------------------------------------------

struct CentreCase {
    // reference is the rectangle to centre on, workArea the bounds to stay in, and expected the
    // resulting top-left corner.
    const char* name;
    RECT reference;
    RECT workArea;
    int width;
    int height;
    POINT expected;
};

// CenteredPosition is a plain function, so these cases need no window. Past the right and bottom,
// the centre 1000,800 minus half of 200x100 gives 900,750. Its far edges 1100 and 850 pass 1000
// and 800, so it moves back to 800,700. With the work area at 100,50, the centred -50,-50 is
// pulled to 100,50.
TEST(CenteredPositionTest, CentresOnTheReferenceAndClampsIntoTheWorkArea) {
    const RECT screen{0, 0, 1000, 800};
    const CentreCase cases[] = {
        {"on the owner", {100, 100, 500, 400}, screen, 200, 100, {200, 200}},
        {"in the work area", screen, screen, 400, 200, {300, 300}},
        {"past the left and top", {-300, -200, 100, 100}, screen, 200, 100, {0, 0}},
        {"past the right and bottom", {900, 700, 1100, 900}, screen, 200, 100, {800, 700}},
        {"larger than the work area", screen, screen, 1200, 1000, {0, 0}},
        {"work area away from the origin",
         {0, 0, 200, 200},
         {100, 50, 1100, 850},
         300,
         300,
         {100, 50}},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(c.name);
        POINT got = CenteredPosition(c.reference, c.workArea, c.width, c.height);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

RECT WindowRectOf(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

// Work area of the monitor nearest the window, where the unowned case below is expected to centre.
RECT WorkAreaOf(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

TEST_F(ModalTest, CenterOnOwnerUsesTheOwnerOrElseTheWorkArea) {
    dialog.CenterOnOwner();
    const RECT ownerRect = WindowRectOf(owner);
    // Centred on the 300x200 owner, the 120x80 dialog sits 90 and 60 in from the owner's top-left
    // corner.
    const POINT onOwner{ownerRect.left + (300 - 120) / 2, ownerRect.top + (200 - 80) / 2};
    EXPECT_TRUE(RunUntil([&] {
        RECT rect = WindowRectOf(dialog);
        return rect.left == onOwner.x && rect.top == onOwner.y;
    }));
    RECT rect = WindowRectOf(dialog);
    EXPECT_EQ(rect.right - rect.left, 120); // the size is kept
    EXPECT_EQ(rect.bottom - rect.top, 80);

    RecordingWindow lone(L"QuorvanTestLone");
    ASSERT_NE(lone.CreateNativeWindow(nullptr, L"", WS_POPUP, 0, 0, 0, 100, 60), nullptr);
    lone.CenterOnOwner();
    const RECT work = WorkAreaOf(lone);
    // With no owner, the 100x60 window's top-left is the work area's centre minus 50 and 30.
    const POINT inWork{(work.left + work.right) / 2 - 50, (work.top + work.bottom) / 2 - 30};
    EXPECT_TRUE(RunUntil([&] {
        RECT r = WindowRectOf(lone);
        return r.left == inWork.x && r.top == inWork.y;
    }));
}

// ---- Notification maps ----------------------------------------------------------------------

// The sender's name is a stand-in here: controls bring their own names later.
class BasePump : public CNotifyPump {
public:
    // Name that NotifySenderName reports, so each dispatch case matches entries against it.
    std::wstring senderName;
    // Labels of the handlers that ran, in order.
    std::vector<std::wstring> calls;
    WPARAM gotWParam = 0;
    LPARAM gotLParam = 0;
    // Address of the message a Message-style handler received.
    const NotifyMessage* gotMessage = nullptr;

    // Returns this class's static map; the GetNotifyMap override hands it to dispatch.
    static const NotifyMap* ClassMap();

    void AnyClick(NotifyMessage& msg) { Record(L"base:any-click", msg); }
    void OkClick(NotifyMessage& msg) { Record(L"base:ok-click", msg); }
    void CancelClick(NotifyMessage& msg) { Record(L"base:cancel-click", msg); }
    // The timer handlers take wParam and lParam rather than the message; LastAnyTimer keeps them
    // for checks.
    void FirstAnyTimer(WPARAM, LPARAM) { calls.push_back(L"base:first-timer"); }
    void LastAnyTimer(WPARAM wParam, LPARAM lParam) {
        calls.push_back(L"base:last-timer");
        gotWParam = wParam;
        gotLParam = lParam;
    }
    void OkLink(NotifyMessage& msg) { Record(L"base:ok-link", msg); }

protected:
    const NotifyMap* GetNotifyMap() const override { return ClassMap(); }
    CSkinString NotifySenderName(const NotifyMessage&) const override {
        return CSkinString(senderName.c_str());
    }

    void Record(const wchar_t* call, NotifyMessage& msg) {
        calls.push_back(call);
        gotMessage = &msg;
    }
};

class DerivedPump final : public BasePump {
public:
    static const NotifyMap* ClassMap();

    void OkClick(NotifyMessage& msg) { Record(L"derived:ok-click", msg); }
    void AnySelect(NotifyMessage& msg) { Record(L"derived:any-select", msg); }
    void AnyLink(NotifyMessage& msg) { Record(L"derived:any-link", msg); }

protected:
    const NotifyMap* GetNotifyMap() const override { return ClassMap(); }
};

const NotifyMap* BasePump::ClassMap() {
    // Order matters here. A catch-all click entry precedes the named ones, yet "cancel" still
    // reaches its named entry, and of the two timer entries the later one handles "clock". End()
    // closes the table.
    static const NotifyMapEntry entries[] = {
        NotifyMapEntry::Message(L"click", nullptr, &BasePump::AnyClick),
        NotifyMapEntry::Message(L"click", L"ok", &BasePump::OkClick),
        NotifyMapEntry::Parameters(L"timer", L"", &BasePump::FirstAnyTimer),
        NotifyMapEntry::Parameters(L"timer", nullptr, &BasePump::LastAnyTimer),
        NotifyMapEntry::Message(L"click", L"cancel", &BasePump::CancelClick),
        NotifyMapEntry::Message(L"link", L"ok", &BasePump::OkLink),
        NotifyMapEntry::End(),
    };
    // No base map, so the search stops after this table.
    static const NotifyMap map{nullptr, entries};
    return &map;
}

const NotifyMap* DerivedPump::ClassMap() {
    static const NotifyMapEntry entries[] = {
        NotifyMapEntry::Message(L"click", L"ok", &DerivedPump::OkClick),
        NotifyMapEntry::Message(L"selectchanged", nullptr, &DerivedPump::AnySelect),
        NotifyMapEntry::Message(L"link", nullptr, &DerivedPump::AnyLink),
        NotifyMapEntry::End(),
    };
    // Links BasePump's map as the base, searched after this one. "link" from "ok" therefore goes
    // to the derived catch-all, not to the base's named OkLink.
    static const NotifyMap map{&BasePump::ClassMap, entries};
    return &map;
}

// One dispatch: the message type, the name NotifySenderName will report and the label expected, if
// any.
struct DispatchCase {
    const char* name;
    const wchar_t* type;
    const wchar_t* sender;
    const wchar_t* expectedCall; // null: unhandled
};

TEST(NotifyPumpTest, DispatchRules) {
    const DispatchCase cases[] = {
        {"derived map before base", L"click", L"ok", L"derived:ok-click"},
        {"named entry beats an earlier fallback", L"click", L"cancel", L"base:cancel-click"},
        {"fallback for any other sender", L"click", L"help", L"base:any-click"},
        {"names compare with case", L"click", L"OK", L"base:any-click"},
        {"fallback in a derived map beats a named base entry", L"link", L"ok", L"derived:any-link"},
        {"last fallback of a table", L"timer", L"clock", L"base:last-timer"},
        {"fallback with an anonymous sender", L"selectchanged", L"", L"derived:any-select"},
        {"types compare with case", L"Click", L"ok", nullptr},
        {"no entry for the type", L"itemclick", L"ok", nullptr},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pump per case, so calls holds only this dispatch.
        DerivedPump pump;
        pump.senderName = c.sender;
        NotifyMessage msg;
        msg.type = c.type;
        // DispatchNotify must report true exactly when a handler ran.
        EXPECT_EQ(pump.DispatchNotify(msg), c.expectedCall != nullptr);
        if (c.expectedCall) {
            ASSERT_EQ(pump.calls.size(), 1u);
            EXPECT_EQ(pump.calls.front(), c.expectedCall);
        } else {
            EXPECT_TRUE(pump.calls.empty());
        }
    }
}

TEST(NotifyPumpTest, HandlerKindsReceiveTheirArguments) {
    DerivedPump pump;
    pump.senderName = L"clock";
    NotifyMessage timer;
    // kTimer is expected to reach a timer entry. With sender "clock" that is LastAnyTimer, which
    // stores 17 and -3.
    timer.type = NotifyType::kTimer;
    timer.wParam = 17;
    timer.lParam = -3;
    ASSERT_TRUE(pump.DispatchNotify(timer));
    EXPECT_EQ(pump.gotWParam, 17u);
    EXPECT_EQ(pump.gotLParam, -3);

    pump.senderName = L"ok";
    NotifyMessage click;
    click.type = NotifyType::kClick;
    ASSERT_TRUE(pump.DispatchNotify(click));
    // A Message-style handler gets the caller's own object by reference, not a copy.
    EXPECT_EQ(pump.gotMessage, &click);

    // A map-less window handles nothing.
    struct Bare final : CNotifyPump {
    } bare;
    EXPECT_FALSE(bare.DispatchNotify(click));
}

} // namespace
