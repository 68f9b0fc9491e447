#pragma once
// A safety limit for tests that run a blocking message loop (GetMessageW, a message box):
// once the limit has passed, the loop is woken with WM_NULL every so often, so a loop that
// waits for something that never comes can see Expired() and end instead of hanging.

#include "platform/user.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvan::test {

class LoopWatchdog {
public:
    // Wakes the calling thread's queue, or `target`'s when given (for loops filtered to it).
    explicit LoopWatchdog(int limitMs, HWND target = nullptr)
        : guiThread(GetCurrentThreadId()), target(target),
          worker([this, limitMs] { Watch(limitMs); }) {}

    ~LoopWatchdog() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_all();
        worker.join();
    }

    LoopWatchdog(const LoopWatchdog&) = delete;
    LoopWatchdog& operator=(const LoopWatchdog&) = delete;

    bool Expired() const { return expired.load(); }

private:
    void Watch(int limitMs) {
        std::unique_lock lock(mutex);
        if (wake.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return stopped; }))
            return;
        expired = true;
        while (!wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped; })) {
            if (target)
                PostMessageW(target, WM_NULL, 0, 0);
            else
                PostThreadMessageW(guiThread, WM_NULL, 0, 0);
        }
    }

    DWORD guiThread;
    HWND target;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::atomic<bool> expired{false};
    std::thread worker; // last: it starts watching once everything above is ready
};

} // namespace quorvan::test
