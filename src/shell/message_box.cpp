/*
 * Shows a modal GTK message dialog without a nested main loop and runs the caller's callback once
 * when the dialog is destroyed. The callback lives on the heap, owned by the "destroy" connection,
 * and free_callback deletes it when GLib releases that handler's data. Any response destroys the
 * dialog, so an answer and a parent's destruction both reach on_destroy.
 */
#include "shell/message_box.hpp"

#include <memory>
#include <utility>

namespace kestrova::shell {
namespace {

// Maps a MessageKind to a GTK message type; info, and any value not listed, gives
// GTK_MESSAGE_INFO.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

using Callback = std::function<void()>;

// Every response, OK or closing the box, destroys the dialog; the response id is ignored.
void on_response(GtkDialog* dialog, gint, gpointer) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs once, however the box goes away (answered, or destroyed with its parent).
void on_destroy(GtkWidget*, gpointer data) {
    auto* on_closed = static_cast<Callback*>(data);
    // An empty callback has nothing to run, and a cleared one guards against a second destroy.
    if (!*on_closed) return;
    // The callback is moved out and cleared before it runs, so a re-entrant destroy during the
    // call finds nothing to run.
    auto callback = std::move(*on_closed);
    *on_closed = nullptr;
    callback();
}

// Destroy-notify for the "destroy" connection: frees the heap Callback once GLib drops the
// handler's data.
void free_callback(gpointer data, GClosure*) {
    delete static_cast<Callback*>(data);
}

}  // namespace

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      MessageKind kind, std::function<void()> on_closed) {
    // The "%s" format prints the message literally, so a '%' in the text is not read as a format
    // directive.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(kind), GTK_BUTTONS_OK, "%s", message.c_str());
    // An empty title keeps GTK's default window title.
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // release() below hands ownership of this Callback to the signal connection.
    auto callback = std::make_unique<Callback>(std::move(on_closed));
    g_signal_connect(dialog, "response", G_CALLBACK(&on_response), nullptr);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(&on_destroy), callback.release(),
                          &free_callback, GConnectFlags{});
    // Returns at once; the dialog is answered later from the main loop.
    gtk_widget_show(dialog);
}

}  // namespace kestrova::shell
