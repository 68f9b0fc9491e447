/*
 * Ties each native window to its CWindowWnd object. Creation registers either a class of the
 * framework's own or a superclass, which copies an existing class and puts a wrapping procedure in
 * place of its own, and passes the object as the creation parameter. RouteMessage binds the object
 * at WM_NCCREATE, through the window's user data or, for superclasses, a window property. It hands
 * every later message to HandleWindowMessage and unbinds at WM_NCDESTROY before the object's final
 * callback. The modal loop and the application loop both offer each message to the skin manager's
 * filter before translating and dispatching it.
 */
#include "vellum/WindowWnd.h"

#include "vellum/SkinWindowManager.h"

namespace Vellum {

namespace {

// The superclass procedure keeps its object here, so the class's own user data stays free
// for the procedure it wraps.
constexpr const wchar_t* kObjectProperty = L"WndX";

// Registration is tried on every creation. A class that an earlier window already registered
// counts as success, so repeated creations of one class do not fail here.
bool RegisteredOrExists(const WNDCLASSEXW& windowClass) {
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Uses the work area of the monitor nearest the window. When monitor information cannot be read,
// it falls back to the primary work area from SystemParametersInfoW.
RECT NearestWorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    return workArea;
}

// Gives the start of a span of the given length, centred on centre and pushed inside [low, high).
// For length 100 in [0, 1000), centre 30 gives -20, which is raised to 0, and centre 980 gives
// 930, whose end 1030 passes 1000, so 900. A span longer than the range, such as 1200 centred on
// 500, gives -100 and is raised to low.
int PlaceInRange(int length, int centre, int low, int high) {
    int position = centre - length / 2;
    if (position < low)
        position = low;
    else if (position + length > high)
        position = high - length;
    return position;
}

} // namespace

// ---- Classes and procedures ----------------------------------------------------------------

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = ClassStyle();
    windowClass.lpfnWndProc = ClassWindowProc;
    windowClass.hInstance = SkinWindowManager::GetInstance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName();
    return RegisteredOrExists(windowClass);
}

bool CWindowWnd::RegisterSuperclass() {
    HINSTANCE instance = SkinWindowManager::GetInstance();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // System classes are found with a null instance and classes registered by this module only
    // with its own instance, so both lookups are tried.
    if (!GetClassInfoExW(nullptr, SuperclassName(), &windowClass) &&
        !GetClassInfoExW(instance, SuperclassName(), &windowClass))
        return false;
    // Stored before registering, so every object learns the wrapped procedure even when an earlier
    // window already registered the superclass.
    previousProc = windowClass.lpfnWndProc;
    windowClass.lpfnWndProc = SuperclassWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName();
    return RegisteredOrExists(windowClass);
}

LRESULT CWindowWnd::ClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(Binding::kUserData, window, message, wParam, lParam);
}

LRESULT CWindowWnd::SuperclassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(Binding::kProperty, window, message, wParam, lParam);
}

LRESULT CWindowWnd::RouteMessage(Binding binding, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
    CWindowWnd* self = nullptr;
    // WM_NCCREATE is the first message carrying the creation parameter, the this pointer passed by
    // CreateNativeWindow. Messages arriving before it find no binding and fall through to
    // DefWindowProcW below.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = create ? static_cast<CWindowWnd*>(create->lpCreateParams) : nullptr;
        if (self) {
            // Set here as well as from CreateWindowExW's return value, so that HandleWindowMessage
            // already has a handle during WM_NCCREATE and WM_CREATE.
            self->hwnd = window;
            if (binding == Binding::kUserData)
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            else
                SetPropW(window, kObjectProperty, self);
        }
    } else {
        self = binding == Binding::kUserData
                   ? reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                   : static_cast<CWindowWnd*>(GetPropW(window, kObjectProperty));
        if (self && message == WM_NCDESTROY) {
            // The last message: unbind first, so that nothing reaches the object afterwards,
            // and let the object go (it may delete itself) only after that.
            LRESULT result = CallWindowProcW(self->previousProc, window, message, wParam, lParam);
            if (binding == Binding::kUserData)
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            else
                RemovePropW(window, kObjectProperty);
            if (self->subclassed)
                self->Unsubclass();
            self->hwnd = nullptr;
            self->OnWindowFinal(window);
            // Returns without touching self again, since OnWindowFinal may have deleted the
            // object.
            return result;
        }
    }
    if (self)
        return self->HandleWindowMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CWindowWnd::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // previousProc is DefWindowProcW for the framework's own classes and the wrapped class's
    // procedure for superclasses.
    return CallWindowProcW(previousProc, hwnd, message, wParam, lParam);
}

// ---- Creation and showing ------------------------------------------------------------------

