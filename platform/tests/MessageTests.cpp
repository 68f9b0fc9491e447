// Messages: the order in which sent, posted and translated messages arrive, the creation and
// destruction sequences, nested loops and WM_QUIT, posting from many threads, sending across
// threads, timers, and messages whose window is gone before they are dispatched.

#include "LoopWatchdog.h"
#include "TestWindow.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quorvan::test;
using platform::testing::RunUntil;
using platform::testing::RunUntilIdle;

namespace {

constexpr wchar_t kClass[] = L"QuorvanMessageTest";
// Safety limit for anything a test waits on; a healthy run needs a small fraction of it.
constexpr int kSafetyMs = 10000;

// Private message numbers above WM_APP. Only the handlers in this file react to them, so they only
// need to be distinct.
constexpr UINT kFirst = WM_APP + 1;
constexpr UINT kSecond = WM_APP + 2;
constexpr UINT kSent = WM_APP + 3;
constexpr UINT kEnterModal = WM_APP + 5;
constexpr UINT kLoad = WM_APP + 6;
constexpr UINT kGone = WM_APP + 7;
constexpr UINT kDone = WM_APP + 8;
constexpr UINT kFromWorker = WM_APP + 9;

using Labels = std::map<HWND, std::string>;

// "label MESSAGE" per entry, so a wrong order reads as such in the failure output.
std::vector<std::string> Trace(const std::vector<Received>& log, const Labels& labels) {
    std::vector<std::string> out;
    for (const auto& r : log) {
        auto it = labels.find(r.hwnd);
        std::string name = MessageName(r.message);
        // MessageName yields "WM_?" for numbers it does not know. Private messages are shown as an
        // offset instead, so kDone reads "WM_APP+8".
        if (name == "WM_?")
            name = "WM_APP+" + std::to_string(static_cast<int>(r.message - WM_APP));
        // A window missing from `labels` shows as "?", which makes a message to an unexpected
        // window stand out in the trace.
        out.push_back((it == labels.end() ? std::string("?") : it->second) + " " + name);
    }
    return out;
}

// Message numbers alone, in logged order, ready to be compared with an expected list.
std::vector<UINT> Kinds(const std::vector<Received>& log) {
    std::vector<UINT> out;
    for (const auto& r : log)
        out.push_back(r.message);
    return out;
}

// The program's own loop: GetMessageW, TranslateMessage, DispatchMessageW until WM_QUIT (whose
// exit code is returned), until `done` holds, or until the safety limit has passed.
std::optional<int> RunLoop(const std::function<bool()>& done, const LoopWatchdog& guard) {
    MSG msg{};
    // The condition is only checked between messages. So done() must be made true by a message
    // dispatched here, or the loop must be woken some other way, as the watchdog's WM_NULL does,
    // before it can end.
    while (!done() && !guard.Expired()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 only for WM_QUIT. Its wParam carries the PostQuitMessage code, and
        // the int cast brings a code of -1 back as -1.
        if (got == 0)
            return static_cast<int>(msg.wParam);
        // -1 is an error. It ends the loop like done() does, returning no code.
        if (got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // No value means done() held, the limit passed or GetMessageW failed. Only a quit request
    // yields a code.
    return std::nullopt;
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override { TestWindow::RegisterClassOnce(kClass, 0); }

    void TearDown() override {
        // Nothing a test leaves queued may reach the next one, not even a quit request.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static std::unique_ptr<TestWindow> Make(DWORD style = WS_POPUP, HWND parent = nullptr,
                                            TestWindow::Handler handler = nullptr,
                                            RECT rect = {100, 100, 420, 340}) {
        auto window =
            std::make_unique<TestWindow>(kClass, style, rect, parent, 0, std::move(handler));
        EXPECT_NE(window->Handle(), nullptr);
        return window;
    }
};

// ---- sent before posted -----------------------------------------------------------------------

TEST_F(MessageTest, SentMessageRunsBeforeMessagesAlreadyPosted) {
    // On the window's own thread: a send made while handling the first posted message is
    // handled at once, before the second one that was posted earlier.
    auto w = Make(WS_POPUP, nullptr, [](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT& result) {
        if (m == kFirst) {
            // kFirst is logged as it arrives, and kSent from inside its handling. So kFirst,
            // kSent, kSecond holds only if a same-thread send calls the procedure at once instead
            // of queueing behind kSecond.
            EXPECT_EQ(SendMessageW(hwnd, kSent, 0, 0), 42);
        }
        if (m != kSent)
            return false;
        result = 42;
        return true;
    });
    PostMessageW(w->Handle(), kFirst, 0, 0);
    PostMessageW(w->Handle(), kSecond, 0, 0);
    // RunUntil keeps dispatching until kSecond, the last message posted, has been handled.
    ASSERT_TRUE(RunUntil([&] { return w->Count(kSecond) == 1; }, kSafetyMs));
    EXPECT_EQ(w->MessagesOf({kFirst, kSecond, kSent}), (std::vector<UINT>{kFirst, kSent, kSecond}));
}

TEST_F(MessageTest, SendFromAnotherThreadIsServedBeforePostedMessagesAreRetrieved) {
    auto w = Make(WS_POPUP, nullptr, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& result) {
        if (m != kSent)
            return false;
        result = 42;
        return true;
    });
    PostMessageW(w->Handle(), kFirst, 0, 0);
    PostMessageW(w->Handle(), kSecond, 0, 0);

    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    HWND target = w->Handle();
    // The worker stays blocked in SendMessageW until this thread serves the send.
    std::thread worker([&] {
        answer = SendMessageW(target, kSent, 0, 0);
        done = true;
    });
    // Looking at the queue serves the send as soon as it has arrived, although two posted
    // messages wait in front of it the whole time.
    MSG msg{};
    // PeekMessageW with PM_NOREMOVE serves incoming sends but leaves posted messages queued. Each
    // pass either serves kSent or finds kFirst still at the front, until kSent shows in the log.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    while (w->Count(kSent) == 0 && std::chrono::steady_clock::now() < deadline) {
        // With two messages posted and none removed, an empty queue means they were lost.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ADD_FAILURE() << "the posted messages went missing";
            break;
        }
        EXPECT_EQ(msg.message, kFirst);
    }
    // At this point only the send has been handled. Both posted messages are still waiting.
    EXPECT_EQ(w->MessagesOf({kFirst, kSecond, kSent}), (std::vector<UINT>{kSent}));

