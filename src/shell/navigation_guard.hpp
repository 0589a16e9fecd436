#pragma once

#include <webkit2/webkit2.h>

#include "shell/origin.hpp"

namespace kestrova::shell {

// Keeps the view, its top frame and every subframe, on the application's origin: any other
// navigation is ignored, so no foreign page ever holds the command channel. Links to http,
// https, mailto and tel that the user opens in a new window, or with Ctrl or Shift held, go
// to the system's handler instead.
class NavigationGuard {
  public:
    NavigationGuard(WebKitWebView* view, Origin app_origin);
    ~NavigationGuard();
    NavigationGuard(const NavigationGuard&) = delete;
    NavigationGuard& operator=(const NavigationGuard&) = delete;

  private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    bool decide_navigation(WebKitNavigationPolicyDecision* decision, WebKitPolicyDecisionType type);

    WebKitWebView* view_;
    Origin app_origin_;
    gulong handler_id_ = 0;
};

}  // namespace kestrova::shell
