/*
 * Starts the shell: parses GTK's own options plus --automation, then runs the shell with that
 * flag. An initialisation failure or an exception escaping the shell becomes one line on stderr
 * and exit status 1.
 */
#include <gtk/gtk.h>

#include <exception>
#include <iostream>
#include <string>

#include "app_info.hpp"
#include "core/common/heap_tuning.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/shell_app.hpp"

namespace {

int fail(const std::string& description) {
    std::cerr << "error while running " << kestrova::app_info::product_name << ": " << description
              << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    kestrova::keep_freed_heap_for_reuse();
    gboolean automation = FALSE;
    // The zeroed entry ends the option table, as GLib requires.
    GOptionEntry entries[] = {
        {"automation", 0, 0, G_OPTION_ARG_NONE, &automation,
         "Allow a WebDriver session to drive the window", nullptr},
        {},
    };
    g_set_application_name(kestrova::app_info::product_name);
    kestrova::shell::GErrorOut error;
    // Strips the options it recognises from argc and argv; it can fail without setting error,
    // hence the fallback text.
    if (!gtk_init_with_args(&argc, &argv, nullptr, entries, nullptr, error.out())) {
        return fail(error ? error.message() : "cannot initialise the window toolkit");
    }
    try {
        return kestrova::shell::run_shell(kestrova::shell::ShellOptions{automation != FALSE});
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