    // Waiting for both `done` and kSecond ensures the worker's send has returned and the posted
    // pair has been dispatched before joining.
    EXPECT_TRUE(RunUntil([&] { return done && w->Count(kSecond) == 1; }, kSafetyMs));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(w->MessagesOf({kFirst, kSecond, kSent}), (std::vector<UINT>{kSent, kFirst, kSecond}));
}

// ---- creation and destruction -------------------------------------------------------------

TEST_F(MessageTest, CreationSendsItsMessagesInOrder) {
    struct Case {
        const char* name;
        DWORD style;
        bool child;
        RECT rect;
        std::vector<UINT> expected; // the first messages the new window receives
    };
    // Messages every new window gets first, in this order. Top-level windows get WM_GETMINMAXINFO
    // before them, and visible windows get WM_SHOWWINDOW after them.
    const std::vector<UINT> created = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
    // Concatenates two lists. Nesting it, as in with(with(a, b), c), joins three.
    auto with = [](std::vector<UINT> head, std::vector<UINT> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"hidden pop-up", WS_POPUP, false, {100, 110, 400, 310}, with({WM_GETMINMAXINFO}, created)},
        {"overlapped",
         WS_OVERLAPPEDWINDOW,
         false,
         {30, 40, 530, 440},
         with({WM_GETMINMAXINFO}, created)},
        {"visible pop-up",
         WS_POPUP | WS_VISIBLE,
         false,
         {200, 210, 260, 290},
         with(with({WM_GETMINMAXINFO}, created), {WM_SHOWWINDOW})},
        {"hidden child", WS_CHILD, true, {10, 20, 110, 80}, created},
        {"visible child",
         WS_CHILD | WS_VISIBLE,
         true,
         {0, 5, 50, 45},
         with(created, {WM_SHOWWINDOW})},
    };
    // One shown parent, reused by both child cases.
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the procedure sees of the creation parameters while the window is being made.
        CREATESTRUCTW seen{};
        LONG_PTR userDataInCreate = 0;
        auto w = Make(
            c.style, c.child ? parent->Handle() : nullptr,
            [&](HWND hwnd, UINT m, WPARAM, LPARAM lParam, LRESULT&) {
                if (m == WM_NCCREATE) {
                    // Copied, so the creation parameters can be checked after CreateWindowEx has
                    // returned.
                    seen = *reinterpret_cast<CREATESTRUCTW*>(lParam);
                    // Binding an object at WM_NCCREATE must hold from then on.
                    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234);
                }
                if (m == WM_CREATE)
                    userDataInCreate = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
                return false;
            },
            c.rect);
        ASSERT_NE(w->Handle(), nullptr);
        auto kinds = Kinds(w->Log());
        // Only the first entries are compared, as many as the case expects (seven for the visible
        // pop-up). Whatever follows, such as activation, differs from case to case. A shorter log
        // still fails the comparison.
        kinds.resize(std::min(kinds.size(), c.expected.size()));
        EXPECT_EQ(kinds, c.expected);

        // For the hidden pop-up, {100, 110, 400, 310} gives width 300 and height 200. So WM_SIZE
        // must carry MAKELPARAM(300, 200) and WM_MOVE must carry MAKELPARAM(100, 110).
        int width = c.rect.right - c.rect.left;
        int height = c.rect.bottom - c.rect.top;
        EXPECT_EQ(seen.x, c.rect.left);
        EXPECT_EQ(seen.y, c.rect.top);
        EXPECT_EQ(seen.cx, width);
        EXPECT_EQ(seen.cy, height);
        // CREATESTRUCTW::style is a LONG, and flags such as WS_POPUP set its top bit, so it is
        // compared as a DWORD.
        EXPECT_EQ(static_cast<DWORD>(seen.style), c.style);
        EXPECT_EQ(seen.hwndParent, c.child ? parent->Handle() : nullptr);
        EXPECT_EQ(userDataInCreate, 1234);
        auto size = w->Only({WM_SIZE});
        auto move = w->Only({WM_MOVE});
        ASSERT_FALSE(size.empty());
        ASSERT_FALSE(move.empty());
        EXPECT_EQ(size.front().wParam, SIZE_RESTORED);
        EXPECT_EQ(size.front().lParam, MAKELPARAM(width, height));
        EXPECT_EQ(move.front().lParam, MAKELPARAM(c.rect.left, c.rect.top));
    }
}

