/*
 * Declares the window that owns the web view, its web context and user content manager, and the
 * helpers attached to the view. MainWindowSetup carries references to objects the caller owns, so
 * each of them must outlive the window. The class registers itself as signal user data, which is
 * why it cannot be copied.
 */
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "service/running_conversions.hpp"
#include "shell/automation.hpp"
#include "shell/chosen_files.hpp"
#include "shell/command_registry.hpp"
#include "shell/drop_relay.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/ipc_bridge.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/navigation_guard.hpp"
#include "shell/permissions.hpp"
#include "shell/pointer_tracker.hpp"
#include "shell/ui_location.hpp"
#include "shell/window_handle.hpp"
#include "shell/worker_pool.hpp"

namespace kestrova::shell {

// Holds references, not copies, so every object named here must outlive the MainWindow built from
// it.
struct MainWindowSetup {
    const UiLocation& location;
    const WindowPermissions& permissions;
    const CommandRegistry& commands;
    MainThreadQueue& main_queue;
    WorkerPool& pool;
    WindowHandle& handle;
    RunningConversions& running;
    ChosenFiles& chosen;  // dropped files join it
    // Stays false unless the caller asks for automation.
    bool automation = false;
};

// The one window "main" and its web view, with everything attached to them.
class MainWindow {
  public:
    explicit MainWindow(const MainWindowSetup& setup);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Loads the start page and shows the window; on_closed runs when the window is gone.
    void open(void (*on_closed)());

  private:
    // Static GTK signal handlers; self is the MainWindow passed as user data.
    static void on_window_destroyed(GtkWidget*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);

    // A copy of the setup struct, but the members inside still refer to the caller's objects.
    const MainWindowSetup setup_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_manager_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GtkWidget> window_;
    bool window_alive_ = true;
    void (*on_closed_)() = nullptr;
    // Unless the destructor releases them earlier, these helpers are destroyed in reverse
    // declaration order, after the destructor body and before window_, view_, content_manager_ and
    // context_.
    std::unique_ptr<IpcBridge> bridge_;
    std::unique_ptr<NavigationGuard> navigation_guard_;
    std::unique_ptr<DropRelay> drop_relay_;
    std::unique_ptr<PointerTracker> pointer_tracker_;
    std::unique_ptr<Automation> automation_;
};

}  // namespace kestrova::shell
