#pragma once
// Private to the toolkit backend: the per-window toolkit state and the pieces the backend's
// files share. Nothing outside platform/src/gtk includes this.

#include "../core/Internal.h"

#include <deque>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace platform {

struct WindowBackend {
    GtkWidget* toplevel = nullptr;      // GtkWindow, top-level windows only
    GtkWidget* surface = nullptr;       // GtkLayout: the client area; children are placed in it
    GtkWidget* nativeFocus = nullptr;   // a real toolkit widget that takes keyboard focus
    std::deque<RECT> pendingConfigures; // placements asked for and not yet confirmed
    int expectMaximized = -1;           // a state asked of the window manager, until it agrees
    gint64 expectUntil = 0;
    int expectMinimized = -1;
    gint64 expectMinimizedUntil = 0;
    bool nativeMinimized = false;
    POINT minTrack{1, 1};
    POINT maxTrack{32767, 32767};
    ULONG_PTR cursor = 0; // the cursor last set on the window
    bool cursorSet = false;
};

namespace backend {

// The last pointer button press, which a window-manager drag must start from.
struct PressRecord {
    bool down = false;
    guint button = 0;
    int rootX = 0;
    int rootY = 0;
    guint32 time = 0;
};
const PressRecord& LastPress();

void ConnectPointerSignals(GtkWidget* surface, HWND hwnd);
void ConnectKeySignals(GtkWidget* toplevel, HWND hwnd);
void InstallEventFilters();

} // namespace backend
} // namespace platform
