#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/command_registry.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/permissions.hpp"
#include "shell/ui_location.hpp"
#include "shell/worker_pool.hpp"

namespace kestrova::shell {

// The command channel of one web view: injects window.__KESTROVA_IPC__, checks each call
// against the sender's origin and the window's permissions, runs it, and sends events and
// the deferred reply back to the page in order.
class IpcBridge {
  public:
    IpcBridge(WebKitWebView* view, const UiLocation& location, const WindowPermissions& permissions,
              const CommandRegistry& commands, MainThreadQueue& main_queue, WorkerPool& pool);
    ~IpcBridge();
    IpcBridge(const IpcBridge&) = delete;
    IpcBridge& operator=(const IpcBridge&) = delete;

    // Any thread: queues one event behind everything queued before it.
    void emit(std::string event, std::string payload_json);
    EventSink event_sink();

  private:
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static void on_view_destroyed(GtkWidget* view, gpointer self);
    void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
    void deliver(const std::string& event, const std::string& payload_json);
    bool page_is_ours() const;

    WebKitWebView* view_;  // cleared when the widget goes away
    WebKitUserContentManager* manager_;
    UiLocation location_;
    const WindowPermissions& permissions_;
    const CommandRegistry& commands_;
    MainThreadQueue& main_queue_;
    WorkerPool& pool_;
    gulong message_handler_id_ = 0;
    gulong destroy_handler_id_ = 0;
};

}  // namespace kestrova::shell