// The creation parameter is how an object finds its window; it reaches both creation messages.
LPVOID paramInNcCreate = nullptr;
// Globals, because a plain window procedure has no captures. They are read once CreateWindowExW
// has returned.
LPVOID paramInCreate = nullptr;
LRESULT CALLBACK ParamProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == WM_NCCREATE)
        paramInNcCreate = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    if (m == WM_CREATE)
        paramInCreate = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    return DefWindowProcW(hwnd, m, wParam, lParam);
}

TEST_F(MessageTest, CreationParameterReachesNcCreateAndCreate) {
    // A class of its own, so the procedure is ParamProc rather than TestWindow's. It is
    // unregistered at the end, so the registration can succeed again if the test reruns in the
    // same process.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParamProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvanParamTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    int object = 0;
    // &object is the creation parameter, and both messages must hand back this exact address.
    HWND hwnd = CreateWindowExW(0, L"QuorvanParamTest", L"", WS_POPUP, 0, 0, 50, 50, nullptr,
                                nullptr, GetModuleHandleW(nullptr), &object);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(paramInNcCreate, &object);
    EXPECT_EQ(paramInCreate, &object);
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassW(L"QuorvanParamTest", GetModuleHandleW(nullptr)));
}

TEST_F(MessageTest, DestructionGoesParentFirstAndFinishesChildrenFirst) {
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    auto child = Make(WS_CHILD | WS_VISIBLE, parent->Handle(), nullptr, {10, 10, 200, 200});
    auto sibling = Make(WS_CHILD | WS_VISIBLE, parent->Handle(), nullptr, {210, 10, 300, 200});
    auto grandchild = Make(WS_CHILD | WS_VISIBLE, child->Handle(), nullptr, {5, 5, 50, 50});
    // WS_POPUP with a parent handle makes an owned window rather than a child. The expected trace
    // shows it is destroyed before its owner starts.
    auto owned = Make(WS_POPUP | WS_VISIBLE, parent->Handle(), nullptr, {150, 150, 250, 250});
    Labels labels = {{parent->Handle(), "parent"},
                     {child->Handle(), "child"},
                     {sibling->Handle(), "sibling"},
                     {grandchild->Handle(), "grandchild"},
                     {owned->Handle(), "owned"}};
    // While the parent handles WM_DESTROY its children are still there to be cleaned up.
    bool childAliveInParentDestroy = false;
    parent->SetHandler([&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_DESTROY)
            childAliveInParentDestroy = IsWindow(child->Handle()) && IsWindow(sibling->Handle());
        return false;
    });
    const std::initializer_list<const TestWindow*> all = {parent.get(), child.get(), sibling.get(),
                                                          grandchild.get(), owned.get()};

    ASSERT_TRUE(DestroyWindow(parent->Handle()));

    auto log = MergedLog(all, {WM_DESTROY, WM_NCDESTROY});
    auto trace = Trace(log, labels);
    // The owned pop-up is gone before its owner starts; then the parent, its line of
    // descendants in order, and the parent's WM_NCDESTROY last of all.
    std::vector<std::string> lineage;
    // The sibling's position relative to the child's line is not fixed, so it is taken out here
    // and placed by the three comparisons below.
    for (const auto& entry : trace)
        if (entry.rfind("sibling", 0) != 0)
            lineage.push_back(entry);
    EXPECT_EQ(lineage, (std::vector<std::string>{"owned WM_DESTROY", "owned WM_NCDESTROY",
                                                 "parent WM_DESTROY", "child WM_DESTROY",
                                                 "grandchild WM_DESTROY", "grandchild WM_NCDESTROY",
                                                 "child WM_NCDESTROY", "parent WM_NCDESTROY"}))
        << ::testing::PrintToString(trace);
    // The sibling gets both messages once, inside the parent's pair.
    auto at = [&](const std::string& entry) {
        return std::find(trace.begin(), trace.end(), entry) - trace.begin();
    };
    EXPECT_LT(at("parent WM_DESTROY"), at("sibling WM_DESTROY"));
    EXPECT_LT(at("sibling WM_DESTROY"), at("sibling WM_NCDESTROY"));
    EXPECT_LT(at("sibling WM_NCDESTROY"), at("parent WM_NCDESTROY"));
    // Five windows with two messages each make 10 entries, so no window received either message
    // twice.
    EXPECT_EQ(trace.size(), 10u) << ::testing::PrintToString(trace);
    EXPECT_TRUE(childAliveInParentDestroy);
    // Every window is gone, including the owned one and the grandchild, which were never destroyed
    // directly.
    for (const auto& [hwnd, label] : labels)
        EXPECT_FALSE(IsWindow(hwnd)) << label;
}

