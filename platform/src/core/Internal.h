#pragma once
// The layer's own records: window classes, windows, thread queues, and the two directions
// between the toolkit-free core and the toolkit backend.

#include "platform/text.h"
#include "platform/user.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct WindowBackend;    // defined by the toolkit backend only
struct WindowPaintState; // defined by the drawing code only

struct WindowClass {
    std::wstring name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
    bool system = false;
};

struct ThreadQueue;

struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // child windows only
    HWND owner = nullptr;  // top-level windows only
    HINSTANCE instance = nullptr;
    HMENU menuOrId = nullptr;
    LONG_PTR userData = 0;
    std::wstring text;
    std::map<std::wstring, HANDLE> properties; // keys upper-cased: names compare without case
    // Top-level: screen coordinates. Child: coordinates in the parent's client area.
    RECT rect{};
    RECT normalRect{}; // the rectangle to restore to from maximised or minimised
    bool maximized = false;
    bool minimized = false;
    bool destroying = false;
    bool created = false;       // past WM_CREATE: geometry changes are reported to the procedure
    std::vector<HWND> children; // z-order, topmost first
    std::shared_ptr<ThreadQueue> queue;
    std::unique_ptr<WindowBackend, void (*)(WindowBackend*)> backend{nullptr, nullptr};
    std::unique_ptr<WindowPaintState, void (*)(WindowPaintState*)> paint{nullptr, nullptr};
    // Another process's top-level window, found by FindWindowW: only a few calls act on it.
    unsigned long foreignWindow = 0;
    // Its owner's process: the X server hands a dead client's window identifiers to later
    // clients, so the identifier alone does not tell one incarnation from the next.
    long foreignProcess = 0;

    bool IsChild() const { return (style & WS_CHILD) != 0 && parent != nullptr; }
    bool IsForeign() const { return foreignWindow != 0; }
};

using WindowPtr = std::shared_ptr<WindowRecord>;

// A message in a thread's queue. Raw input is cooked (hit test, cursor, capture) when it is
// retrieved, as the window system does, so that the hit test sees the current window state.
enum class QueuedKind { Posted, Mouse, Key, Leave };

struct QueuedMessage {
    MSG msg{};
    QueuedKind kind = QueuedKind::Posted;
    bool doubleClick = false; // a button press that completes a double click
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
};

struct TimerRecord {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    unsigned source = 0; // the backend's timeout source
    bool due = false;
};

struct ThreadQueue {
    DWORD threadId = 0;
    bool guiThread = false;
    std::mutex mutex;
    std::condition_variable wake; // for threads that do not run the toolkit's loop
    std::deque<QueuedMessage> messages;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    // Owned by the queue's thread only.
    std::vector<TimerRecord> timers;
    std::condition_variable sentDone;
};

// ---- core services shared by the implementation files -----------------------------------

