// Message boxes: the answer comes back as the pressed button's identifier, the box shows the
// text, caption and type it was given, its owner is disabled while it is up, and the thread's
// other windows keep getting their timers, posted and sent messages meanwhile.

#include "LoopWatchdog.h"
#include "TestWindow.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvan::test;
using platform::testing::RunUntilIdle;
using platform::testing::SetMessageBoxResponder;

namespace {

constexpr wchar_t kClass[] = L"QuorvanMessageBoxTest";
// Limit for the watchdog in the test nobody answers. Once it passes, the handler there sends the
// quit request anyway, so a box that never sees everything arrive still ends instead of hanging
// the run.
constexpr int kSafetyMs = 10000;
// Private message numbers above WM_APP. Only the handlers in this file look for them, so they only
// need to differ from one another.
constexpr UINT kPosted = WM_APP + 1;
constexpr UINT kFromWorker = WM_APP + 2;
constexpr UINT kSent = WM_APP + 3;

// One request as the responder received it. The caption is compared with the caption that was
// shown, which is the default one when MessageBoxW was given null.
struct Asked {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TestWindow::RegisterClassOnce(kClass, 0); }

    // Clearing the responder means a lambda that captured a finished test's locals cannot be
    // called later. Draining the queue keeps leftovers out of the next test, such as the WM_QUIT
    // that the last test checks but may leave behind on failure.
    void TearDown() override {
        SetMessageBoxResponder({});
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A null handle is only a non-fatal failure here. The window is still returned, so the test
    // goes on and reports its other checks.
    static std::unique_ptr<TestWindow> Make(DWORD style, HWND parent = nullptr,
                                            RECT rect = {200, 200, 600, 500}) {
        auto window = std::make_unique<TestWindow>(kClass, style, rect, parent);
        EXPECT_NE(window->Handle(), nullptr);
        return window;
    }
};

TEST_F(MessageBoxTest, AnswerIsTheButtonPressedAndTheOwnerWaitsDisabled) {
    enum class Owner { None, TopLevel, ChildOfTopLevel };
    struct Case {
        const char* name;
        Owner owner;
        const wchar_t* text;
        const wchar_t* caption; // null: the box uses its default caption
        UINT type;
        int pressed;
        const wchar_t* shownCaption;
    };
    // Shared by the "yes" and "no" cases, which differ only in the button the responder presses.
    // The embedded newline checks that the text reaches the responder unchanged.
    const wchar_t* expired = L"版本已过期，若不升级将不能继续使用。\n仍然退出升级？";
    const Case cases[] = {
        {"OK without owner", Owner::None, L"加载资源文件失败", L"Vellum", MB_OK | MB_ICONERROR,
         IDOK, L"Vellum"},
        {"yes", Owner::TopLevel, expired, L"提示", MB_YESNO, IDYES, L"提示"},
        {"no", Owner::TopLevel, expired, L"提示", MB_YESNO, IDNO, L"提示"},
        {"cancel", Owner::TopLevel, L"确定吗？", L"确认", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL,
         L"确认"},
        {"owner given as a child", Owner::ChildOfTopLevel, L"好的", L"提示", MB_OK, IDOK, L"提示"},
        {"default caption", Owner::None, L"出错了", nullptr, MB_OK | MB_ICONWARNING, IDOK,
         L"Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh windows for each case, so one case's WM_ENABLE log and enabled state cannot leak
        // into the next.
        auto top = Make(WS_POPUP | WS_VISIBLE);
        auto child = Make(WS_CHILD | WS_VISIBLE, top->Handle(), {10, 10, 100, 100});
        HWND owner = c.owner == Owner::None       ? nullptr
                     : c.owner == Owner::TopLevel ? top->Handle()
                                                  : child->Handle();
        // Letting creation and showing settle before clearing the log leaves only the WM_ENABLE
        // messages the box itself causes.
        ASSERT_TRUE(RunUntilIdle());
        top->ClearLog();

        std::vector<Asked> asked;
        // -1 is neither TRUE nor FALSE, so a value left unset shows the responder was never
        // called.
        BOOL topEnabledWhileUp = -1;
        // The responder runs while the box is up, in place of a person. That is why the owner's
        // enabled state is read inside it rather than after MessageBoxW returns.
        SetMessageBoxResponder(
            [&](const std::wstring& text, const std::wstring& caption, UINT type) {
                asked.push_back({text, caption, type});
                topEnabledWhileUp = IsWindowEnabled(top->Handle());
                return c.pressed;
            });
        // MessageBoxW must return exactly the identifier the responder chose, for example IDNO in
        // the "no" case.
        EXPECT_EQ(MessageBoxW(owner, c.text, c.caption, c.type), c.pressed);

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].caption, c.shownCaption);
        EXPECT_EQ(asked[0].type, c.type);
        EXPECT_TRUE(IsWindowEnabled(top->Handle()));
        EXPECT_TRUE(IsWindowEnabled(child->Handle()));
        // With no owner nothing is disabled, so top stays enabled throughout and receives no
        // WM_ENABLE at all.
        if (c.owner == Owner::None) {
            EXPECT_EQ(topEnabledWhileUp, TRUE);
            EXPECT_EQ(top->Count(WM_ENABLE), 0u);
        } else {
            // The owner's top-level is what the box disables, and gives back afterwards.
            EXPECT_EQ(topEnabledWhileUp, FALSE);
            // Exactly one pair arrives at top, even when the child was passed as the owner: FALSE
            // when the box comes up and TRUE when it goes.
            auto enable = top->Only({WM_ENABLE});
            ASSERT_EQ(enable.size(), 2u);
            EXPECT_EQ(enable[0].wParam, static_cast<WPARAM>(FALSE));
            EXPECT_EQ(enable[1].wParam, static_cast<WPARAM>(TRUE));
            // When the box ends, activation goes back to the owner's top-level window.
            EXPECT_EQ(GetActiveWindow(), top->Handle());
        }
    }
}

