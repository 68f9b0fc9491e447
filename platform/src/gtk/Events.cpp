// The one place where toolkit input becomes the platform's input messages: pointer motion,
// buttons, wheel, crossing and keys, with the platform's parameter packing.

#include "Gtk.h"

#include <map>
#include <set>

namespace platform {
namespace {

// Replaced by every press and cleared by the release of the same button; read by LastPress and
// LeftButtonHeld.
backend::PressRecord lastPress;
// Codes are added on press and removed on release, so a press whose code is already present is a
// repeat.
std::set<guint16> keysDown; // hardware key codes held down, for the repeat bit

// One row per supported pointer button: its X button number, its down and up messages, and the
// flag it adds to the key flags.
struct ButtonRow {
    guint button;
    UINT down;
    UINT up;
    WPARAM flag;
};

// Pointer buttons: X button number, messages and key flag. Double clicks are detected by the
// layer itself (the toolkit reports them in a different order than the platform does).
constexpr ButtonRow kButtons[] = {
    {1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
    {2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON},
    {3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
};

struct ModifierRow {
    guint mask;
    WPARAM flag;
};

// Maps toolkit modifier masks to the platform's key flags; other modifiers, such as Alt, set no
// flag.
constexpr ModifierRow kModifiers[] = {
    {GDK_BUTTON1_MASK, MK_LBUTTON}, {GDK_BUTTON2_MASK, MK_MBUTTON}, {GDK_BUTTON3_MASK, MK_RBUTTON},
    {GDK_SHIFT_MASK, MK_SHIFT},     {GDK_CONTROL_MASK, MK_CONTROL},
};

// For example, a state of Shift plus button 1 gives MK_SHIFT | MK_LBUTTON.
WPARAM KeyFlags(guint state) {
    WPARAM flags = 0;
    for (const auto& row : kModifiers)
        if (state & row.mask)
            flags |= row.flag;
    return flags;
}

// Returns null for buttons not in kButtons, such as 4 and above.
const ButtonRow* FindButton(guint button) {
    for (const auto& row : kButtons)
        if (row.button == button)
            return &row;
    return nullptr;
}

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
POINT Client(double x, double y) {
    return POINT{static_cast<LONG>(x < 0 ? x - 0.5 : x + 0.5),
                 static_cast<LONG>(y < 0 ? y - 0.5 : y + 0.5)};
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    // Sends the position relative to the surface and the position on the screen, both rounded.
    core::QueueMouse(static_cast<HWND>(data), WM_MOUSEMOVE, KeyFlags(event->state),
                     Client(event->x, event->y), Client(event->x_root, event->y_root));
    return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE; // the toolkit's own double and triple press events
    // Unknown buttons return FALSE so the toolkit's other handlers can still act on them.
    const ButtonRow* row = FindButton(event->button);
    if (!row)
        return FALSE;
    bool down = event->type == GDK_BUTTON_PRESS;
    // The state is the one before the event; the message carries the one after it.
    WPARAM flags = KeyFlags(event->state);
    // A left press with an empty state sends MK_LBUTTON; a left release, whose state still holds
    // GDK_BUTTON1_MASK, sends it cleared.
    flags = down ? (flags | row->flag) : (flags & ~row->flag);
    // Screen coordinates and event time are kept so a later window-manager drag can start from
    // this press. A release of a different button leaves the record as it is.
    if (down)
        lastPress = backend::PressRecord{true, event->button, static_cast<int>(event->x_root),
                                         static_cast<int>(event->y_root), event->time};
    else if (event->button == lastPress.button)
        lastPress.down = false;
    core::QueueMouse(static_cast<HWND>(data), down ? row->down : row->up, flags,
                     Client(event->x, event->y), Client(event->x_root, event->y_root));
    return TRUE;
}

// Each discrete notch is one WHEEL_DELTA, up and right positive; left and right become horizontal
// wheel messages.
gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    UINT message = WM_MOUSEWHEEL;
    int delta = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
        delta = WHEEL_DELTA;
        break;
    case GDK_SCROLL_DOWN:
        delta = -WHEEL_DELTA;
        break;
    case GDK_SCROLL_LEFT:
        message = WM_MOUSEHWHEEL;
        delta = -WHEEL_DELTA;
        break;
    case GDK_SCROLL_RIGHT:
        message = WM_MOUSEHWHEEL;
        delta = WHEEL_DELTA;
        break;
    case GDK_SCROLL_SMOOTH: {
        double dx = 0;
        double dy = 0;
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
        if (dy != 0) {
            // Smooth deltas are scaled by WHEEL_DELTA, with the sign flipped for the vertical
            // axis: dy 0.5 gives -60. The vertical axis wins when both move.
            delta = static_cast<int>(-dy * WHEEL_DELTA);
        } else {
            message = WM_MOUSEHWHEEL;
            delta = static_cast<int>(dx * WHEEL_DELTA);
        }
        break;
    }
    }
    // Truncation turns deltas under 1/WHEEL_DELTA into 0, and those events send nothing. The wheel
    // message carries the screen position.
    if (delta)
        core::QueueWheel(static_cast<HWND>(data), message, delta, KeyFlags(event->state),
                         Client(event->x_root, event->y_root));
    return TRUE;
}

// The toolkit delivers a pointer motion that arrived together with a crossing only at its next
// frame, and asks for none itself: without this, the last position of a move into or out of
// a child window would wait for whatever input comes next.
void FlushHeldMotion(GtkWidget* widget) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
}

gboolean OnEnter(GtkWidget* widget, GdkEventCrossing*, gpointer) {
    FlushHeldMotion(widget);
    // FALSE lets the crossing go on to the toolkit's own handlers.
    return FALSE;
}

gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
    FlushHeldMotion(widget);
    // Moving into a child window is reported by the child's first motion instead.
    if (event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    // Crossings caused by a grab starting are ignored, so opening a grab does not report the
    // pointer as gone; the grab's release still counts.
    if (event->mode != GDK_CROSSING_NORMAL && event->mode != GDK_CROSSING_UNGRAB)
        return FALSE;
    core::PointerLeft(static_cast<HWND>(data));
    return FALSE;
}

// ---- keys -----------------------------------------------------------------------------------

const std::map<guint, int>& NamedKeys() {
    // Built once, on first call. Keypad navigation keys share the main keys' codes; IsExtended
    // tells them apart.
    static const std::map<guint, int> keys = {
        {GDK_KEY_BackSpace, VK_BACK},
        {GDK_KEY_Tab, VK_TAB},
        {GDK_KEY_ISO_Left_Tab, VK_TAB},
        {GDK_KEY_Clear, VK_CLEAR},
        {GDK_KEY_Return, VK_RETURN},
        {GDK_KEY_KP_Enter, VK_RETURN},
        {GDK_KEY_Shift_L, VK_SHIFT},
        {GDK_KEY_Shift_R, VK_SHIFT},
        {GDK_KEY_Control_L, VK_CONTROL},
        {GDK_KEY_Control_R, VK_CONTROL},
        {GDK_KEY_Alt_L, VK_MENU},
        {GDK_KEY_Alt_R, VK_MENU},
        {GDK_KEY_Meta_L, VK_MENU},
        {GDK_KEY_ISO_Level3_Shift, VK_MENU},
        {GDK_KEY_Pause, VK_PAUSE},
        {GDK_KEY_Caps_Lock, VK_CAPITAL},
        {GDK_KEY_Escape, VK_ESCAPE},
        {GDK_KEY_space, VK_SPACE},
        {GDK_KEY_Page_Up, VK_PRIOR},
        {GDK_KEY_Page_Down, VK_NEXT},
        {GDK_KEY_End, VK_END},
        {GDK_KEY_Home, VK_HOME},
        {GDK_KEY_Left, VK_LEFT},
        {GDK_KEY_Up, VK_UP},
        {GDK_KEY_Right, VK_RIGHT},
        {GDK_KEY_Down, VK_DOWN},
        {GDK_KEY_Print, VK_SNAPSHOT},
        {GDK_KEY_Insert, VK_INSERT},
        {GDK_KEY_Delete, VK_DELETE},
        {GDK_KEY_Super_L, VK_LWIN},
        {GDK_KEY_Super_R, VK_RWIN},
        {GDK_KEY_Menu, VK_APPS},
        {GDK_KEY_KP_Multiply, VK_MULTIPLY},
        {GDK_KEY_KP_Add, VK_ADD},
        {GDK_KEY_KP_Separator, VK_SEPARATOR},
        {GDK_KEY_KP_Subtract, VK_SUBTRACT},
        {GDK_KEY_KP_Decimal, VK_DECIMAL},
        {GDK_KEY_KP_Divide, VK_DIVIDE},
        {GDK_KEY_KP_Home, VK_HOME},
        {GDK_KEY_KP_End, VK_END},
        {GDK_KEY_KP_Left, VK_LEFT},
        {GDK_KEY_KP_Right, VK_RIGHT},
        {GDK_KEY_KP_Up, VK_UP},
        {GDK_KEY_KP_Down, VK_DOWN},
        {GDK_KEY_KP_Page_Up, VK_PRIOR},
        {GDK_KEY_KP_Page_Down, VK_NEXT},
        {GDK_KEY_KP_Insert, VK_INSERT},
        {GDK_KEY_KP_Delete, VK_DELETE},
        {GDK_KEY_Num_Lock, VK_NUMLOCK},
        {GDK_KEY_Scroll_Lock, VK_SCROLL},
        {GDK_KEY_semicolon, VK_OEM_1},
        {GDK_KEY_equal, VK_OEM_PLUS},
        {GDK_KEY_comma, VK_OEM_COMMA},
        {GDK_KEY_minus, VK_OEM_MINUS},
        {GDK_KEY_period, VK_OEM_PERIOD},
        {GDK_KEY_slash, VK_OEM_2},
        {GDK_KEY_grave, VK_OEM_3},
        {GDK_KEY_bracketleft, VK_OEM_4},
        {GDK_KEY_backslash, VK_OEM_5},
        {GDK_KEY_bracketright, VK_OEM_6},
        {GDK_KEY_apostrophe, VK_OEM_7},
    };
    return keys;
}

// Keys that the platform reports with the "extended" bit.
bool IsExtended(int vk, guint keyval) {
    switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
        // Keypad keysyms lie between KP_Space and KP_9, so keypad Home is not extended while the
        // main Home is; keypad divide is always extended.
        return keyval < GDK_KEY_KP_Space || keyval > GDK_KEY_KP_9 || vk == VK_DIVIDE;
    }
    // Outside that group, only keypad Enter, right Control and right Alt are extended.
    return keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_Control_R || keyval == GDK_KEY_Alt_R;
}