namespace core {

// Handle table. Lookups are safe from any thread.
WindowPtr Lookup(HWND hwnd);
// Looks the handle up, sets ERROR_INVALID_WINDOW_HANDLE when it is not a live window.
WindowPtr Validate(HWND hwnd);
// Local (this process) top-level windows in creation order.
std::vector<WindowPtr> TopLevelWindows();
HWND RegisterWindow(const WindowPtr& window);
void UnregisterWindow(HWND hwnd);
std::shared_ptr<WindowClass> FindClass(const std::wstring& name, HINSTANCE instance);

std::shared_ptr<ThreadQueue> CurrentQueue();
LRESULT CallProc(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam);
bool PostTo(const std::shared_ptr<ThreadQueue>& queue, const QueuedMessage& entry);
DWORD Now();

// Window geometry helpers.
RECT ScreenRect(const WindowRecord& window);
POINT ClientOrigin(const WindowRecord& window);
WindowPtr TopLevelOf(WindowPtr window);
bool IsVisibleChain(const WindowRecord& window);
bool IsEnabledChain(const WindowRecord& window);
void ApplyWindowPos(const WindowPtr& window, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags, bool fromToolkit);
WPARAM SizeKind(const WindowRecord& window);

// Focus and activation state of the GUI thread.
HWND FocusWindow();
void ForgetWindowInput(HWND hwnd); // focus, capture, tracking, activation: the window is gone
void KillTimersOf(HWND hwnd);
bool CookInput(QueuedMessage& entry);
// The move or size drag the layer carries out itself where no window manager does: while it
// lasts it takes the raw pointer input (true: the input was the drag's).
bool FrameDragInput(const MSG& raw);

// Entry points for the toolkit backend.
void QueueMouse(HWND hwnd, UINT message, WPARAM keyFlags, POINT client, POINT screen);
void QueueWheel(HWND hwnd, UINT message, int delta, WPARAM keyFlags, POINT screen);
void QueueKey(HWND toplevel, UINT message, WPARAM virtualKey, LPARAM keyData, DWORD character);
void PointerLeft(HWND hwnd);
void ToolkitConfigured(HWND hwnd, RECT screenRect);
// A placement reported while the window manager has still to carry out a maximise asked of it.
void ToolkitConfiguredBeforeMaximize(HWND hwnd, RECT screenRect);
void ToolkitStateChanged(HWND hwnd, bool maximized, bool minimized);
void ToolkitActivated(HWND hwnd, bool active);
void ToolkitCloseRequested(HWND hwnd);
// The toolkit draws the window: out-of-date parts are painted (WM_PAINT), then the window's
// pixels are copied to the toolkit's cairo context.
void ToolkitPaint(HWND hwnd, void* cairoContext, RECT area);
void HoverTimerFired();

// Foreign requests that arrive from another process for one of our windows.
enum class ForeignOp : long { Show = 1, Post = 2, Foreground = 3 };
bool MayCrossProcesses(UINT message);
void ForeignRequest(HWND hwnd, ForeignOp op, long a, long b, long c);

} // namespace core

// ---- the toolkit backend, called by the core ------------------------------------------------

namespace backend {

bool Initialize(); // false without a display
bool IsGuiThread();
void RunIteration(bool mayBlock);
bool IterationPending();
void Wakeup();
unsigned AddTimeout(UINT milliseconds, std::function<void()> callback, bool repeat);
void RemoveTimeout(unsigned source);

void CreateNative(WindowRecord& window);
void DestroyNative(WindowRecord& window);
void ShowNative(WindowRecord& window, bool show, bool activate);
void PlaceNative(WindowRecord& window); // apply window.rect
void RestackNative(WindowRecord& window, HWND insertAfter);
void SetTitleNative(WindowRecord& window);
void SetMaximizedNative(WindowRecord& window, bool maximized);
void SetMinimizedNative(WindowRecord& window, bool minimized);
void SetSizeLimitsNative(WindowRecord& window, POINT minTrack, POINT maxTrack);
void ActivateNative(WindowRecord& window);
void FocusNative(WindowRecord& window);
bool BeginDragNative(WindowRecord& window, LRESULT hitTest);
bool LeftButtonHeld(); // the last left press has not been released yet
bool HasWindowManager();
void QueueRedraw(WindowRecord& window, const RECT* rect);           // null: the whole window
void SetShapeNative(WindowRecord& window, const void* cairoRegion); // null: no shape
void SetOpacityNative(WindowRecord& window, double opacity);
void SetCursorNative(WindowRecord* topLevel, HCURSOR cursor);
HCURSOR StandardCursor(LPCWSTR name);
bool PointerPosition(POINT& point);
UINT DoubleClickTime();

struct MonitorData {
    RECT monitor;
    RECT work;
    bool primary;
};
std::vector<MonitorData> Monitors();

// Cross-process.
void PublishIdentity(WindowRecord& window); // class and title readable by other processes
struct ForeignWindow {
    unsigned long xid = 0;
    long process = 0;
};
std::vector<ForeignWindow> FindForeignWindows(LPCWSTR className, LPCWSTR title);
bool ForeignAlive(unsigned long xid, long process);
bool SendForeign(unsigned long xid, core::ForeignOp op, long a, long b, long c);

// Shows a message box; `answer` becomes the pressed button's identifier when the user (or a
// test's responder) answers. The caller runs the message loop meanwhile and calls the
// returned function to take the box down; an empty function means no box could be shown.
std::function<void()> ShowMessageBox(WindowRecord* owner, const std::wstring& text,
                                     const std::wstring& caption, UINT type,
                                     std::shared_ptr<int> answer);

} // namespace backend

// Text conversion at the layer's edges.
std::wstring UpperCase(std::wstring text);

} // namespace platform