TEST_F(MessageTest, WindowDataStaysReadableUntilWmNcDestroy) {
    // An object bound to its window through the user data or a property unbinds itself at
    // WM_NCDESTROY, so both must still answer then, for the window and for its children.
    struct Unbound {
        LONG_PTR userData = 0;
        HANDLE property = nullptr;
        HWND parent = nullptr;
    };
    std::map<HWND, Unbound> unbound;
    auto unbind = [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_NCDESTROY)
            unbound[hwnd] = {SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0), RemovePropW(hwnd, L"WndX"),
                             GetParent(hwnd)};
        return false;
    };
    int object = 0;
    auto top = Make(WS_POPUP | WS_VISIBLE, nullptr, unbind);
    auto child = Make(WS_CHILD | WS_VISIBLE, top->Handle(), unbind, {0, 0, 20, 20});
    for (HWND hwnd : {top->Handle(), child->Handle()}) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
        SetPropW(hwnd, L"WndX", &object);
    }
    HWND topHandle = top->Handle();
    HWND childHandle = child->Handle();
    DestroyWindow(topHandle);
    // Both windows got WM_NCDESTROY, the child through its parent's destruction.
    ASSERT_EQ(unbound.size(), 2u);
    for (HWND hwnd : {topHandle, childHandle}) {
        EXPECT_EQ(unbound[hwnd].userData, reinterpret_cast<LONG_PTR>(&object));
        EXPECT_EQ(unbound[hwnd].property, &object);
    }
    EXPECT_EQ(unbound[childHandle].parent, topHandle);
    // Once destroyed, the handle no longer answers: GetPropW gives null and leaves
    // ERROR_INVALID_WINDOW_HANDLE as the last error.
    EXPECT_EQ(GetPropW(topHandle, L"WndX"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageTest, DestroyingAChildLeavesItsParentAlone) {
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    auto child = Make(WS_CHILD | WS_VISIBLE, parent->Handle(), nullptr, {10, 10, 60, 60});
    // Clearing the log leaves only what destroying the child sends to the parent, which must be
    // neither WM_DESTROY nor WM_NCDESTROY.
    parent->ClearLog();
    ASSERT_TRUE(DestroyWindow(child->Handle()));
    EXPECT_EQ(child->MessagesOf({WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(parent->MessagesOf({WM_DESTROY, WM_NCDESTROY}), std::vector<UINT>{});
    EXPECT_TRUE(IsWindow(parent->Handle()));
    // The destroyed child is no longer in the parent's list of children.
    EXPECT_EQ(GetWindow(parent->Handle(), GW_CHILD), nullptr);
}

TEST_F(MessageTest, RefusedCreationGivesNoWindow) {
    enum class Refusal { NcCreateFalse, CreateMinusOne, DestroyedInCreate };
    struct Case {
        const char* name;
        Refusal refusal;
        bool child;
    };
    const Case cases[] = {
        {"WM_NCCREATE returns FALSE", Refusal::NcCreateFalse, false},
        {"WM_CREATE returns -1", Refusal::CreateMinusOne, false},
        {"destroyed in WM_CREATE", Refusal::DestroyedInCreate, false},
        {"child: WM_NCCREATE returns FALSE", Refusal::NcCreateFalse, true},
        {"child: WM_CREATE returns -1", Refusal::CreateMinusOne, true},
    };
    auto parent = Make(WS_POPUP | WS_VISIBLE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not built through Make, whose EXPECT_NE on the handle would fail for every case here,
        // since every case is meant to refuse.
        auto w = std::make_unique<TestWindow>(
            kClass, c.child ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 80},
            c.child ? parent->Handle() : nullptr, 0,
            [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT& result) {
                if (m == WM_NCCREATE && c.refusal == Refusal::NcCreateFalse) {
                    result = FALSE;
                    return true;
                }
                if (m == WM_CREATE && c.refusal == Refusal::CreateMinusOne) {
                    result = -1;
                    return true;
                }
                if (m == WM_CREATE && c.refusal == Refusal::DestroyedInCreate)
                    DestroyWindow(hwnd);
                return false;
            });
        // A refused creation leaves the TestWindow with a null handle.
        EXPECT_EQ(w->Handle(), nullptr);
        ASSERT_FALSE(w->Log().empty());
        // Handle() is null, so the handle the procedure was called with is taken from the first
        // logged message.
        HWND made = w->Log().front().hwnd;
        EXPECT_FALSE(IsWindow(made));
        // The procedure is told the window is gone exactly once, as its last message, so an
        // object bound at WM_NCCREATE is always released.
        EXPECT_EQ(w->Count(WM_NCDESTROY), 1u);
        EXPECT_EQ(w->Log().back().message, static_cast<UINT>(WM_NCDESTROY));
        // The style includes WS_VISIBLE, yet the window is never shown, because creation never
        // completed.
        EXPECT_EQ(w->Count(WM_SHOWWINDOW), 0u);
        if (c.refusal == Refusal::NcCreateFalse) {
            // Refusing at WM_NCCREATE stops creation before WM_CREATE is sent. The other cases do
            // reach WM_CREATE.
            EXPECT_EQ(w->Count(WM_CREATE), 0u);
        }
        // A refused child case leaves no child behind in the parent's list.
        EXPECT_EQ(GetWindow(parent->Handle(), GW_CHILD), nullptr);
        EXPECT_TRUE(IsWindow(parent->Handle()));
    }
}

// ---- nested loops and WM_QUIT -------------------------------------------------------------

TEST_F(MessageTest, NestedLoopKeepsTimersPostedAndSentMessagesFlowing) {
    struct Seen {
        int ticks = 0;
        bool posted = false;
        bool fromWorker = false;
        bool sent = false;
        // All has arrived once there are at least three ticks plus each of the three one-off
        // messages.
        bool all() const { return ticks >= 3 && posted && fromWorker && sent; }
    } seen;
    bool nestedEnded = false;
    bool endedBySafety = false;
    std::thread worker;
    auto other = Make();
    HWND otherHandle = other->Handle();
    other->SetHandler([&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        seen.ticks += m == WM_TIMER ? 1 : 0;
        seen.posted |= m == kFirst;
        seen.fromWorker |= m == kFromWorker;
        seen.sent |= m == kSent;
        return false;
    });
    auto modal = Make(WS_POPUP, nullptr, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != kEnterModal)
            return false;
        // A modal loop inside a handler, as a dialog runs one.
        SetTimer(otherHandle, 7, 10, nullptr);
        PostMessageW(otherHandle, kFirst, 0, 0);
        worker = std::thread([otherHandle] {
            PostMessageW(otherHandle, kFromWorker, 0, 0);
            SendMessageW(otherHandle, kSent, 0, 0);
        });
        // With no target, the watchdog wakes this thread's queue, so the blocked GetMessageW
        // returns and the loop can see Expired().
        LoopWatchdog guard(kSafetyMs);
        // RunLoop dispatches to `other`, which updates `seen`. The loop ends at the first check
        // after the last needed message is handled.
        RunLoop([&] { return seen.all(); }, guard);
        endedBySafety = guard.Expired();
        KillTimer(otherHandle, 7);
        nestedEnded = true;
        return false;
    });
    PostMessageW(modal->Handle(), kEnterModal, 0, 0);
    // Twice kSafetyMs, so the nested loop's own limit runs out first and ends it. The outer wait
    // then still has time to see nestedEnded.
    ASSERT_TRUE(RunUntil([&] { return nestedEnded; }, 2 * kSafetyMs));
    if (worker.joinable())
        worker.join();
    EXPECT_FALSE(endedBySafety);
    EXPECT_GE(seen.ticks, 3);
    EXPECT_TRUE(seen.posted);
    EXPECT_TRUE(seen.fromWorker);
    EXPECT_TRUE(seen.sent);
}

TEST_F(MessageTest, QuitEndsTheNestedLoopAndRepostedEndsTheOuterWithTheSameCode) {
    // Zero, a positive and a negative code. -1 travels through the WPARAM and comes back unchanged
    // through RunLoop's int cast.
    for (int code : {0, 42, -1}) {
        SCOPED_TRACE(code);
        std::optional<int> nestedCode;
        std::vector<UINT> seenByNested;
        // Set after Make returns. The handler only uses it when kEnterModal is dispatched, and by
        // then it is set.
        TestWindow* self = nullptr;
        auto w = Make(WS_POPUP, nullptr, [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT&) {
            if (m != kEnterModal)
                return false;
            // Messages posted before and even after the quit request come first: WM_QUIT is
            // only retrieved once the queue is otherwise empty.
            PostMessageW(hwnd, kFirst, 0, 0);
            PostQuitMessage(code);
            PostMessageW(hwnd, kSecond, 0, 0);
            LoopWatchdog guard(kSafetyMs);
            // done() never holds, so only WM_QUIT, the limit or an error ends this loop.
            nestedCode = RunLoop([] { return false; }, guard);
            seenByNested = self->MessagesOf({kFirst, kSecond});
            // Reposting hands the quit request on to the outer loop. Without it, that loop would
            // only stop when its watchdog expired, returning no code.
            if (nestedCode)
                PostQuitMessage(*nestedCode);
            return false;
        });
        self = w.get();
        PostMessageW(w->Handle(), kEnterModal, 0, 0);
        // The outer loop dispatches kEnterModal, and its handler then runs the nested loop inside
        // this one.
        LoopWatchdog guard(2 * kSafetyMs);
        std::optional<int> outerCode = RunLoop([] { return false; }, guard);
        EXPECT_EQ(nestedCode, code);
        EXPECT_EQ(outerCode, code);
        EXPECT_EQ(seenByNested, (std::vector<UINT>{kFirst, kSecond}));
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "a single quit request ends one loop only";
    }
}

// ---- threads ------------------------------------------------------------------------------------

TEST_F(MessageTest, PostingFromManyThreadsLosesNothingAndKeepsEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    // One list per posting thread, indexed by wParam, holding each thread's lParams in arrival
    // order.
    std::vector<std::vector<LPARAM>> received(kThreads);
    size_t total = 0;
    size_t strays = 0;
    auto w = Make(WS_POPUP, nullptr, [&](HWND, UINT m, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (m != kLoad)
            return false;
        // A wParam outside 0 to 7 is counted as a stray rather than used to index past the vector.
        if (wParam < kThreads)
            received[wParam].push_back(lParam);
        else
            ++strays;
        ++total;
        return true;
    });
    HWND target = w->Handle();
    std::atomic<bool> go{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Every thread spins until `go`, so all eight start posting together and their posts
        // interleave as much as possible.
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                if (!PostMessageW(target, kLoad, static_cast<WPARAM>(t), i))
                    ++refused;
        });
    }
    go = true;
    // The window's thread keeps dispatching while the others post.
    bool all = RunUntil([&] { return total >= size_t{kThreads} * kPerThread; }, 60000);
    for (auto& thread : threads)
        thread.join();
    // After the joins, anything still queued is drained before counting.
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(all);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(strays, 0u);
    EXPECT_EQ(total, size_t{kThreads} * kPerThread);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(received[t].size(), size_t{kPerThread});
        // In order and each exactly once.
        for (int i = 0; i < kPerThread; ++i)
            if (received[t][i] != i) {
                ADD_FAILURE() << "thread " << t << " position " << i << " got " << received[t][i];
                break;
            }
    }
}

