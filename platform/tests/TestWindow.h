#pragma once
// A window for tests: it records every message its procedure receives, in the order received,
// and lets a test answer chosen messages itself (everything else goes to DefWindowProcW).

#include "platform/user.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvan::test {

struct Received {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    unsigned long order = 0; // across all test windows, so logs of two windows can be merged
};

inline const char* MessageName(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_MOUSEHOVER, "WM_MOUSEHOVER"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
        {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
        {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
        {WM_NCHITTEST, "WM_NCHITTEST"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_SIZE, "WM_SIZE"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_TIMER, "WM_TIMER"},
    };
    auto it = names.find(message);
    return it == names.end() ? "WM_?" : it->second;
}

// GoogleTest prints these in failure messages.
inline void PrintTo(const Received& r, std::ostream* out) {
    *out << MessageName(r.message) << "(0x" << std::hex << r.message << std::dec
         << ", wParam=" << static_cast<long long>(r.wParam) << ", lParam=("
         << GET_X_LPARAM(r.lParam) << "," << GET_Y_LPARAM(r.lParam) << "))";
}

class TestWindow {
public:
    // Answers a message instead of DefWindowProcW; return false to leave it to the default.
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

    // Registers (once per name) a class whose procedure is the recording one.
    static void RegisterClassOnce(const wchar_t* name, UINT classStyle) {
        WNDCLASSEXW existing{};
        if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing))
            return;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = classStyle;
        wc.lpfnWndProc = &TestWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    }

    // The handler is in place before creation, so it also sees the creation messages.
    TestWindow(const wchar_t* className, DWORD style, RECT rect, HWND parent = nullptr,
               DWORD exStyle = 0, Handler handler = nullptr)
        : handler(std::move(handler)) {
        creating = this;
        hwnd = CreateWindowExW(exStyle, className, L"test", style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        creating = nullptr;
    }

    ~TestWindow() {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        Windows().erase(hwnd);
    }

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return hwnd; }
    void SetHandler(Handler h) { handler = std::move(h); }

    const std::vector<Received>& Log() const { return log; }
    void ClearLog() { log.clear(); }

    // The recorded messages of the given kinds, in order.
    std::vector<Received> Only(std::initializer_list<UINT> kinds) const {
        std::vector<Received> out;
        for (const auto& r : log)
            for (UINT kind : kinds)
                if (r.message == kind)
                    out.push_back(r);
        return out;
    }

    std::vector<UINT> MessagesOf(std::initializer_list<UINT> kinds) const {
        std::vector<UINT> out;
        for (const auto& r : Only(kinds))
            out.push_back(r.message);
        return out;
    }

    size_t Count(UINT kind) const { return Only({kind}).size(); }

private:
    static std::map<HWND, TestWindow*>& Windows() {
        static std::map<HWND, TestWindow*> windows;
        return windows;
    }

    static unsigned long NextOrder() {
        static unsigned long order = 0;
        return ++order;
    }

    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto& windows = Windows();
        auto it = windows.find(hwnd);
        TestWindow* self = nullptr;
        if (it != windows.end()) {
            self = it->second;
        } else if (creating) {
            // The first message of a window being created: bind it to its object.
            self = creating;
            creating = nullptr;
            self->hwnd = hwnd;
            windows[hwnd] = self;
        }
        if (!self)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        self->log.push_back(Received{hwnd, message, wParam, lParam, NextOrder()});
        LRESULT result = 0;
        if (self->handler && self->handler(hwnd, message, wParam, lParam, result))
            return result;
        if (message == WM_NCDESTROY)
            windows.erase(hwnd);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static inline TestWindow* creating = nullptr;

    HWND hwnd = nullptr;
    Handler handler;
    std::vector<Received> log;
};

// The recorded messages of the given kinds of several windows, merged in the order received.
inline std::vector<Received> MergedLog(std::initializer_list<const TestWindow*> windows,
                                       std::initializer_list<UINT> kinds) {
    std::vector<Received> all;
    for (const TestWindow* window : windows) {
        auto part = window->Only(kinds);
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end(),
              [](const Received& a, const Received& b) { return a.order < b.order; });
    return all;
}

inline RECT WindowRectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

} // namespace quorvan::test

// Rectangles compare and print in test assertions (found by argument lookup on RECT).
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* out) {
    *out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