// The virtual key is that of the unshifted key, whatever the modifiers make of it.
int VirtualKey(const GdkEventKey* event) {
    guint base = event->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    guint unshifted = 0;
    // Translating the hardware code with no modifiers gives the key's own symbol: Shift+1 arrives
    // as an exclamation mark but yields '1' here. If translation fails, the event's keyval is
    // used.
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                            static_cast<GdkModifierType>(0), event->group,
                                            &unshifted, nullptr, nullptr, nullptr))
        base = unshifted;
    // Letters map to the uppercase code whatever their case, so 'a' and 'A' both give 'A'.
    if (base >= GDK_KEY_a && base <= GDK_KEY_z)
        return static_cast<int>('A' + (base - GDK_KEY_a));
    if (base >= GDK_KEY_A && base <= GDK_KEY_Z)
        return static_cast<int>('A' + (base - GDK_KEY_A));
    if (base >= GDK_KEY_0 && base <= GDK_KEY_9)
        return static_cast<int>('0' + (base - GDK_KEY_0));
    if (base >= GDK_KEY_KP_0 && base <= GDK_KEY_KP_9)
        return VK_NUMPAD0 + static_cast<int>(base - GDK_KEY_KP_0);
    if (base >= GDK_KEY_F1 && base <= GDK_KEY_F24)
        return VK_F1 + static_cast<int>(base - GDK_KEY_F1);
    auto& named = NamedKeys();
    if (auto it = named.find(base); it != named.end())
        return it->second;
    // Falls back to the event's own keyval when the unshifted symbol has no entry.
    if (auto it = named.find(event->keyval); it != named.end())
        return it->second;
    // 0 means no virtual key; OnKey then leaves the event to the toolkit.
    return 0;
}

