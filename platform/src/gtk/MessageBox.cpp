// Message boxes as real toolkit dialogs.

#include "Gtk.h"

#include "platform/testing.h"

namespace platform {
namespace {

// Set through SetMessageBoxResponder; when set, each box asks it for an answer once the box is
// mapped.
std::function<int(const std::wstring&, const std::wstring&, UINT)> responder;

// Heap state shared by the signal handlers, the responder idle and the cleanup closure; only the
// closure's final idle deletes it.
struct BoxState {
    GtkWidget* dialog = nullptr;
    std::shared_ptr<int> answer;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
};

const char* Label(const char* msgid) {
    // Looks the labels up in the toolkit's own translation domain, so the buttons read like the
    // toolkit's stock labels in the user's language.
    return g_dgettext("gtk30", msgid);
}

// Only records the answer; the dialog stays open until the closure returned by ShowMessageBox
// runs.
void OnResponse(GtkDialog*, gint response, gpointer data) {
    auto* state = static_cast<BoxState*>(data);
    UINT buttons = state->type & 0x0F;
    if (response == GTK_RESPONSE_DELETE_EVENT) {
        // Closing the box answers like its cancelling button; a yes/no box has none.
        if (buttons == MB_YESNO)
            return;
        response = buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
    // The first positive answer wins; an answer of 0 means the box is still unanswered.
    if (response > 0 && *state->answer == 0)
        *state->answer = response;
}

// Runs from idle after the box is mapped, so the box is on screen when the responder answers; a
// non-positive answer leaves the box waiting.
gboolean AskResponder(gpointer data) {
    auto* state = static_cast<BoxState*>(data);
    if (responder && *state->answer == 0) {
        int answer = responder(state->text, state->caption, state->type);
        if (answer > 0)
            *state->answer = answer;
    }
    return G_SOURCE_REMOVE;
}

void OnMapped(GtkWidget*, gpointer data) {
    if (responder)
        g_idle_add(AskResponder, data);
}

} // namespace

void testing::SetMessageBoxResponder(
    std::function<int(const std::wstring& text, const std::wstring& caption, UINT type)> fn) {
    responder = std::move(fn);
}

std::function<void()> backend::ShowMessageBox(WindowRecord* owner, const std::wstring& text,
                                              const std::wstring& caption, UINT type,
                                              std::shared_ptr<int> answer) {
    GtkWindow* parent = owner && owner->backend && owner->backend->toplevel
                            ? GTK_WINDOW(owner->backend->toplevel)
                            : nullptr;
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    // The low four bits choose the buttons and the next four the icon; any other icon value keeps
    // GTK_MESSAGE_OTHER.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        kind = GTK_MESSAGE_ERROR;
        break;
    case MB_ICONQUESTION:
        kind = GTK_MESSAGE_QUESTION;
        break;
    case MB_ICONWARNING:
        kind = GTK_MESSAGE_WARNING;
        break;
    case MB_ICONINFORMATION:
        kind = GTK_MESSAGE_INFO;
        break;
    }
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, kind,
                                               GTK_BUTTONS_NONE, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(caption).c_str());
    // Buttons go negative first, and the default response lets Enter pick the positive one.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        gtk_dialog_add_button(GTK_DIALOG(dialog), Label("_Cancel"), IDCANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), Label("_OK"), IDOK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
        break;
    case MB_YESNO:
        gtk_dialog_add_button(GTK_DIALOG(dialog), Label("_No"), IDNO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), Label("_Yes"), IDYES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDYES);
        // Hides the close control; OnResponse also ignores a close request on a yes/no box.
        gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
        break;
    default:
        gtk_dialog_add_button(GTK_DIALOG(dialog), Label("_OK"), IDOK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
        break;
    }
    if (type & MB_TOPMOST)
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog),
                            parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

    auto* state = new BoxState{dialog, answer, text, caption, type};
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), state);
    g_signal_connect(dialog, "map", G_CALLBACK(OnMapped), state);
    // The extra reference keeps the dialog object valid for the closure, even if destroying the
    // parent destroys the dialog first.
    g_object_ref(dialog);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    // The caller must run the returned closure to close the box and free its state; the answer
    // stays in the shared int.
    return [state] {
        if (state->dialog) {
            // Disconnecting first stops destruction from calling OnResponse or OnMapped with
            // state.
            g_signal_handlers_disconnect_matched(state->dialog, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                 nullptr, state);
            gtk_widget_destroy(state->dialog);
            g_object_unref(state->dialog);
            state->dialog = nullptr;
        }
        // A responder idle may still be queued for this box; it only reads the state.
        g_idle_add(
            [](gpointer data) -> gboolean {
                delete static_cast<BoxState*>(data);
                return G_SOURCE_REMOVE;
            },
            state);
    };
}

} // namespace platform
