/*
 * Handles the view's "decide-policy" signal, connected in the constructor and disconnected in the
 * destructor by its stored id. Navigation actions to the application's origin are allowed. Every
 * other navigation and every new-window request is ignored. An ignored request that is a user
 * gesture, comes as a new window or with Ctrl or Shift held, and has an external scheme goes to
 * the system's handler asynchronously, with failures logged to stderr. Responses the view cannot
 * display are ignored; other decision types return FALSE and get WebKit's default handling.
 */
#include "shell/navigation_guard.hpp"

#include <iostream>
#include <string>
#include <utility>

#include "shell/glib_ptr.hpp"
#include "shell/open_with_default.hpp"

namespace kestrova::shell {

NavigationGuard::NavigationGuard(WebKitWebView* view, Origin app_origin)
    : view_(view), app_origin_(std::move(app_origin)) {
    // this is the user data, so the guard must stay at one address for as long as it is connected.
    handler_id_ = g_signal_connect(view_, "decide-policy",
                                   G_CALLBACK(&NavigationGuard::on_decide_policy), this);
}

NavigationGuard::~NavigationGuard() {
    // Without this, the signal would call into a destroyed guard.
    disconnect_handler(view_, handler_id_);
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
    auto* guard = static_cast<NavigationGuard*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // decide_navigation always returns true, so WebKit's default handling never applies to
            // navigations.
            return guard->decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), type);
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // Nothing is ever downloaded into the application's window.
            if (!webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // FALSE lets WebKit apply its default, displaying the response.
            return FALSE;
    }
    return FALSE;
}

bool NavigationGuard::decide_navigation(WebKitNavigationPolicyDecision* decision,
                                        WebKitPolicyDecisionType type) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* raw_uri = webkit_uri_request_get_uri(request);
    // A null URI becomes an empty string so the checks below get a valid string.
    const std::string uri = raw_uri ? raw_uri : "";
    auto* policy = WEBKIT_POLICY_DECISION(decision);

    // New-window requests are refused even when they target the application's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && same_origin(uri, app_origin_)) {
        webkit_policy_decision_use(policy);
        return true;
    }

    // The one window never opens another, and never leaves the application's origin.
    webkit_policy_decision_ignore(policy);
    // A Ctrl- or Shift-click counts as asking for a new window, just like a real new-window
    // request.
    const bool outside =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
        (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
    if (outside && webkit_navigation_action_is_user_gesture(action) && is_external_link(uri)) {
        // uri is captured by value because the callback runs later, after this call has returned.
        open_uri_with_default(uri, [uri](std::optional<std::string> failure) {
            if (failure) std::cerr << "[shell] cannot open " << uri << ": " << *failure << '\n';
        });
    }
    return true;
}

}  // namespace kestrova::shell
