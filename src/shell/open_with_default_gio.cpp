/*
 * Implements both openers with GIO. A local path becomes a file URI and is launched synchronously,
 * returning the GError message on failure. A URI launch is asynchronous: the done callback goes on
 * the heap as user data, and the completion handler takes it back, calls it and frees it.
 */
#include <gio/gio.h>

#include <memory>
#include <utility>

#include "shell/glib_ptr.hpp"
#include "shell/open_with_default.hpp"

namespace kestrova::shell {

std::optional<std::string> open_with_default(const std::string& path) {
    // g_file_get_uri builds an escaped file: URI from the path, so spaces and special characters
    // reach the handler intact.
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    GErrorOut error;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out())) {
        return std::string(error.message());
    }
    return std::nullopt;
}

namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_uri_launched(GObject*, GAsyncResult* result, gpointer data) {
    // Retakes ownership, so the callback is freed after either branch runs.
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    GErrorOut error;
    if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
        (*done)(std::nullopt);
    } else {
        (*done)(std::string(error.message()));
    }
}

}  // namespace

// The released Done belongs to the pending operation until on_uri_launched takes it back.
void open_uri_with_default(const std::string& uri, Done done) {
    // The asynchronous call reports a missing handler as an error instead of guessing.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, &on_uri_launched,
                                            std::make_unique<Done>(std::move(done)).release());
}

}  // namespace kestrova::shell
