// Finding and asking another process's top-level windows, through the X server that every
// instance shares. A top-level window carries its class and title as properties; requests
// arrive as client messages and are carried out by the owner on its own GUI thread.

#include "Gtk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// Maps the X id of each top-level we published to our own handle. OnXEvent acts only on ids found
// here, and PublishIdentity drops entries whose handle core::Lookup no longer finds.
std::unordered_map<unsigned long, HWND> publishedWindows; // X window to our handle

Display* XDisplayOf() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// Passing False lets the server create the atom if no client has made it yet, so every instance
// gets the same atom whichever one runs first.
Atom AtomNamed(const char* name) {
    return XInternAtom(XDisplayOf(), name, False);
}

Atom ClassAtom() {
    return AtomNamed("_QUORVAN_WINDOW_CLASS");
}
Atom TitleAtom() {
    return AtomNamed("_QUORVAN_WINDOW_TITLE");
}
Atom RequestAtom() {
    return AtomNamed("_QUORVAN_WINDOW_REQUEST");
}

// Reads at most 4096 32-bit units, so a value longer than 16384 bytes comes back cut short.
// Succeeds only for 8-bit data; a missing property leaves data null and returns false with out
// untouched.
bool ReadText(Display* display, Window xid, Atom property, std::string& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xid, property, 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success ||
        !data) {
        return false;
    }
    bool ok = format == 8;
    if (ok)
        out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return ok;
}

// Returns 0 when the window has no _NET_WM_PID or it is not a single 32-bit cardinal. Xlib hands
// 32-bit property data back as an array of longs, hence the unsigned long read.
long ReadPid(Display* display, Window xid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, xid, AtomNamed("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

void WriteText(Display* display, Window xid, Atom property, const std::string& text) {
    XChangeProperty(display, xid, property, AtomNamed("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

// A null wanted matches anything; otherwise case is ignored, so "Main" matches a stored "MAIN".
bool Matches(LPCWSTR wanted, const std::string& actual) {
    return !wanted || UpperCase(wanted) == UpperCase(FromUtf8(actual));
}

// Sees every X event of the display; anything that is not a 32-bit request message passes on
// untouched.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != ClientMessage || event->xclient.message_type != RequestAtom() ||
        event->xclient.format != 32)
        return GDK_FILTER_CONTINUE;
    // A request for a window not in the map is still removed, so the toolkit never handles it.
    auto it = publishedWindows.find(event->xclient.window);
    if (it != publishedWindows.end()) {
        const long* l = event->xclient.data.l;
        auto op = static_cast<core::ForeignOp>(l[0]);
        // Only these three ops are carried out; any other value in l[0] is dropped.
        if (op == core::ForeignOp::Show || op == core::ForeignOp::Post ||
            op == core::ForeignOp::Foreground)
            core::ForeignRequest(it->second, op, l[1], l[2], l[3]);
    }
    return GDK_FILTER_REMOVE;
}

} // namespace

void backend::InstallEventFilters() {
    // A null window makes this a filter on every window of the display, which OnXEvent needs
    // because requests target our top-level X ids.
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
}

// Does nothing until the toplevel is realized and has a GdkWindow, so a window published before
// that cannot be found by other processes.
void backend::PublishIdentity(WindowRecord& window) {
    if (!window.backend || !window.backend->toplevel)
        return;
    GdkWindow* gdk = gtk_widget_get_window(window.backend->toplevel);
    if (!gdk)
        return;
    Display* display = XDisplayOf();
    Window xid = gdk_x11_window_get_xid(gdk);
    WriteText(display, xid, ClassAtom(), ToUtf8(window.windowClass->name));
    WriteText(display, xid, TitleAtom(), ToUtf8(window.text));
    // Forget X windows whose owners are gone, then remember this one.
    for (auto it = publishedWindows.begin(); it != publishedWindows.end();)
        it = core::Lookup(it->second) ? std::next(it) : publishedWindows.erase(it);
    publishedWindows[xid] = window.handle;
    // A round trip, not a flush: once the window exists (or is renamed) another process must
    // find it under its new identity, even if it asks the server before we are scheduled.
    XSync(display, False);
}

// A null className or title matches any. Our own windows are skipped by pid; a window without
// _NET_WM_PID reads as pid 0 and is kept.
std::vector<backend::ForeignWindow> backend::FindForeignWindows(LPCWSTR className, LPCWSTR title) {
    std::vector<ForeignWindow> found;
    Display* display = XDisplayOf();
    if (!display)
        return found;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    long self = static_cast<long>(getpid());
    // Windows may be destroyed while the tree is walked; the trap turns the resulting X errors
    // into skipped windows instead of a fatal error.
    gdk_x11_display_error_trap_push(gdkDisplay);
    // A window manager may have put top-level windows inside frames: look a few levels deep.
    std::function<void(Window, int)> walk = [&](Window parent, int depth) {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            std::string cls;
            std::string text;
            // A window carrying the class property is a candidate and is not searched further.
            // Others are descended into while depth is below 3, which reaches at most four levels
            // below the root.
            if (ReadText(display, children[i], ClassAtom(), cls)) {
                long pid = ReadPid(display, children[i]);
                if (pid != self && Matches(className, cls) &&
                    ReadText(display, children[i], TitleAtom(), text) && Matches(title, text))
                    found.push_back(ForeignWindow{children[i], pid});
            } else if (depth < 3) {
                walk(children[i], depth + 1);
            }
        }
        if (children)
            XFree(children);
    };
    walk(DefaultRootWindow(display), 0);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return found;
}

// True only if the window still carries the class property and the same pid, so a destroyed window
// and a reused X id with another owner both read as gone.
bool backend::ForeignAlive(unsigned long xid, long process) {
    Display* display = XDisplayOf();
    if (!display)
        return false;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    std::string cls;
    bool alive = ReadText(display, xid, ClassAtom(), cls) && ReadPid(display, xid) == process;
    // The round trip makes sure any error from the reads above has arrived before the trap is
    // popped and checked.
    XSync(display, False);
    return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && alive;
}

// With NoEventMask the server delivers the message to the client that created the window, where
// OnXEvent picks it up. True means the server accepted it, not that the owner acted on it.
bool backend::SendForeign(unsigned long xid, core::ForeignOp op, long a, long b, long c) {
    Display* display = XDisplayOf();
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = RequestAtom();
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(op);
    event.xclient.data.l[1] = a;
    event.xclient.data.l[2] = b;
    event.xclient.data.l[3] = c;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    Status sent = XSendEvent(display, xid, False, NoEventMask, &event);
    // Waits for the server so that an error for a vanished window is caught by the trap pop below.
    XSync(display, False);
    return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && sent != 0;
}

} // namespace platform
