// Message queues, retrieval order, sending across threads, dispatch and timers.
//
// Retrieval order, as the window system has it: messages sent from other threads are served
// first; then posted messages and input in the order they arrived; then WM_QUIT once the
// quit flag is set; then WM_TIMER for due timers. WM_PAINT is not queued: the toolkit asks
// for drawing only while the loop waits, i.e. when the queue is otherwise empty.

#include "Internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {

namespace {

// Thread ids map to queues through weak pointers. The thread_local currentQueue and the window
// records keep a queue alive, and PostThreadMessageW finds no queue once those are gone.
std::mutex registryMutex;
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queuesByThread;

thread_local std::shared_ptr<ThreadQueue> currentQueue;
// This is the last message this thread removed. GetMessageTime, GetMessagePos and the pt of
// generated WM_TIMER messages read it.
thread_local MSG lastRetrieved{};
// This is a depth counter, so sends from other threads that nest inside one another still report
// correctly after an inner one returns.
thread_local int inCrossThreadSend = 0;

// Thread timers (no window) get identifiers from this single process-wide counter, so timers on
// different threads never share one.
std::atomic<UINT_PTR> nextThreadTimerId{0x7FFF0000};

// A hwnd of -1 keeps only messages without a window, null keeps every message, and any other
// handle keeps that window and its descendants. A range of 0,0 means no range; otherwise both
// bounds are inclusive.
bool InFilter(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd)
            return false;
    } else if (hwnd && msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Entries are taken one at a time under the lock, and the procedure runs without the lock so that
// it can post or send itself. If the window is gone, the entry is still marked done with result 0,
// so its sender never waits forever.
void ServeSentMessages(const std::shared_ptr<ThreadQueue>& queue) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->sent.empty())
                return;
            sent = queue->sent.front();
            queue->sent.pop_front();
        }
        LRESULT result = 0;
        if (auto window = core::Lookup(sent->hwnd)) {
            ++inCrossThreadSend;
            result = core::CallProc(window, sent->message, sent->wParam, sent->lParam);
            --inCrossThreadSend;
        }
        std::lock_guard lock(queue->mutex);
        sent->result = result;
        sent->done = true;
        // The sender waits on this same mutex and condition, so setting done under the lock cannot
        // race with its check.
        queue->sentDone.notify_all();
    }
}

// One attempt to take a message; false when there is none for this filter right now.
bool Retrieve(const std::shared_ptr<ThreadQueue>& queue, MSG& out, HWND hwnd, UINT filterMin,
              UINT filterMax, bool remove) {
    // Sent messages always come before anything queued, including on a peek that removes nothing.
    ServeSentMessages(queue);
    for (;;) {
        QueuedMessage entry;
        bool found = false;
        {
            std::lock_guard lock(queue->mutex);
            auto& messages = queue->messages;
            // The scan stops at the first match. Earlier entries that fail the filter stay where
            // they are, while entries for destroyed windows are dropped as they are passed.
            for (auto it = messages.begin(); it != messages.end();) {
                // A message for a window destroyed after posting is dropped.
                if (it->msg.hwnd && !core::Lookup(it->msg.hwnd)) {
                    it = messages.erase(it);
                    continue;
                }
                if (InFilter(it->msg, hwnd, filterMin, filterMax)) {
                    entry = *it;
                    found = true;
                    // Raw input is always taken out, even on a peek, because cooking it must
                    // happen only once.
                    if (remove || it->kind != QueuedKind::Posted)
                        messages.erase(it);
                    break;
                }
                ++it;
            }
        }
        if (!found)
            break;
        if (entry.kind != QueuedKind::Posted) {
            // Raw input is cooked once; a peek that keeps it puts the cooked form back.
            if (!core::CookInput(entry))
                continue;
            if (!remove) {
                std::lock_guard lock(queue->mutex);
                QueuedMessage cooked = entry;
                cooked.kind = QueuedKind::Posted;
                // The cooked copy goes to the very front, ahead of any earlier entries that failed
                // the filter, so the next retrieval finds it first.
                queue->messages.push_front(cooked);
            }
        }
        out = entry.msg;
        // Only removal updates lastRetrieved, so peeking leaves GetMessageTime and GetMessagePos
        // unchanged.
        if (remove)
            lastRetrieved = out;
        return true;
    }
    {
        std::lock_guard lock(queue->mutex);
        // WM_QUIT is returned only once nothing queued matches, and it ignores both the window and
        // the range filter.
        if (queue->quitPosted) {
            out = MSG{};
            out.message = WM_QUIT;
            out.wParam = static_cast<WPARAM>(queue->quitCode);
            out.time = core::Now();
            if (remove)
                queue->quitPosted = false;
            return true;
        }
    }
    // Timers are considered only when there is no range or the range includes WM_TIMER.
    if (filterMin == 0 && filterMax == 0 ? true
                                         : (WM_TIMER >= filterMin && WM_TIMER <= filterMax)) {
        for (auto& timer : queue->timers) {
            if (!timer.due)
                continue;
            // The lParam carries the timer's procedure so that DispatchMessageW can call it.
            MSG msg{timer.hwnd,  WM_TIMER,         timer.id, reinterpret_cast<LPARAM>(timer.proc),
                    core::Now(), lastRetrieved.pt, 0};
            if (!InFilter(msg, hwnd, 0, 0))
                continue;
            // A peek leaves due set, so the same WM_TIMER is offered again. A timer that fired
            // several times before being read yields a single message.
            if (remove)
                timer.due = false;
            out = msg;
            return true;
        }
    }
    return false;
}

