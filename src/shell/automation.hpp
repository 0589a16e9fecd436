#pragma once

#include <webkit2/webkit2.h>

namespace kestrova::shell {

// Lets a WebDriver session drive the window (started with --automation): the session sees
// the application under its product name, which is the WebDriver browserName, and is handed
// the window's own view.
class Automation {
  public:
    Automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

  private:
    static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
    static void on_close(WebKitWebView*, gpointer self);

    WebKitWebContext* context_;
    WebKitWebView* view_;
    GtkWidget* window_;
    gulong started_id_ = 0;
    gulong close_id_ = 0;
};

}  // namespace kestrova::shell
