// A stand-in for the first instance of the browser: it takes the instance mutex, creates its
// hidden frame window under the frame's class and title, and then reports on stdout, one line
// each, what another process does to it:
//   ready                      the window exists and can be found
//   already-running            the mutex was held by someone else (exit code 3)
//   visible / hidden           WM_SHOWWINDOW
//   active / inactive          WM_ACTIVATE
//   syscommand <hex>           WM_SYSCOMMAND, before it is carried out
//   maximized                  after SC_MAXIMIZE, once the window is zoomed
//   posted <hex msg> <hex wp>  every posted message the loop takes for the window
//   state <v> <z> <a> <t>      answer to "state": visible, zoomed, foreground, title (UTF-8)
// Commands on stdin, one per line: "state", "retitle", "quit". End of input also quits, so
// the probe never outlives a test that died.

#include "platform/text.h"
#include "platform/user.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr wchar_t kMutexName[] = L"_MUTEX_Tarsel_QuorvanBrowser";
constexpr wchar_t kClassName[] = L"Tarsel_SkinFrameWnd_QuorvanBrowser";
constexpr wchar_t kTitle[] = L"Quorvan影视浏览器";
constexpr wchar_t kOtherTitle[] = L"Quorvan影视浏览器 - 2";

constexpr UINT kCommandState = WM_APP + 1;
constexpr UINT kCommandRetitle = WM_APP + 2;
constexpr UINT kCommandQuit = WM_APP + 3;

void Report(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Hex(unsigned long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", value);
    return buffer;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        Report(wParam ? "visible" : "hidden");
        break;
    case WM_ACTIVATE:
        Report(LOWORD(wParam) == WA_INACTIVE ? "inactive" : "active");
        break;
    case WM_SYSCOMMAND: {
        Report("syscommand " + Hex(wParam));
        LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        if ((wParam & 0xFFF0) == SC_MAXIMIZE && IsZoomed(hwnd))
            Report("maximized");
        return result;
    }
    case kCommandState: {
        wchar_t title[256] = {};
        GetWindowTextW(hwnd, title, 256);
        Report(std::string("state ") + (IsWindowVisible(hwnd) ? "1" : "0") + " " +
               (IsZoomed(hwnd) ? "1" : "0") + " " + (GetForegroundWindow() == hwnd ? "1" : "0") +
               " " + platform::ToUtf8(title));
        return 0;
    }
    case kCommandRetitle:
        SetWindowTextW(hwnd, kOtherTitle);
        Report("retitled");
        return 0;
    case kCommandQuit:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool IsInput(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_TIMER ||
           message == WM_MOUSELEAVE || message == WM_MOUSEHOVER;
}

} // namespace

int main() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    if (!mutex) {
        Report("mutex-failed");
        return 2;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        Report("already-running");
        return 3;
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        Report("class-failed");
        return 2;
    }
    // Hidden, as the frame is between its creation and the end of its start-up. It stays
    // clear of the middle of the screen, where the pointer starts, so that only an explicit
    // request activates it.
    HWND frame = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 40, 40, 400, 300,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    if (!frame) {
        Report("window-failed");
        return 2;
    }

    // Commands arrive on a thread of their own and are carried out on the GUI thread.
    std::thread commands([frame] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "state")
                PostMessageW(frame, kCommandState, 0, 0);
            else if (line == "retitle")
                PostMessageW(frame, kCommandRetitle, 0, 0);
            else if (line == "quit")
                break;
        }
        PostMessageW(frame, kCommandQuit, 0, 0);
    });
    commands.detach();

    Report("ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == frame && !IsInput(msg.message) && msg.message < WM_APP)
            Report("posted " + Hex(msg.message) + " " + Hex(msg.wParam));
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(mutex);
    Report("bye");
    // The command thread may still be blocked on stdin: leave without running destructors
    // under its feet.
    std::_Exit(0);
}