TEST_F(MessageTest, SendFromWorkerRunsOnTheWindowsThreadAndReturnsItsResult) {
    const DWORD guiThread = GetCurrentThreadId();
    std::vector<DWORD> handlerThreads;
    std::vector<BOOL> inSend;
    auto w = Make(WS_POPUP, nullptr, [&](HWND, UINT m, WPARAM wParam, LPARAM lParam, LRESULT& r) {
        if (m != kSent)
            return false;
        handlerThreads.push_back(GetCurrentThreadId());
        inSend.push_back(InSendMessage());
        // For example, wParam 2 and lParam -2 give 2000 - 2 = 1998. The worker's sends for i = 1
        // to 3 therefore expect 999, 1998 and 2997.
        r = static_cast<LRESULT>(wParam * 1000) + lParam;
        return true;
    });
    HWND target = w->Handle();
    std::vector<LRESULT> results;
    DWORD workerThread = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        workerThread = GetCurrentThreadId();
        for (int i = 1; i <= 3; ++i)
            results.push_back(SendMessageW(target, kSent, static_cast<WPARAM>(i), -i));
        done = true;
        // The last send has returned, but the loop may be blocked again in GetMessageW. This post
        // lets it check `done`.
        PostMessageW(target, WM_NULL, 0, 0); // wakes the loop to see `done`
    });
    {
        // A loop blocked in GetMessageW, with nothing else to wake it, must wake for each send.
        LoopWatchdog guard(kSafetyMs);
        RunLoop([&] { return done.load(); }, guard);
        EXPECT_FALSE(guard.Expired());
    }
    worker.join();
    EXPECT_EQ(results, (std::vector<LRESULT>{999, 1998, 2997}));
    EXPECT_EQ(handlerThreads, (std::vector<DWORD>(3, guiThread)));
    EXPECT_NE(workerThread, guiThread);
    EXPECT_EQ(inSend, (std::vector<BOOL>(3, TRUE)));
    // A send on the window's own thread is a plain call.
    EXPECT_EQ(SendMessageW(target, kSent, 2, 5), 2005);
    // The fourth entry is FALSE, because this send came from the window's own thread.
    EXPECT_EQ(inSend.back(), FALSE);
}

