// Speed of the platform layer's message loop against a real window on a real X server.
// It needs a display; run it on a virtual one:
//   scripts/with-xvfb build/bench/platform_bench
// Measured: a posted message taken and dispatched by the GUI thread, a same-thread send,
// messages posted by a worker and drained by the GUI thread, and one idle turn of the loop.

#include "platform/user.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr UINT kBenchMessage = WM_APP + 7;
// A worker stays at most this far ahead of the GUI thread, so the queue stays bounded.
constexpr long kMaxInFlight = 1024;

HWND benchWindow = nullptr;
std::atomic<long> delivered{0};

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kBenchMessage) {
        delivered.fetch_add(1, std::memory_order_relaxed);
        return static_cast<LRESULT>(wParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CreateBenchWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BenchProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvanBenchWindow";
    if (!RegisterClassExW(&wc))
        return false;
    benchWindow = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                  240, nullptr, nullptr, wc.hInstance, nullptr);
    return benchWindow != nullptr;
}

// Dispatches whatever is pending, so one benchmark does not pay for the previous one.
void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Takes messages until one of ours has been dispatched.
void DispatchNextBenchMessage() {
    MSG msg;
    do {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return;
        DispatchMessageW(&msg);
    } while (msg.message != kBenchMessage);
}

// PostMessageW, then GetMessageW and DispatchMessageW, with `batch` messages queued at once.
void BM_PostGetDispatch(benchmark::State& state) {
    Drain();
    const long batch = state.range(0);
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i)
            PostMessageW(benchWindow, kBenchMessage, 1, 0);
        for (long i = 0; i < batch; ++i)
            DispatchNextBenchMessage();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostGetDispatch)->Arg(1)->Arg(64);

void BM_SendSameThread(benchmark::State& state) {
    Drain();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageW(benchWindow, kBenchMessage, 1, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendSameThread);

// A worker posts as fast as the bound allows; each iteration is one message taken and
// dispatched by the GUI thread, woken from its wait when the queue was empty.
void BM_CrossThreadPost(benchmark::State& state) {
    Drain();
    const long total = static_cast<long>(state.max_iterations);
    const long start = delivered.load();
    std::thread worker([total, start] {
        for (long posted = 0; posted < total; ++posted) {
            while (posted - (delivered.load(std::memory_order_relaxed) - start) >= kMaxInFlight)
                std::this_thread::yield();
            PostMessageW(benchWindow, kBenchMessage, 1, 0);
        }
    });
    for (auto _ : state)
        DispatchNextBenchMessage();
    worker.join();
    Drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossThreadPost)->UseRealTime();

// One turn of an idle loop: nothing queued, nothing from the toolkit.
void BM_IdlePeek(benchmark::State& state) {
    Drain();
    MSG msg;
    for (auto _ : state)
        benchmark::DoNotOptimize(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}
BENCHMARK(BM_IdlePeek);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!CreateBenchWindow()) {
        std::fprintf(stderr, "platform_bench needs an X display: run it under scripts/with-xvfb\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyWindow(benchWindow);
    return 0;
}
