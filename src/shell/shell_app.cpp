/*
 * Builds the whole application on the stack of one function. All command groups go into one
 * registry, the UI location is chosen from an optional development URL in the environment, and a
 * main-thread queue, a worker pool and the main window are set up. The event loop runs until the
 * window's close handler calls gtk_main_quit. The pool sits in a unique_ptr so it can be destroyed
 * before the window, against the usual reverse order of locals.
 */
#include "shell/shell_app.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "shell/app_commands.hpp"
#include "shell/chosen_files.hpp"
#include "shell/command_registry.hpp"
#include "shell/dialog_commands.hpp"
#include "shell/file_commands.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/main_window.hpp"
#include "shell/opener_commands.hpp"
#include "shell/permissions.hpp"
#include "shell/thumbnail_cache.hpp"
#include "shell/thumbnail_commands.hpp"
#include "shell/ui_location.hpp"
#include "shell/window_commands.hpp"
#include "shell/window_handle.hpp"
#include "shell/worker_pool.hpp"

namespace kestrova::shell {
namespace {

// Worker threads that run command calls off the main thread.
constexpr std::size_t kCommandThreads = 4;
// Enough for a few hundred page thumbnails.
constexpr std::size_t kThumbnailCacheBytes = 32U << 20;

}  // namespace

int run_shell(const ShellOptions& options) {
    WindowHandle handle;
    RunningConversions running;
    CommandRegistry commands;
    ChosenFiles chosen;
    ThumbnailCache thumbnails(kThumbnailCacheBytes);
    register_dialog_commands(commands, handle, chosen);  // file dialogs and message boxes
    register_opener_commands(commands);                  // URLs to the system's handlers
    register_app_commands(commands, running);            // cmd_convert, cmd_cancel, cmd_open_item
    register_app_info_commands(commands);
    register_file_commands(commands);  // fs_exists
    register_thumbnail_commands(commands, chosen, thumbnails);
    register_window_commands(commands, handle);

    // g_getenv returns null when the variable is unset.
    const UiLocation location = choose_ui_location(g_getenv("KESTROVA_DEV_URL"));
    const WindowPermissions permissions = main_window_permissions();

    MainThreadQueue main_queue(g_main_context_default());
    auto pool = std::make_unique<WorkerPool>(kCommandThreads);
    // The setup refers to locals declared earlier, so each of them outlives the window.
    MainWindow window(MainWindowSetup{location, permissions, commands, main_queue, *pool, handle,
                                      running, chosen, options.automation});
    // gtk_main_quit runs as the on_closed function, which ends gtk_main below.
    window.open(&gtk_main_quit);
    gtk_main();
    // Calls still running finish before the bridge they report to goes away.
    pool.reset();
    return 0;
}

}  // namespace kestrova::shell