TEST_F(MessageTest, SendToAWindowDestroyedWhileTheSenderWaitsReturnsZero) {
    auto w = Make(WS_POPUP, nullptr, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != kSent)
            return false;
        r = 7;
        return true;
    });
    HWND target = w->Handle();
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    // The send may be queued before the window goes or attempted after. Either way it must return.
    std::thread worker([&] {
        result = SendMessageW(target, kSent, 0, 0);
        error = GetLastError();
    });
    // The window goes away without this thread ever looking at its queue: whether the send
    // was queued before or after, the sender must come back.
    DestroyWindow(target);
    worker.join();
    // A send that was never served returns 0 and leaves ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
    ASSERT_TRUE(RunUntilIdle());
    // Even after draining the queue, the handler never ran for the send.
    EXPECT_EQ(w->Count(kSent), 0u);
}

TEST_F(MessageTest, PostingWhileTheWindowIsDestroyedFailsCleanlyAndDeliversNothingAfter) {
    auto w = Make();
    HWND target = w->Handle();
    constexpr int kThreads = 4;
    std::atomic<int> delivered{0};
    w->SetHandler([&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        delivered += m == kLoad ? 1 : 0;
        return false;
    });
    std::atomic<int> stoppedWithInvalidHandle{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Posts until the window is gone; the refusal must name the handle.
            for (;;) {
                if (!PostMessageW(target, kLoad, 0, 0)) {
                    if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE)
                        ++stoppedWithInvalidHandle;
                    return;
                }
            }
        });
    }
    // At least 1000 deliveries first, so the posters are in full flow when the window is
    // destroyed.
    ASSERT_TRUE(RunUntil([&] { return delivered >= 1000; }, kSafetyMs));
    DestroyWindow(target);
    // Counted right after DestroyWindow. Anything still queued for the window must not be
    // delivered afterwards, so the count must not grow.
    int atDestruction = delivered;
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(delivered.load(), atDestruction);
    // Every one of the four posters must have stopped with this specific error.
    EXPECT_EQ(stoppedWithInvalidHandle.load(), kThreads);
}

// ---- translated keys
// -----------------------------------------------------------------------------