// The GUI thread blocks inside the toolkit, which Wakeup interrupts. Other threads wait on the
// condition, whose predicate ignores timers, so the 100 ms bound is what lets them notice a timer
// that became due.
void WaitForMore(const std::shared_ptr<ThreadQueue>& queue) {
    if (queue->guiThread) {
        backend::RunIteration(true);
        return;
    }
    std::unique_lock lock(queue->mutex);
    queue->wake.wait_for(lock, std::chrono::milliseconds(100), [&] {
        return !queue->messages.empty() || !queue->sent.empty() || queue->quitPosted;
    });
}

// The pointer points into the timers vector and is invalid after any push_back or erase on it.
TimerRecord* FindTimer(ThreadQueue& queue, HWND hwnd, UINT_PTR id) {
    for (auto& timer : queue.timers)
        if (timer.hwnd == hwnd && timer.id == id)
            return &timer;
    return nullptr;
}

} // namespace

// These are monotonic milliseconds truncated to 32 bits, so the value wraps. For example, tv_sec 5
// with tv_nsec 250000000 gives 5250.
DWORD core::Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<ULONGLONG>(ts.tv_sec) * 1000u +
                              static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u);
}

// A queue is created and registered once per thread. guiThread is re-asked on each call until it
// becomes true, after which it is never cleared.
std::shared_ptr<ThreadQueue> core::CurrentQueue() {
    if (!currentQueue) {
        currentQueue = std::make_shared<ThreadQueue>();
        currentQueue->threadId = GetCurrentThreadId();
        std::lock_guard lock(registryMutex);
        queuesByThread[currentQueue->threadId] = currentQueue;
    }
    // The toolkit may be brought up after the queue was first used.
    if (!currentQueue->guiThread)
        currentQueue->guiThread = backend::IsGuiThread();
    return currentQueue;
}

// Posting never fails here. Both kinds of waiter are woken: the condition for plain threads and
// the toolkit for the GUI thread.
bool core::PostTo(const std::shared_ptr<ThreadQueue>& queue, const QueuedMessage& entry) {
    {
        std::lock_guard lock(queue->mutex);
        auto& messages = queue->messages;
        // Pointer motion is coalesced, as the window system does: a newer position replaces
        // one that nobody has read yet.
        if (entry.kind == QueuedKind::Mouse && entry.msg.message == WM_MOUSEMOVE &&
            !messages.empty()) {
            auto& last = messages.back();
            // Coalescing needs the same window and the same key flags. A move with different
            // button state stays a separate entry, so a press in between is never lost.
            if (last.kind == QueuedKind::Mouse && last.msg.message == WM_MOUSEMOVE &&
                last.msg.hwnd == entry.msg.hwnd && last.msg.wParam == entry.msg.wParam) {
                last = entry;
                return true;
            }
        }
        messages.push_back(entry);
    }
    queue->wake.notify_one();
    if (queue->guiThread)
        backend::Wakeup();
    return true;
}