// Control with a letter gives a control code, e.g. Ctrl+C is 3. Enter, Backspace, Tab and Escape
// give their control characters whatever the modifiers; any other key with Control gives 0.
// Otherwise the character comes from the event's keyval, which includes Shift, and is 0 when it
// has none.
DWORD Character(const GdkEventKey* event, int vk) {
    bool control = (event->state & GDK_CONTROL_MASK) != 0;
    if (vk == VK_DELETE)
        return 0;
    if (control && vk >= 'A' && vk <= 'Z')
        return static_cast<DWORD>(vk - 'A' + 1); // Ctrl+A is 1, as the platform has it
    switch (vk) {
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    }
    if (control)
        return 0;
    return gdk_keyval_to_unicode(event->keyval);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    bool down = event->type == GDK_KEY_PRESS;
    int vk = VirtualKey(event);
    if (!vk)
        return FALSE;
    // The state is from before the event, so Alt's own press does not carry GDK_MOD1_MASK; the vk
    // test adds it.
    bool alt = (event->state & GDK_MOD1_MASK) != 0 || (down && vk == VK_MENU);
    bool control = (event->state & GDK_CONTROL_MASK) != 0;
    // Alt without Control, or F10, gives the system messages; Alt with Control stays an ordinary
    // key.
    bool system = (alt && !control) || vk == VK_F10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Read before the set is updated, so a second press of a held key is reported as a repeat.
    bool wasDown = keysDown.count(event->hardware_keycode) != 0;
    if (down)
        keysDown.insert(event->hardware_keycode);
    else
        keysDown.erase(event->hardware_keycode);
    // Repeat count 1, scan code, extended, context (Alt), previous state, transition.
    DWORD scan = static_cast<DWORD>(event->hardware_keycode >= 8 ? event->hardware_keycode - 8 : 0);
    // Bits 0-15 hold the count, 16-23 the scan code, 24 the extended flag, 29 Alt, 30 the previous
    // state and 31 the transition. A release of code 38 without Alt gives 0xC01E0001.
    DWORD data32 = 1u | ((scan & 0xFF) << 16);
    if (IsExtended(vk, event->keyval))
        data32 |= 1u << 24;
    if (alt)
        data32 |= 1u << 29;
    if (!down || wasDown)
        data32 |= 1u << 30;
    if (!down)
        data32 |= 1u << 31;
    // Characters are computed only for presses; releases carry 0.
    DWORD character = down ? Character(event, vk) : 0;
    core::QueueKey(static_cast<HWND>(data), message, static_cast<WPARAM>(vk),
                   static_cast<LPARAM>(data32), character);
    return TRUE;
}

} // namespace