TEST_F(MessageTest, TranslatedCharacterComesBeforeAnythingPostedAfterTheKey) {
    auto w = Make(WS_POPUP | WS_VISIBLE, nullptr, [](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN)
            PostMessageW(hwnd, kSecond, 0, 0);
        return false;
    });
    ASSERT_TRUE(RunUntilIdle());
    // Keys go to the active window. Checking this first makes a focus problem fail here instead of
    // looking like an ordering error.
    ASSERT_EQ(GetActiveWindow(), w->Handle());
    ASSERT_TRUE(platform::testing::MovePointerTo(w->Handle(), 30, 30));
    ASSERT_TRUE(RunUntilIdle());
    w->ClearLog();

    ASSERT_TRUE(platform::testing::TapKey('A'));
    // Once the key is queued, something else is posted behind it.
    MSG msg;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    // Polls every millisecond for the queued WM_KEYDOWN without removing it, so kFirst is posted
    // only once it sits behind the key.
    while (!PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the key never arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PostMessageW(w->Handle(), kFirst, 0, 0);

    LoopWatchdog guard(kSafetyMs);
    // Stops once the key-up, the handler's kSecond and kFirst have all been handled.
    RunLoop([&] { return w->Count(WM_KEYUP) == 1 && w->Count(kSecond) == 1 && w->Count(kFirst); },
            guard);
    auto order = w->MessagesOf({WM_KEYDOWN, WM_CHAR, WM_KEYUP, kFirst, kSecond});
    ASSERT_GE(order.size(), 2u);
    // WM_CHAR must come straight after WM_KEYDOWN. It must come ahead of kFirst, which was already
    // queued when TranslateMessage produced the character, and ahead of kSecond, posted during the
    // key's dispatch.
    EXPECT_EQ(order[0], static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(order[1], static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(w->Count(kFirst), 1u);
    EXPECT_EQ(w->Count(kSecond), 1u);
    auto chars = w->Only({WM_CHAR});
    ASSERT_EQ(chars.size(), 1u);
    // The A key tapped without Shift translates to lowercase 'a'.
    EXPECT_EQ(chars.front().wParam, static_cast<WPARAM>(L'a'));
}

// ---- timers
// ---------------------------------------------------------------------------------------

struct TimerCall {
    HWND hwnd;
    UINT message;
    UINT_PTR id;
};
// Globals, because a TIMERPROC has no context of its own. TimerTest::SetUp clears them before each
// test.
std::vector<TimerCall> timerCalls;
std::vector<TimerCall> otherTimerCalls;
std::vector<TimerCall> forgedCalls;

void CALLBACK RecordTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    timerCalls.push_back({hwnd, message, id});
}
void CALLBACK RecordOtherTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    otherTimerCalls.push_back({hwnd, message, id});
}
void CALLBACK ForgedTarget(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    forgedCalls.push_back({hwnd, message, id});
}

class TimerTest : public MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        timerCalls.clear();
        otherTimerCalls.clear();
        forgedCalls.clear();
    }

    // Counts only the logged WM_TIMER entries whose wParam is `id`, so several timers on one
    // window can be told apart.
    static size_t Ticks(const TestWindow& w, UINT_PTR id) {
        size_t n = 0;
        for (const auto& r : w.Only({WM_TIMER}))
            n += r.wParam == id ? 1 : 0;
        return n;
    }
};

TEST_F(TimerTest, WindowTimerTicksUntilKilled) {
    auto w = Make();
    ASSERT_NE(SetTimer(w->Handle(), 1, 10, nullptr), 0u);
    ASSERT_TRUE(RunUntil([&] { return Ticks(*w, 1) >= 2; }, kSafetyMs));
    for (const auto& r : w->Only({WM_TIMER})) {
        EXPECT_EQ(r.hwnd, w->Handle());
        EXPECT_EQ(r.wParam, 1u);
        EXPECT_EQ(r.lParam, 0);
    }
    EXPECT_TRUE(KillTimer(w->Handle(), 1));
    // A second KillTimer fails, because the timer no longer exists.
    EXPECT_FALSE(KillTimer(w->Handle(), 1));
    size_t before = Ticks(*w, 1);
    // Another timer shows time passing; the killed one stays silent meanwhile.
    ASSERT_NE(SetTimer(w->Handle(), 2, 10, nullptr), 0u);
    ASSERT_TRUE(RunUntil([&] { return Ticks(*w, 2) >= 3; }, kSafetyMs));
    EXPECT_EQ(Ticks(*w, 1), before);
    KillTimer(w->Handle(), 2);
}

TEST_F(TimerTest, SettingAnExistingTimerAgainReplacesIt) {
    auto w = Make();
    // A window timer's SetTimer returns the identifier it was given. At 600000 ms the long period
    // cannot fire within the test, so any tick must come from the reset.
    ASSERT_EQ(SetTimer(w->Handle(), 3, 600000, nullptr), 3u);
    // Reset to a short period: it fires, so the long period is gone, and it is one timer.
    ASSERT_EQ(SetTimer(w->Handle(), 3, 10, nullptr), 3u);
    ASSERT_TRUE(RunUntil([&] { return Ticks(*w, 3) >= 2; }, kSafetyMs));
    EXPECT_TRUE(KillTimer(w->Handle(), 3));
    EXPECT_FALSE(KillTimer(w->Handle(), 3));

    // A thread timer is reset through the identifier it was given.
    UINT_PTR id = SetTimer(nullptr, 0, 600000, RecordTimer);
    ASSERT_NE(id, 0u);
    // Reset with another procedure. Only RecordOtherTimer may be called from then on.
    EXPECT_EQ(SetTimer(nullptr, id, 10, RecordOtherTimer), id);
    ASSERT_TRUE(RunUntil([&] { return otherTimerCalls.size() >= 2; }, kSafetyMs));
    EXPECT_TRUE(timerCalls.empty());
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    // Nothing is left ticking under that identifier or another.
    size_t calls = otherTimerCalls.size();
    // Window timer 4 serves as a clock: during its three ticks, the killed thread timer must add
    // no calls.
    ASSERT_NE(SetTimer(w->Handle(), 4, 10, nullptr), 0u);
    ASSERT_TRUE(RunUntil([&] { return Ticks(*w, 4) >= 3; }, kSafetyMs));
    EXPECT_EQ(otherTimerCalls.size(), calls);
    EXPECT_TRUE(timerCalls.empty());
}