// The procedure is read once before the call. A change to window->proc during the call affects
// only later messages.
LRESULT core::CallProc(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = window->proc;
    if (!proc)
        return 0;
    // The record stays alive for the whole call even if the procedure destroys the window.
    WindowPtr keep = window;
    return proc(window->handle, message, wParam, lParam);
}

// This touches only the calling thread's queue. Backend sources are removed before the records are
// erased, because erasing loses their source ids.
void core::KillTimersOf(HWND hwnd) {
    auto queue = CurrentQueue();
    auto& timers = queue->timers;
    for (auto& timer : timers)
        if (timer.hwnd == hwnd)
            backend::RemoveTimeout(timer.source);
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const TimerRecord& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

} // namespace platform

using namespace platform;

DWORD GetCurrentThreadId() {
    // This is the kernel thread id, the same key that CurrentQueue uses in queuesByThread.
    return static_cast<DWORD>(syscall(SYS_gettid));
}
DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
DWORD GetTickCount() {
    return core::Now();
}
LONG GetMessageTime() {
    return static_cast<LONG>(lastRetrieved.time);
}
DWORD GetMessagePos() {
    // Each coordinate is cut to 16 bits, with x in the low word and y in the high word.
    return static_cast<DWORD>(
        MAKELONG(static_cast<WORD>(lastRetrieved.pt.x), static_cast<WORD>(lastRetrieved.pt.y)));
}
BOOL InSendMessage() {
    return inCrossThreadSend > 0 ? TRUE : FALSE;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The result is -1 for a null msg or a dead filter window, FALSE for WM_QUIT, and TRUE otherwise.
// The call blocks until something matches.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The -1 thread-message filter is not a handle and is not validated.
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !core::Validate(hwnd))
        return -1;
    auto queue = core::CurrentQueue();
    while (!Retrieve(queue, *msg, hwnd, filterMin, filterMax, true))
        WaitForMore(queue);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto queue = core::CurrentQueue();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    if (Retrieve(queue, *msg, hwnd, filterMin, filterMax, remove))
        return TRUE;
    // One non-blocking toolkit iteration lets pending toolkit events enter the queue as input, and
    // then one more attempt is made.
    if (queue->guiThread) {
        backend::RunIteration(false);
        return Retrieve(queue, *msg, hwnd, filterMin, filterMax, remove) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL WaitMessage() {
    auto queue = core::CurrentQueue();
    MSG msg;
    // This is a non-removing retrieval, but raw input found on the way is cooked and put back at
    // the front.
    while (!Retrieve(queue, msg, nullptr, 0, 0, false))
        WaitForMore(queue);
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QueuedMessage entry;
    entry.msg = MSG{hwnd, message, wParam, lParam, core::Now(), POINT{}, 0};
    // A null window posts a thread message to the caller's own queue.
    if (!hwnd)
        return core::PostTo(core::CurrentQueue(), entry) ? TRUE : FALSE;
    auto window = core::Validate(hwnd);
    if (!window)
        return FALSE;
    // A foreign window accepts only messages that MayCrossProcesses allows. Their parameters
    // travel narrowed to long.
    if (window->IsForeign() && !core::MayCrossProcesses(message)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->IsForeign())
        return backend::SendForeign(window->foreignWindow, core::ForeignOp::Post,
                                    static_cast<long>(message), static_cast<long>(wParam),
                                    static_cast<long>(lParam))
                   ? TRUE
                   : FALSE;
    return core::PostTo(window->queue, entry) ? TRUE : FALSE;
}

// A thread that never obtained a queue, or whose queue is gone, cannot receive a posted message.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard lock(registryMutex);
        auto it = queuesByThread.find(threadId);
        if (it != queuesByThread.end())
            queue = it->second.lock();
    }
    if (!queue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QueuedMessage entry;
    entry.msg = MSG{nullptr, message, wParam, lParam, core::Now(), POINT{}, 0};
    return core::PostTo(queue, entry) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = core::Validate(hwnd);
    if (!window)
        return 0;
    if (window->IsForeign()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    auto queue = window->queue;
    // On the same thread the procedure is called directly, with no queueing.
    if (queue == core::CurrentQueue())
        return core::CallProc(window, message, wParam, lParam);
    // Another thread's window: its thread runs the procedure and this one waits for the
    // answer. Waiting ends early if the window goes away meanwhile.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    {
        std::lock_guard lock(queue->mutex);
        queue->sent.push_back(sent);
    }
    queue->wake.notify_one();
    if (queue->guiThread)
        backend::Wakeup();
    std::unique_lock lock(queue->mutex);
    while (!sent->done) {
        // The 50 ms wake-ups poll for the window's destruction. Meanwhile this thread serves no
        // messages sent to itself.
        queue->sentDone.wait_for(lock, std::chrono::milliseconds(50));
        if (!sent->done && !core::Lookup(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    return sent->result;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return FALSE;
    // lPrivate holds the key's character, with zero meaning none. For example, WM_KEYDOWN with
    // lPrivate 'a' queues WM_CHAR with wParam 'a'. Any key-down returns TRUE, whether or not it
    // makes a character.
    if (msg->lPrivate) {
        // The character comes next, before anything that arrived after the key.
        QueuedMessage entry;
        entry.msg = *msg;
        entry.msg.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        entry.msg.wParam = msg->lPrivate;
        entry.msg.lPrivate = 0;
        auto queue = core::CurrentQueue();
        std::lock_guard lock(queue->mutex);
        queue->messages.push_front(entry);
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A timer procedure is called only if it matches the one recorded for this thread's timer; it
    // receives the tick count as its last argument. Otherwise a WM_TIMER with a window falls
    // through to that window's procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure this thread registered with SetTimer is called.
        auto queue = core::CurrentQueue();
        TimerRecord* timer = FindTimer(*queue, msg->hwnd, msg->wParam);
        if (timer && reinterpret_cast<LPARAM>(timer->proc) == msg->lParam) {
            timer->proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
        if (!msg->hwnd)
            return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto window = core::Validate(msg->hwnd);
    if (!window || window->IsForeign())
        return 0;
    // A message taken from another thread's queue is not dispatched here.
    if (window->queue != core::CurrentQueue()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return core::CallProc(window, msg->message, msg->wParam, msg->lParam);
}

// Quit is a flag, not a queued entry, so a second call replaces the code and WM_QUIT still comes
// only after the queue is drained.
void PostQuitMessage(int exitCode) {
    auto queue = core::CurrentQueue();
    {
        std::lock_guard lock(queue->mutex);
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
    if (queue->guiThread)
        backend::Wakeup();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    auto queue = core::CurrentQueue();
    if (hwnd) {
        auto window = core::Validate(hwnd);
        if (!window)
            return 0;
        // Window timers must belong to the caller's thread, because the timer list is owned by
        // that thread alone.
        if (window->IsForeign() || window->queue != queue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    } else if (!FindTimer(*queue, nullptr, id)) {
        // A thread timer is reset through the identifier it was given; any other gets a new one.
        id = nextThreadTimerId++;
    }
    // Timeouts come from the toolkit, so a non-GUI thread needs the backend brought up first.
    if (!queue->guiThread && !backend::Initialize()) {
        SetLastError(ERROR_NO_DISPLAY);
        return 0;
    }
    // The period is kept between 10 and 0x7FFFFFFF ms; for example, 0 becomes 10.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    std::weak_ptr<ThreadQueue> weakQueue = queue;
    unsigned source = backend::AddTimeout(
        elapse,
        [weakQueue, hwnd, id] {
            if (auto q = weakQueue.lock())
                if (TimerRecord* t = FindTimer(*q, hwnd, id))
                    t->due = true;
        },
        true);
    if (!source) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Setting an existing timer again restarts it with the new period and drops any pending tick.
    if (TimerRecord* existing = FindTimer(*queue, hwnd, id)) {
        // Setting a timer again restarts it with the new period.
        backend::RemoveTimeout(existing->source);
        existing->source = source;
        existing->proc = proc;
        existing->due = false;
    } else {
        queue->timers.push_back(TimerRecord{hwnd, id, proc, source, false});
    }
    // A window timer set with id 0 reports 1.
    return id ? id : 1;
}

// Only timers of the calling thread can be killed.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto queue = core::CurrentQueue();
    auto& timers = queue->timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            backend::RemoveTimeout(it->source);
            timers.erase(it);
            return TRUE;
        }
    }
    // A window that is gone took its timers with it: the handle is what is wrong.
    SetLastError(hwnd && !IsWindow(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
}