const backend::PressRecord& backend::LastPress() {
    return lastPress;
}

// True from a left press until the release of button 1; a press of another button in between also
// makes it false, since it replaces the record.
bool backend::LeftButtonHeld() {
    return lastPress.down && lastPress.button == 1;
}

// The window handle is passed as signal data, and each handler casts it back. Nothing here
// disconnects these, so they stay for the widget's lifetime.
void backend::ConnectPointerSignals(GtkWidget* surface, HWND hwnd) {
    gpointer data = hwnd;
    g_signal_connect(surface, "motion-notify-event", G_CALLBACK(OnMotion), data);
    g_signal_connect(surface, "button-press-event", G_CALLBACK(OnButton), data);
    g_signal_connect(surface, "button-release-event", G_CALLBACK(OnButton), data);
    g_signal_connect(surface, "scroll-event", G_CALLBACK(OnScroll), data);
    g_signal_connect(surface, "enter-notify-event", G_CALLBACK(OnEnter), data);
    g_signal_connect(surface, "leave-notify-event", G_CALLBACK(OnLeave), data);
}

// Keys are taken at the toplevel, so these two handlers see the keys for the whole window.
void backend::ConnectKeySignals(GtkWidget* toplevel, HWND hwnd) {
    gpointer data = hwnd;
    g_signal_connect(toplevel, "key-press-event", G_CALLBACK(OnKey), data);
    g_signal_connect(toplevel, "key-release-event", G_CALLBACK(OnKey), data);
}

} // namespace platform
