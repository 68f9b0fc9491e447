#pragma once
// The native window beneath every framework window: registers its class (or a superclass of
// an existing class), binds the native window to the object for its whole life, and runs the
// modal loop. Also the application's message loop.

#include <platform/types.h>
#include <platform/user.h>

namespace Vellum {

class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    // Null until created, and again once the native window is gone.
    HWND GetHWND() const { return hwnd; }
    operator HWND() const { return hwnd; }

    // Registers the class, then creates the window with this object as creation parameter.
    // Null when the class cannot be registered, the superclass is missing or creation fails.
    HWND CreateNativeWindow(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle,
                            int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                            int height = CW_USEDEFAULT, HMENU menu = nullptr);
    HWND CreateNativeWindow(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle,
                            const RECT& rect, HMENU menu = nullptr);

    // Shown normally (activated) with takeFocus, without activation otherwise; hidden when
    // show is false.
    void ShowNativeWindow(bool show = true, bool takeFocus = true);
    // Shows the window with its owner disabled until it closes; the code CloseWithCode gave
    // (0 when the window went without WM_CLOSE). A quit message ends this loop and the
    // outer one.
    UINT RunModal();
    void CloseWithCode(UINT code = 0);
    // Centred on the owner (or in the work area without one), kept inside the work area.
    void CenterOnOwner();
    // The platform has no icon resources yet, so the window keeps the toolkit's icon.
    void SetWindowIcon(UINT resourceId);

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Puts the previous window procedure back when the window was subclassed.
    void Unsubclass();

protected:
    // Not virtual: the first derived window base declares the virtual destructor, after
    // these five operations.
    ~CWindowWnd() = default;

    virtual const wchar_t* ClassName() const = 0;
    // An existing class whose procedure this class wraps; none by default.
    virtual const wchar_t* SuperclassName() const { return nullptr; }
    virtual UINT ClassStyle() const { return 0; }
    // Default: the previous window procedure.
    virtual LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After the native window's last message; the handle is already null.
    virtual void OnWindowFinal(HWND window) { (void)window; }

    WNDPROC PreviousWindowProc() const { return previousProc; }

private:
    enum class Binding { kUserData, kProperty };

    bool RegisterWindowClass();
    bool RegisterSuperclass();
    static LRESULT ClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT SuperclassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT RouteMessage(Binding binding, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam);

    HWND hwnd = nullptr;
    WNDPROC previousProc = DefWindowProcW;
    bool subclassed = false;
};

// Where a window of the given size goes: centred on the reference rectangle, then moved into
// the work area (a window wider or taller than the work area keeps its left or top edge on it).
POINT CenteredPosition(const RECT& reference, const RECT& workArea, int width, int height);

// The application loop: every queued message of the thread, offered to the manager's loop
// filter before translation and dispatch, until WM_QUIT. Returns the quit code.
int RunMessageLoop();

} // namespace Vellum