// The box gives back only what it took away. An owner that was already disabled is neither
// re-enabled afterwards nor sent WM_ENABLE.
TEST_F(MessageBoxTest, OwnerThatWasDisabledStaysDisabled) {
    auto owner = Make(WS_POPUP | WS_VISIBLE);
    EnableWindow(owner->Handle(), FALSE);
    // Clearing the log drops the WM_ENABLE caused by the EnableWindow call above, so any later
    // WM_ENABLE would have come from the box.
    owner->ClearLog();
    SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDOK; });
    EXPECT_EQ(MessageBoxW(owner->Handle(), L"内容", L"标题", MB_OK), IDOK);
    EXPECT_FALSE(IsWindowEnabled(owner->Handle()));
    EXPECT_EQ(owner->Count(WM_ENABLE), 0u);
}

TEST_F(MessageBoxTest, InvalidOwnerShowsNoBox) {
    auto gone = Make(WS_POPUP);
    HWND stale = gone->Handle();
    DestroyWindow(stale);
    int asked = 0;
    SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
        ++asked;
        return IDOK;
    });
    // The destroyed window's handle and an arbitrary value cast to HWND. Both must fail before the
    // responder is ever asked.
    for (HWND owner : {stale, reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xBADC0DE1))}) {
        // Resetting the last error first means ERROR_INVALID_WINDOW_HANDLE can only have come from
        // MessageBoxW.
        SetLastError(0);
        EXPECT_EQ(MessageBoxW(owner, L"内容", L"标题", MB_OK), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(MessageBoxTest, OtherWindowsKeepWorkingWhileTheBoxIsUp) {
    auto owner = Make(WS_POPUP | WS_VISIBLE);
    bool boxUp = false;
    BOOL ownerEnabledWhileUp = -1;
    int ticksWhileUp = 0;
    bool posted = false;
    bool fromWorker = false;
    bool sent = false;
    // Keeps the handler from posting a second quit request, since timer ticks and WM_NULL wake-ups
    // keep arriving after the first one.
    bool quitRequested = false;
    std::thread worker;
    std::atomic<bool> workerDone{false};
    auto other = std::make_unique<TestWindow>(kClass, WS_POPUP, RECT{0, 0, 50, 50});
    HWND otherHandle = other->Handle();
    // Targeted at `other`, so once the limit passes its handler is woken every 50 ms and can see
    // Expired(), even if no tick or message ever comes.
    LoopWatchdog guard(kSafetyMs, otherHandle);
    other->SetHandler([&](HWND, UINT m, WPARAM, LPARAM, LRESULT& result) {
        // Only ticks that arrive after the responder set boxUp count, so three counted ticks prove
        // the box's own loop kept dispatching timers.
        ticksWhileUp += (m == WM_TIMER && boxUp) ? 1 : 0;
        posted |= m == kPosted;
        fromWorker |= m == kFromWorker;
        sent |= m == kSent;
        // Nobody answers this box: once everything has arrived, a quit request ends it.
        bool all = ticksWhileUp >= 3 && posted && fromWorker && sent;
        // The owner's enabled state is sampled here, while the box's loop is still running. The
        // same check runs on every message, so the quit is requested on the first message that
        // completes the set.
        if ((all || guard.Expired()) && !quitRequested) {
            ownerEnabledWhileUp = IsWindowEnabled(owner->Handle());
            quitRequested = true;
            PostQuitMessage(9);
        }
        if (m != kSent)
            return false;
        result = 1;
        return true;
    });
    SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
        boxUp = true;
        // A worker reports while the box is up, by posting and by sending.
        worker = std::thread([otherHandle, &workerDone] {
            PostMessageW(otherHandle, kFromWorker, 0, 0);
            SendMessageW(otherHandle, kSent, 0, 0);
            workerDone = true;
        });
        // Returning 0 presses no button, so the box keeps running its loop until the handler's
        // quit request ends it with 0.
        return 0; // left for a person
    });
    // A 10 ms period means three ticks take roughly 30 ms, a small fraction of kSafetyMs.
    ASSERT_NE(SetTimer(otherHandle, 1, 10, nullptr), 0u);
    PostMessageW(otherHandle, kPosted, 0, 0);

    // A quit request ends the box without an answer and is passed on to the enclosing loop.
    EXPECT_EQ(MessageBoxW(owner->Handle(), L"请稍候", L"提示", MB_OK), 0);
    // The worker only exists if the responder ran. If the box ended before the worker's send was
    // served, joining straight away would wait on a send that only this thread can serve, so
    // RunUntil keeps dispatching first.
    if (worker.joinable()) {
        // Its send may still wait for this thread if the box ended early.
        platform::testing::RunUntil([&] { return workerDone.load(); }, kSafetyMs);
        worker.join();
    }
    KillTimer(otherHandle, 1);
    EXPECT_FALSE(guard.Expired());
    EXPECT_TRUE(boxUp);
    EXPECT_GE(ticksWhileUp, 3);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(fromWorker);
    EXPECT_TRUE(sent);
    EXPECT_EQ(ownerEnabledWhileUp, FALSE);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    MSG msg;
    // WM_QUIT with code 9 from PostQuitMessage must still be queued, because the box passes the
    // quit on instead of consuming it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 9u);
}

} // namespace
