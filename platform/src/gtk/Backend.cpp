// The toolkit side of windows: GTK 3 on X11. A top-level window is an undecorated GtkWindow
// holding a GtkLayout (its client area); a child window is a GtkLayout placed inside its
// parent's layout, so native children sit exactly over their rectangles.

#include "Gtk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace platform {
namespace {

std::mutex initMutex;
std::atomic<bool> initialized{false};
bool initFailed = false;
std::thread::id guiThread;

constexpr size_t kMaxPendingConfigures = 16;
constexpr gint64 kStateExpectationMicros = 2 * G_USEC_PER_SEC;

struct TimeoutData {
    std::function<void()> callback;
    bool repeat;
};

gboolean TimeoutTrampoline(gpointer data) {
    auto* timeout = static_cast<TimeoutData*>(data);
    bool repeat = timeout->repeat;
    timeout->callback();
    return repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Registered as the destroy notify of each timeout source in AddTimeout, so the TimeoutData is
// freed when GLib drops the source: after a one-shot fires, or when RemoveTimeout destroys it.
void DestroyTimeout(gpointer data) {
    delete static_cast<TimeoutData*>(data);
}

// The deleter stored in the unique_ptr that CreateNative puts on WindowRecord::backend.
void DeleteBackend(WindowBackend* backend) {
    delete backend;
}

// The GtkLayout of the window's parent, or null when the parent handle is unknown or has no
// backend; a child is then created or moved without being placed in any layout.
GtkWidget* ParentSurface(const WindowRecord& window) {
    auto parent = core::Lookup(window.parent);
    return parent && parent->backend ? parent->backend->surface : nullptr;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// --- top-level signals -----------------------------------------------------------------------

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    // The handle travels as signal user data and is looked up again on every event, so an event
    // that arrives after the record or its backend is gone does nothing.
    HWND hwnd = static_cast<HWND>(data);
    auto window = core::Lookup(hwnd);
    if (!window || !window->backend)
        return FALSE;
    RECT r{event->x, event->y, event->x + event->width, event->y + event->height};
    auto& pending = window->backend->pendingConfigures;
    // pendingConfigures holds, oldest first, the rectangles requested by CreateNative and
    // PlaceNative. Example: with [A, B, C] queued, an event reporting B erases A and B; C is still
    // awaited, so B is not passed on. An event matching none of them clears the queue and is
    // reported.
    auto match =
        std::find_if(pending.begin(), pending.end(), [&](const RECT& p) { return SameRect(p, r); });
    if (match != pending.end()) {
        pending.erase(pending.begin(), match + 1);
        // An answer to an older request: a newer one is on its way.
        if (!pending.empty())
            return FALSE;
    } else {
        pending.clear(); // the window manager or a drag decided
    }
    const auto& b = *window->backend;
    // expectMaximized is -1 for no expectation, 0 or 1 for the state SetMaximizedNative asked for.
    // While a maximise is awaited, geometry is reported through the before-maximize path instead
    // of as an ordinary move.
    if (b.expectMaximized == 1 && g_get_monotonic_time() < b.expectUntil)
        core::ToolkitConfiguredBeforeMaximize(hwnd, r);
    else
        core::ToolkitConfigured(hwnd, r);
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    auto window = core::Lookup(hwnd);
    // Without a window manager, state events are not passed on; the state core asked for stands.
    if (!window || !window->backend || !backend::HasWindowManager())
        return FALSE;
    auto& b = *window->backend;
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // While a requested state is awaited and its two seconds have not run out, every state event
    // is swallowed. The one showing the requested state only ends the wait; it is not reported.
    // Once the wait is over or cleared, the next event is reported.
    if (b.expectMaximized >= 0 && g_get_monotonic_time() < b.expectUntil) {
        // Until the window manager has done what we asked, older states are history.
        if (maximized == (b.expectMaximized == 1))
            b.expectMaximized = -1;
        return FALSE;
    }
    // Reached only when no maximise is awaited or its time has run out; either way the expectation
    // is dropped. A pending maximise expectation also holds back minimise reports.
    b.expectMaximized = -1;
    if (b.expectMinimized >= 0 && g_get_monotonic_time() < b.expectMinimizedUntil) {
        if (minimized == (b.expectMinimized == 1))
            b.expectMinimized = -1;
        return FALSE;
    }
    b.expectMinimized = -1;
    core::ToolkitStateChanged(hwnd, maximized, minimized);
    return FALSE;
}

gboolean OnFocusChange(GtkWidget*, GdkEventFocus* event, gpointer data) {
    // Focus-in and focus-out share this handler; event->in tells them apart.
    core::ToolkitActivated(static_cast<HWND>(data), event->in != 0);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    core::ToolkitCloseRequested(static_cast<HWND>(data));
    // Returning TRUE stops GTK from destroying the window; closing is left to core.
    return TRUE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    GdkRectangle clip{};
    // An empty clip means there is nothing to paint. The clip is in the surface's coordinates,
    // which are the client coordinates of the window.
    if (!gdk_cairo_get_clip_rectangle(cr, &clip))
        return FALSE;
    core::ToolkitPaint(static_cast<HWND>(data), cr,
                       RECT{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
    return FALSE;
}

void ApplySizeHints(WindowRecord& window) {
    auto& b = *window.backend;
    // Child windows have no GtkWindow to take hints.
    if (!b.toplevel)
        return;
    // The limits bind the user's sizing only: never below the size the program set itself.
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    GdkGeometry geometry{};
    // Example: minTrack (200, 100), maxTrack (800, 600) and a set size of 150 x 400 give a minimum
    // of 150 x 100 and a maximum of 800 x 600. A minimum never drops below 1.
    geometry.min_width = std::max(1, std::min<int>(b.minTrack.x, width));
    geometry.min_height = std::max(1, std::min<int>(b.minTrack.y, height));
    geometry.max_width = std::max<int>(b.maxTrack.x, width);
    geometry.max_height = std::max<int>(b.maxTrack.y, height);
    gtk_window_set_geometry_hints(
        GTK_WINDOW(b.toplevel), nullptr, &geometry,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// The standard cursors by identifier, with their names in the cursor theme.
const std::map<WORD, const char*> kCursorNames = {
    {32512, "default"},   {32513, "text"},        {32514, "wait"},        {32515, "crosshair"},
    {32516, "default"},   {32642, "nwse-resize"}, {32643, "nesw-resize"}, {32644, "ew-resize"},
    {32645, "ns-resize"}, {32646, "move"},        {32648, "not-allowed"}, {32649, "pointer"},
    {32650, "progress"},  {32651, "help"},
};

// Null until the surface is realised; child surfaces are realised only when GTK needs them.
GdkWindow* SurfaceWindow(const WindowRecord& window) {
    if (!window.backend || !window.backend->surface)
        return nullptr;
    return gtk_widget_get_window(window.backend->surface);
}

} // namespace

// ---- initialisation and the loop --------------------------------------------------------

bool backend::Initialize() {
    // Fast path without the lock once initialisation has succeeded; the acquire pairs with the
    // release store below, so guiThread is visible to any thread that sees the flag.
    if (initialized.load(std::memory_order_acquire))
        return true;
    std::lock_guard lock(initMutex);
    // A failed gtk_init_check is remembered, so later calls return false without retrying.
    if (initialized.load() || initFailed)
        return initialized.load();
    // Only X11 is allowed, since this code calls X11-specific GDK functions such as
    // gdk_x11_get_server_time and gdk_x11_screen_get_window_manager_name.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        initFailed = true;
        return false;
    }
    // The thread that initialises GTK becomes the GUI thread that IsGuiThread checks against.
    guiThread = std::this_thread::get_id();
    initialized.store(true, std::memory_order_release);
    InstallEventFilters();
    return true;
}

bool backend::IsGuiThread() {
    return initialized.load(std::memory_order_acquire) && std::this_thread::get_id() == guiThread;
}

void backend::RunIteration(bool mayBlock) {
    // Runs one iteration of the default GLib main context; with mayBlock it waits until some
    // source is ready.
    g_main_context_iteration(nullptr, mayBlock);
}
bool backend::IterationPending() {
    return g_main_context_pending(nullptr);
}
void backend::Wakeup() {
    g_main_context_wakeup(nullptr);
}

unsigned backend::AddTimeout(UINT milliseconds, std::function<void()> callback, bool repeat) {
    // The returned GLib source id is nonzero and is what RemoveTimeout expects. Ownership of data
    // passes to the source.
    auto* data = new TimeoutData{std::move(callback), repeat};
    return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, TimeoutTrampoline, data,
                              DestroyTimeout);
}

void backend::RemoveTimeout(unsigned source) {
    // Zero is not a valid source id, so it stands for "no timeout".
    if (!source)
        return;
    // One-shot sources are gone once they fired; destroying those is not an error.
    if (GSource* s = g_main_context_find_source_by_id(nullptr, source))
        g_source_destroy(s);
}

// ---- windows ------------------------------------------------------------------------------

void backend::CreateNative(WindowRecord& window) {
    // The backend is attached before any widget exists, and the handle is given to every signal as
    // user data.
    auto* b = new WindowBackend;
    window.backend = std::unique_ptr<WindowBackend, void (*)(WindowBackend*)>(b, DeleteBackend);
    gpointer data = window.handle;
    // Sizes are clamped to at least one pixel, so an empty or inverted rectangle still yields a
    // widget.
    int width = std::max<int>(1, window.rect.right - window.rect.left);
    int height = std::max<int>(1, window.rect.bottom - window.rect.top);

    // The layout is the client area in both cases: for a child it is the whole native window, for
    // a top-level it fills the GtkWindow.
    b->surface = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_app_paintable(b->surface, TRUE);
    gtk_widget_add_events(b->surface, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                          GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                          GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(b->surface, "draw", G_CALLBACK(OnDraw), data);
    ConnectPointerSignals(b->surface, window.handle);

    if (window.IsChild()) {
        // A child's size is fixed through its size request, and its position is the rect's origin
        // inside the parent's layout, i.e. in parent client coordinates.
        gtk_widget_set_size_request(b->surface, width, height);
        if (GtkWidget* parent = ParentSurface(window))
            gtk_layout_put(GTK_LAYOUT(parent), b->surface, window.rect.left, window.rect.top);
        // Created hidden: ShowWindow makes it visible.
        return;
    }

    // WS_EX_NOACTIVATE gives a GTK popup window, which on X11 is override-redirect and so bypasses
    // the window manager.
    bool popup = (window.exStyle & WS_EX_NOACTIVATE) != 0;
    b->toplevel = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(b->toplevel);
    gtk_window_set_decorated(gw, FALSE);
    gtk_window_set_title(gw, ToUtf8(window.text).c_str());
    if (window.exStyle & WS_EX_TOOLWINDOW) {
        gtk_window_set_skip_taskbar_hint(gw, TRUE);
        gtk_window_set_skip_pager_hint(gw, TRUE);
    }
    if (window.exStyle & WS_EX_TOPMOST)
        gtk_window_set_keep_above(gw, TRUE);
    // An owner with a top-level makes this window transient for it.
    if (auto owner = core::Lookup(window.owner);
        owner && owner->backend && owner->backend->toplevel)
        gtk_window_set_transient_for(gw, GTK_WINDOW(owner->backend->toplevel));
    gtk_window_set_default_size(gw, width, height);
    gtk_window_move(gw, window.rect.left, window.rect.top);
    gtk_widget_add_events(b->toplevel, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                           GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(b->toplevel, "configure-event", G_CALLBACK(OnConfigure), data);
    g_signal_connect(b->toplevel, "window-state-event", G_CALLBACK(OnWindowState), data);
    g_signal_connect(b->toplevel, "focus-in-event", G_CALLBACK(OnFocusChange), data);
    g_signal_connect(b->toplevel, "focus-out-event", G_CALLBACK(OnFocusChange), data);
    g_signal_connect(b->toplevel, "delete-event", G_CALLBACK(OnDelete), data);
    ConnectKeySignals(b->toplevel, window.handle);
    gtk_container_add(GTK_CONTAINER(b->toplevel), b->surface);
    gtk_widget_show(b->surface);
    // Realised at once, so that other processes can find the window while it is hidden.
    gtk_widget_realize(b->toplevel);
    // The initial rectangle is queued so that the first configure event reporting it is recognised
    // as our own request.
    b->pendingConfigures.push_back(window.rect);
}

void backend::DestroyNative(WindowRecord& window) {
    if (!window.backend)
        return;
    // A top-level's GtkWindow is destroyed together with its layout; a child destroys only its
    // layout.
    GtkWidget* widget =
        window.backend->toplevel ? window.backend->toplevel : window.backend->surface;
    // The pointers are cleared before destruction, so nothing reached while GTK tears the widgets
    // down finds them on the backend.
    window.backend->toplevel = nullptr;
    window.backend->surface = nullptr;
    if (widget) {
        // Handlers on this widget that carry this handle are disconnected first, so destruction
        // emits nothing into core for a window that is going away.
        g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             window.handle);
        gtk_widget_destroy(widget);
    }
    window.backend.reset();
}

void backend::ShowNative(WindowRecord& window, bool show, bool activate) {
    if (!window.backend)
        return;
    auto& b = *window.backend;
    if (!b.toplevel) {
        // Children are only shown or hidden inside their parent's layout; activation does not
        // apply to them.
        gtk_widget_set_visible(b.surface, show);
        return;
    }
    if (!show) {
        gtk_widget_hide(b.toplevel);
        return;
    }
    if (window.minimized && !HasWindowManager())
        return; // without a window manager a minimised window is kept unmapped
    // Whether mapping takes focus is set just before showing. PlaceNative runs first so the window
    // maps at its current rectangle and size limits.
    gtk_window_set_focus_on_map(GTK_WINDOW(b.toplevel), activate);
    PlaceNative(window);
    gtk_widget_show(b.toplevel);
}

void backend::PlaceNative(WindowRecord& window) {
    if (!window.backend)
        return;
    auto& b = *window.backend;
    int x = window.rect.left;
    int y = window.rect.top;
    int width = std::max<int>(1, window.rect.right - window.rect.left);
    int height = std::max<int>(1, window.rect.bottom - window.rect.top);
    if (!b.toplevel) {
        // A child is resized through its size request and moved inside the parent's layout;
        // neither goes through the configure queue.
        gtk_widget_set_size_request(b.surface, width, height);
        if (GtkWidget* parent = ParentSurface(window))
            gtk_layout_move(GTK_LAYOUT(parent), b.surface, x, y);
        return;
    }
    if (window.maximized && HasWindowManager())
        return; // the window manager places maximised windows
    ApplySizeHints(window);
    // At kMaxPendingConfigures (16) entries, the oldest request is dropped to make room, so the
    // queue stays bounded during bursts of moves.
    if (b.pendingConfigures.size() >= kMaxPendingConfigures)
        b.pendingConfigures.pop_front();
    // Queued before the move and resize, so the configure event that answers them matches.
    b.pendingConfigures.push_back(window.rect);
    gtk_window_move(GTK_WINDOW(b.toplevel), x, y);
    gtk_window_resize(GTK_WINDOW(b.toplevel), width, height);
}

void backend::RestackNative(WindowRecord& window, HWND insertAfter) {
    if (!window.backend)
        return;
    auto& b = *window.backend;
    if (b.toplevel) {
        GtkWindow* gw = GTK_WINDOW(b.toplevel);
        // HWND_TOPMOST and HWND_NOTOPMOST only toggle keep-above. After that, HWND_BOTTOM lowers a
        // top-level and anything else raises it; a top-level is never placed relative to one
        // particular sibling.
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
            gtk_window_set_keep_above(gw, insertAfter == HWND_TOPMOST);
        GdkWindow* gdk = gtk_widget_get_window(b.toplevel);
        if (!gdk)
            return;
        if (insertAfter == HWND_BOTTOM)
            gdk_window_lower(gdk);
        else
            gdk_window_raise(gdk);
        return;
    }
    GdkWindow* gdk = SurfaceWindow(window);
    if (!gdk)
        return;
    // For children, HWND_BOTTOM lowers and the three special handles raise. Any other handle puts
    // this window just below that sibling's native window. An unknown handle, or a sibling with no
    // realised surface, changes nothing.
    if (insertAfter == HWND_BOTTOM) {
        gdk_window_lower(gdk);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
               insertAfter == HWND_NOTOPMOST) {
        gdk_window_raise(gdk);
    } else if (auto sibling = core::Lookup(insertAfter)) {
        if (GdkWindow* other = SurfaceWindow(*sibling))
            gdk_window_restack(gdk, other, FALSE);
    }
}

void backend::SetTitleNative(WindowRecord& window) {
    if (!window.backend || !window.backend->toplevel)
        return;
    gtk_window_set_title(GTK_WINDOW(window.backend->toplevel), ToUtf8(window.text).c_str());
    PublishIdentity(window);
}

void backend::SetMaximizedNative(WindowRecord& window, bool maximized) {
    if (!window.backend || !window.backend->toplevel)
        return;
    auto& b = *window.backend;
    // Arms the expectation that OnConfigure and OnWindowState check; after kStateExpectationMicros
    // (two seconds) state events are trusted again.
    b.expectMaximized = maximized ? 1 : 0;
    b.expectUntil = g_get_monotonic_time() + kStateExpectationMicros;
    if (maximized)
        gtk_window_maximize(GTK_WINDOW(b.toplevel));
    else
        gtk_window_unmaximize(GTK_WINDOW(b.toplevel));
}

void backend::SetMinimizedNative(WindowRecord& window, bool minimized) {
    if (!window.backend || !window.backend->toplevel)
        return;
    auto& b = *window.backend;
    // nativeMinimized filters repeated requests, so the window manager is asked only when the
    // state changes.
    if (b.nativeMinimized == minimized)
        return;
    b.nativeMinimized = minimized;
    GtkWindow* gw = GTK_WINDOW(b.toplevel);
    if (HasWindowManager()) {
        b.expectMinimized = minimized ? 1 : 0;
        b.expectMinimizedUntil = g_get_monotonic_time() + kStateExpectationMicros;
        if (minimized)
            gtk_window_iconify(gw);
        else
            gtk_window_deiconify(gw);
        return;
    }
    // Without a window manager nobody keeps icons: a minimised window is simply unmapped.
    if (minimized)
        gtk_widget_hide(b.toplevel);
    else if (window.style & WS_VISIBLE)
        gtk_widget_show(b.toplevel);
}

void backend::SetSizeLimitsNative(WindowRecord& window, POINT minTrack, POINT maxTrack) {
    if (!window.backend || !window.backend->toplevel)
        return;
    window.backend->minTrack = minTrack;
    window.backend->maxTrack = maxTrack;
    ApplySizeHints(window);
}

void backend::ActivateNative(WindowRecord& window) {
    if (!window.backend || !window.backend->toplevel || !(window.style & WS_VISIBLE) ||
        window.minimized)
        return;
    GtkWidget* top = window.backend->toplevel;
    GdkWindow* gdk = gtk_widget_get_window(top);
    // A window not yet realised or mapped cannot take focus now, so it is set to take focus when
    // it is mapped.
    if (!gdk || !gtk_widget_get_mapped(top)) {
        gtk_window_set_focus_on_map(GTK_WINDOW(top), TRUE);
        return;
    }
    // A fresh server time: window managers refuse focus requests that look stale.
    guint32 time = gdk_x11_get_server_time(gdk);
    gdk_window_raise(gdk);
    gdk_window_focus(gdk, time);
}

void backend::FocusNative(WindowRecord& window) {
    if (window.backend && window.backend->nativeFocus)
        gtk_widget_grab_focus(window.backend->nativeFocus);
}

bool backend::BeginDragNative(WindowRecord& window, LRESULT hitTest) {
    if (!window.backend || !window.backend->toplevel)
        return false;
    // GTK starts move and resize drags from the button, root coordinates and timestamp of the
    // press that began them; without a held press no drag starts.
    const PressRecord& press = LastPress();
    if (!press.down)
        return false;
    GtkWindow* gw = GTK_WINDOW(window.backend->toplevel);
    if (hitTest == HTCAPTION) {
        gtk_window_begin_move_drag(gw, press.button, press.rootX, press.rootY, press.time);
        return true;
    }
    static const std::map<LRESULT, GdkWindowEdge> edges = {
        {HTLEFT, GDK_WINDOW_EDGE_WEST},
        {HTRIGHT, GDK_WINDOW_EDGE_EAST},
        {HTTOP, GDK_WINDOW_EDGE_NORTH},
        {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
        {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST},
        {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
        {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST},
        {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST},
    };
    auto edge = edges.find(hitTest);
    // Hit-test codes other than the caption and the eight edges start no drag and return false.
    if (edge == edges.end())
        return false;
    gtk_window_begin_resize_drag(gw, edge->second, press.button, press.rootX, press.rootY,
                                 press.time);
    return true;
}

void backend::QueueRedraw(WindowRecord& window, const RECT* rect) {
    if (!window.backend || !window.backend->surface)
        return;
    // The rectangle is in the surface's client coordinates; a null rect repaints the whole
    // surface.
    if (rect)
        gtk_widget_queue_draw_area(window.backend->surface, rect->left, rect->top,
                                   rect->right - rect->left, rect->bottom - rect->top);
    else
        gtk_widget_queue_draw(window.backend->surface);
}

void backend::SetShapeNative(WindowRecord& window, const void* cairoRegion) {
    if (!window.backend)
        return;
    auto* region = static_cast<const cairo_region_t*>(cairoRegion);
    if (window.backend->toplevel) {
        // A top-level takes the shape on the widget, so GTK applies it to the window.
        gtk_widget_shape_combine_region(window.backend->toplevel,
                                        const_cast<cairo_region_t*>(region));
        return;
    }
    GtkWidget* surface = window.backend->surface;
    // A child is realised first so that it has a GdkWindow to shape.
    gtk_widget_realize(surface);
    if (GdkWindow* gdk = gtk_widget_get_window(surface))
        gdk_window_shape_combine_region(gdk, region, 0, 0);
}

void backend::SetOpacityNative(WindowRecord& window, double opacity) {
    if (window.backend && window.backend->toplevel)
        gtk_widget_set_opacity(window.backend->toplevel, opacity);
}

bool backend::HasWindowManager() {
    // Initialises GTK if needed; when initialisation fails, the answer is false.
    if (!Initialize())
        return false;
    GdkScreen* screen = gdk_screen_get_default();
    // GDK names the window manager "unknown" when none is found on the screen.
    return screen && std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

// ---- cursors and the pointer --------------------------------------------------------------

HCURSOR backend::StandardCursor(LPCWSTR name) {
    // Standard cursors are passed as an integer identifier cast to a pointer, and its low word is
    // read here; an identifier missing from kCursorNames gives a null cursor.
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (!kCursorNames.count(id))
        return nullptr;
    // The identifier itself is the handle: it is stable and cannot be confused with another.
    return reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(id));
}

void backend::SetCursorNative(WindowRecord* topLevel, HCURSOR cursor) {
    if (!topLevel || !topLevel->backend || !topLevel->backend->toplevel)
        return;
    GdkWindow* gdk = gtk_widget_get_window(topLevel->backend->toplevel);
    auto key = reinterpret_cast<ULONG_PTR>(cursor);
    // Nothing is done when the same handle is already set on this window, or the window is not
    // realised.
    if (!gdk || (topLevel->backend->cursorSet && topLevel->backend->cursor == key))
        return;
    // Shapes are made once and kept: the handle is the standard cursor's identifier, and a
    // null cursor hides the pointer.
    static std::map<ULONG_PTR, GdkCursor*> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        GdkDisplay* display = gdk_display_get_default();
        auto name = kCursorNames.find(static_cast<WORD>(key));
        // A null handle becomes the blank cursor and a known identifier becomes its theme name.
        // Any other handle caches null, which makes the GdkWindow use its parent's cursor.
        GdkCursor* created = !cursor ? gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR)
                             : name == kCursorNames.end()
                                 ? nullptr
                                 : gdk_cursor_new_from_name(display, name->second);
        it = cache.emplace(key, created).first;
    }
    topLevel->backend->cursor = key;
    topLevel->backend->cursorSet = true;
    gdk_window_set_cursor(gdk, it->second);
}

bool backend::PointerPosition(POINT& point) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer)
        return false;
    int x = 0;
    int y = 0;
    // The position is in root-window coordinates of the default seat's pointer.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    point = POINT{x, y};
    return true;
}

UINT backend::DoubleClickTime() {
    gint time = 500;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &time, nullptr);
    // 500 ms is used when no settings object exists or the setting is not positive.
    return static_cast<UINT>(time > 0 ? time : 500);
}

std::vector<backend::MonitorData> backend::Monitors() {
    std::vector<MonitorData> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return out;
    int count = gdk_display_get_n_monitors(display);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle g{};
        GdkRectangle w{};
        gdk_monitor_get_geometry(monitor, &g);
        // The geometry is the whole monitor; the work area is what is left for windows after
        // panels.
        gdk_monitor_get_workarea(monitor, &w);
        out.push_back(MonitorData{RECT{g.x, g.y, g.x + g.width, g.y + g.height},
                                  RECT{w.x, w.y, w.x + w.width, w.y + w.height},
                                  primary ? monitor == primary : i == 0});
    }
    return out;
}

} // namespace platform