HWND CWindowWnd::CreateNativeWindow(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle,
                                    int x, int y, int width, int height, HMENU menu) {
    const wchar_t* superclass = SuperclassName();
    // A null or empty SuperclassName selects the framework's own class.
    bool registered = (superclass && superclass[0]) ? RegisterSuperclass() : RegisterWindowClass();
    if (!registered)
        return nullptr;
    hwnd = CreateWindowExW(exStyle, ClassName(), title, style, x, y, width, height, parent, menu,
                           SkinWindowManager::GetInstance(), this);
    return hwnd;
}

HWND CWindowWnd::CreateNativeWindow(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle,
                                    const RECT& rect, HMENU menu) {
    // Converts edges to a size: {10, 20, 110, 70} becomes x 10, y 20, width 100, height 50.
    return CreateNativeWindow(parent, title, style, exStyle, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, menu);
}

void CWindowWnd::ShowNativeWindow(bool show, bool takeFocus) {
    if (!IsWindow(hwnd))
        return;
    ShowWindow(hwnd, !show ? SW_HIDE : takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
}

UINT CWindowWnd::RunModal() {
    // Kept in locals because at WM_NCDESTROY the member hwnd is nulled and the object may be
    // deleted. The loop and the code after it read no members.
    const HWND window = hwnd;
    if (!IsWindow(window))
        return 0;
    const HWND owner = GetWindow(window, GW_OWNER);
    ShowWindow(window, SW_SHOWNORMAL);
    if (owner)
        EnableWindow(owner, FALSE);

    UINT code = 0;
    bool quit = false;
    int quitCode = 0;
    MSG msg{};
    // Runs until the window is destroyed, however that happens.
    while (IsWindow(window)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // A return of 0 means WM_QUIT. Its exit code is kept so it can be posted again once the
        // owner is restored.
        if (got == 0) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1)
            break;
        // Only a posted WM_CLOSE passes through here; a sent one goes straight to the procedure
        // and leaves code at 0. The message is still dispatched afterwards, so the window's usual
        // close handling runs.
        if (msg.message == WM_CLOSE && msg.hwnd == window) {
            // The owner must be usable again before this window goes, or activation would
            // pass to some other program's window.
            code = static_cast<UINT>(msg.wParam);
            if (owner) {
                EnableWindow(owner, TRUE);
                SetFocus(owner);
            }
        }
        // The manager may consume the message, in which case it is neither translated nor
        // dispatched.
        if (!SkinWindowManager::FilterLoopMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Repeated for the exits that skip WM_CLOSE: a quit, a GetMessageW failure, or destruction
    // without a posted close.
    if (owner) {
        EnableWindow(owner, TRUE);
        SetFocus(owner);
    }
    // Posted again so that the enclosing RunMessageLoop also sees the quit and ends with the same
    // code.
    if (quit)
        PostQuitMessage(quitCode);
    return code;
}

void CWindowWnd::CloseWithCode(UINT code) {
    // Posted rather than sent, so that RunModal finds the code, carried in wParam, in the queue.
    if (IsWindow(hwnd))
        PostMessageW(hwnd, WM_CLOSE, code, 0);
}

void CWindowWnd::CenterOnOwner() {
    if (!IsWindow(hwnd))
        return;
    RECT window{};
    GetWindowRect(hwnd, &window);
    const RECT workArea = NearestWorkArea(hwnd);
    RECT reference = workArea;
    if (HWND owner = GetWindow(hwnd, GW_OWNER))
        GetWindowRect(owner, &reference);
    // For work area {0, 0, 1920, 1040}, owner {100, 100, 500, 400} and a 600 by 300 window, centre
    // x 300 gives 0 and centre y 250 gives 100, so the window moves to (0, 100).
    POINT position = CenteredPosition(reference, workArea, window.right - window.left,
                                      window.bottom - window.top);
    SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetWindowIcon(UINT resourceId) {
    (void)resourceId;
}

LRESULT CWindowWnd::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(hwnd, message, wParam, lParam);
}

BOOL CWindowWnd::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, message, wParam, lParam);
}

void CWindowWnd::Unsubclass() {
    if (!IsWindow(hwnd) || !subclassed)
        return;
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    // From here on, HandleWindowMessage falls back to default handling.
    previousProc = DefWindowProcW;
    subclassed = false;
}

POINT CenteredPosition(const RECT& reference, const RECT& workArea, int width, int height) {
    // Each axis is placed on its own. The centre uses integer division, so {0, 0, 101, 101} has
    // its centre at 50.
    return POINT{
        PlaceInRange(width, (reference.left + reference.right) / 2, workArea.left, workArea.right),
        PlaceInRange(height, (reference.top + reference.bottom) / 2, workArea.top,
                     workArea.bottom)};
}

int RunMessageLoop() {
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(msg.wParam);
        // Returns -1 when GetMessageW fails, instead of a quit code.
        if (got == -1)
            return -1;
        if (!SkinWindowManager::FilterLoopMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

} // namespace Vellum
