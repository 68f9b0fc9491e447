#pragma once
// Support for tests of programs built on the layer: real input through the X server, running
// the loop until it has nothing left to do, capturing a window's pixels, and answering
// message boxes without a person.

#include "platform/user.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::testing {

// Dispatches queued messages and toolkit events until none is left (after a round trip to
// the X server, so that input injected before the call has arrived). Gives up after the
// given time; returns false when the loop never became idle.
bool RunUntilIdle(int maxMilliseconds = 2000);

// Runs the loop (dispatching messages) until `done` returns true or the time is up.
bool RunUntil(const std::function<bool()>& done, int maxMilliseconds = 5000);

// Input as a user produces it, injected into the X server (XTest). Coordinates are screen
// coordinates; the client forms convert from a window's client area.
bool MovePointer(int screenX, int screenY);
bool MovePointerTo(HWND hwnd, int clientX, int clientY);
bool PressButton(int button, bool down); // 1 left, 2 middle, 3 right
bool Click(HWND hwnd, int clientX, int clientY, int button = 1);
bool TurnWheel(int notches); // positive: away from the user (wheel up)
bool PressKey(int virtualKey, bool down);
bool TapKey(int virtualKey);

// Writes the window's current pixels, as the X server shows them, to a PNG file.
bool CaptureWindowPng(HWND hwnd, const std::string& path);

// Reads a rectangle of the screen (the root window) as the X server shows it, after pending
// drawing has reached the server: row by row, one opaque 0xAARRGGBB value a pixel. Sees window
// shapes and whatever lies under a window, which a capture of the window itself cannot.
bool CaptureScreenPixels(int x, int y, int width, int height, std::vector<uint32_t>& pixels);

// From now on every message box is answered by `responder` once it is on screen; its
// result is the button pressed (0 leaves the box for a person). An empty function ends this.
void SetMessageBoxResponder(
    std::function<int(const std::wstring& text, const std::wstring& caption, UINT type)> responder);

// Whether a window manager runs on the display.
bool HasWindowManager();

} // namespace platform::testing
