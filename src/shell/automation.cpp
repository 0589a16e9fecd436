/*
 * Turns on WebKit automation for the context. When a session starts, it is given the product name
 * and version, and every request it makes for a web view is answered with the window's existing
 * view. A "close" from the view destroys the whole window. The destructor disconnects the two
 * handlers connected on construction.
 */
#include "shell/automation.hpp"

#include <charconv>
#include <string_view>

#include "app_info.hpp"
#include "shell/glib_ptr.hpp"

namespace kestrova::shell {
namespace {

// "1.0.1" -> major, minor, micro.
void set_version(WebKitApplicationInfo* info, std::string_view version) {
    // Parts missing from the text stay 0, so "2" gives 2.0.0, and a piece that is not a number
    // also leaves its part at 0.
    guint64 parts[3] = {0, 0, 0};
    for (auto& part : parts) {
        const auto dot = version.find('.');
        const auto piece = version.substr(0, dot);
        std::from_chars(piece.data(), piece.data() + piece.size(), part);
        // After the last dot the rest is empty, so later parts parse nothing: "1.0.1" yields 1, 0,
        // 1.
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
}

}  // namespace

Automation::Automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window)
    : context_(context), view_(view), window_(window) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    started_id_ =
        g_signal_connect(context_, "automation-started", G_CALLBACK(&Automation::on_started), this);
    close_id_ = g_signal_connect(view_, "close", G_CALLBACK(&Automation::on_close), this);
}

Automation::~Automation() {
    disconnect_handler(context_, started_id_);
    disconnect_handler(view_, close_id_);
}

void Automation::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app_info::product_name);
    set_version(info, app_info::version);
    webkit_automation_session_set_application_info(session, info);
    // Drops this function's own reference once the info has been handed to the session.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Automation::on_create_web_view), self);
}

WebKitWebView* Automation::on_create_web_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<Automation*>(self)->view_;
}

void Automation::on_close(WebKitWebView*, gpointer self) {
    gtk_widget_destroy(static_cast<Automation*>(self)->window_);
}

}  // namespace kestrova::shell
