// MessageBoxW: a modal box with its own message loop, so that timers and posted messages of
// the thread's other windows keep flowing while it waits.

#include "Internal.h"

using namespace platform;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (!backend::Initialize()) {
        SetLastError(ERROR_NO_DISPLAY);
        return 0;
    }
    WindowPtr ownerWindow;
    if (owner) {
        ownerWindow = core::Validate(owner);
        if (!ownerWindow || ownerWindow->IsForeign())
            return 0;
        ownerWindow = core::TopLevelOf(ownerWindow);
    }
    auto answer = std::make_shared<int>(0);
    // disabledOwner is true only when the owner was enabled on entry and is disabled here. Only
    // then is it re-enabled and reactivated afterwards, so an owner that was already disabled
    // stays disabled.
    bool disabledOwner = ownerWindow && IsWindowEnabled(ownerWindow->handle);
    if (disabledOwner)
        EnableWindow(ownerWindow->handle, FALSE);
    auto close = backend::ShowMessageBox(ownerWindow.get(), text ? text : L"",
                                         caption ? caption : L"Error", type, answer);
    bool quit = false;
    int quitCode = 0;
    if (close) {
        // The backend stores a nonzero button identifier in answer. Until then this loop pumps the
        // thread's messages and blocks in one toolkit iteration whenever the queue has nothing to
        // retrieve.
        while (*answer == 0) {
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                backend::RunIteration(true);
                continue;
            }
            // WM_QUIT ends the wait at once. It is posted again after the box is gone, so the
            // caller's loop also ends, and the box then reports 0.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        close();
    }
    // A message dispatched during the wait may have destroyed the owner, so it is checked before
    // it is touched again.
    if (disabledOwner && IsWindow(ownerWindow->handle)) {
        EnableWindow(ownerWindow->handle, TRUE);
        SetActiveWindow(ownerWindow->handle);
    }
    if (quit)
        PostQuitMessage(quitCode); // the enclosing loop ends too
    if (!close)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return close && !quit ? *answer : 0;
}