TEST_F(TimerTest, DispatchCallsTheTimerProcedureInsteadOfTheWindow) {
    auto w = Make();
    // Because a procedure is given, dispatching calls RecordTimer instead of the window procedure,
    // so the window's log never shows WM_TIMER.
    ASSERT_NE(SetTimer(w->Handle(), 5, 10, RecordTimer), 0u);
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 10, RecordOtherTimer);
    ASSERT_NE(threadTimer, 0u);
    ASSERT_TRUE(
        RunUntil([&] { return timerCalls.size() >= 2 && otherTimerCalls.size() >= 2; }, kSafetyMs));
    for (const auto& call : timerCalls) {
        EXPECT_EQ(call.hwnd, w->Handle());
        EXPECT_EQ(call.message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(call.id, 5u);
    }
    for (const auto& call : otherTimerCalls) {
        // Thread-timer calls carry no window and the identifier SetTimer returned.
        EXPECT_EQ(call.hwnd, nullptr);
        EXPECT_EQ(call.id, threadTimer);
    }
    EXPECT_EQ(w->Count(WM_TIMER), 0u);
    // The queued message names the procedure in lParam.
    MSG msg;
    ASSERT_TRUE(RunUntil(
        [&] { return PeekMessageW(&msg, w->Handle(), WM_TIMER, WM_TIMER, PM_NOREMOVE) != 0; },
        kSafetyMs));
    // The queued WM_TIMER's lParam holds RecordTimer's address.
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&RecordTimer));
    KillTimer(w->Handle(), 5);
    KillTimer(nullptr, threadTimer);
}

TEST_F(TimerTest, ForgedTimerProcedureIsNeverCalled) {
    auto w = Make();
    ASSERT_NE(SetTimer(w->Handle(), 5, 600000, RecordTimer), 0u);
    const LPARAM forged = reinterpret_cast<LPARAM>(&ForgedTarget);
    // Each case is a WM_TIMER whose lParam names ForgedTarget. Neither dispatching it directly nor
    // posting it through the queue may call that procedure.
    const MSG cases[] = {
        {w->Handle(), WM_TIMER, 5, forged, 0, {}, 0},  // a real timer, another procedure
        {w->Handle(), WM_TIMER, 99, forged, 0, {}, 0}, // no such timer
        {nullptr, WM_TIMER, 12345, forged, 0, {}, 0},  // no such thread timer
    };
    for (const auto& msg : cases) {
        SCOPED_TRACE(msg.wParam);
        DispatchMessageW(&msg);
        // The same through the queue.
        PostMessageW(msg.hwnd, WM_TIMER, msg.wParam, msg.lParam);
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_TRUE(forgedCalls.empty());
    // RecordTimer is not called either: the real timer 5 runs for 600000 ms, and the messages that
    // name it carry another procedure.
    EXPECT_TRUE(timerCalls.empty());
    KillTimer(w->Handle(), 5);
}

// ---- windows that are gone --------------------------------------------------------------------

TEST_F(MessageTest, MessagePostedToAWindowDestroyedBeforeDispatchIsDropped) {
    auto doomed = Make(WS_POPUP | WS_VISIBLE);
    auto doomedChild = Make(WS_CHILD | WS_VISIBLE, doomed->Handle(), nullptr, {0, 0, 20, 20});
    auto witness = Make();
    // Even what the window posts to itself while it is being destroyed is dropped.
    doomed->SetHandler([](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_DESTROY)
            PostMessageW(hwnd, kGone, 3, 0);
        return false;
    });
    HWND gone = doomed->Handle();
    HWND goneChild = doomedChild->Handle();
    // wParams 1 to 4 tell the four posts apart. Only 4, the one to the witness, should be
    // retrieved.
    ASSERT_TRUE(PostMessageW(gone, kGone, 1, 0));
    ASSERT_TRUE(PostMessageW(goneChild, kGone, 2, 0));
    ASSERT_TRUE(PostMessageW(witness->Handle(), kGone, 4, 0));
    ASSERT_TRUE(DestroyWindow(gone));
    // A window made afterwards has a handle of its own and is not handed the old mail.
    auto newcomer = Make();
    EXPECT_NE(newcomer->Handle(), gone);
    EXPECT_NE(newcomer->Handle(), goneChild);
    // kDone is posted last to the witness, so reaching it means everything posted earlier has been
    // retrieved.
    PostMessageW(witness->Handle(), kDone, 0, 0);

    std::vector<MSG> retrieved;
    LoopWatchdog guard(kSafetyMs);
    MSG msg{};
    // The loop also stops on WM_QUIT or an error, and on the watchdog when it wakes this thread.
    while (!guard.Expired() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        retrieved.push_back(msg);
        DispatchMessageW(&msg);
        if (msg.message == kDone)
            break;
    }
    std::vector<WPARAM> gotGone;
    for (const auto& m : retrieved) {
        // The dropped messages are not retrieved at all, not merely left unhandled by a procedure.
        EXPECT_NE(m.hwnd, gone);
        EXPECT_NE(m.hwnd, goneChild);
        if (m.message == kGone)
            gotGone.push_back(m.wParam);
    }
    EXPECT_EQ(gotGone, std::vector<WPARAM>{4});
    EXPECT_EQ(witness->Count(kGone), 1u);
    EXPECT_EQ(newcomer->Count(kGone), 0u);
    EXPECT_EQ(doomed->Count(kGone), 0u);
    EXPECT_EQ(doomedChild->Count(kGone), 0u);
}

} // namespace
