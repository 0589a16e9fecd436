/*
 * Builds the window's web context. Website data and cache go under the user data and cache
 * directories, in a folder named by app_info::identifier. The context uses the document-viewer
 * cache model and has the kestrova scheme handler registered before it is returned.
 */
#include "shell/web_context.hpp"

#include "app_info.hpp"
#include "shell/ui_scheme.hpp"

namespace kestrova::shell {

GObjectPtr<WebKitWebContext> create_web_context() {
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), app_info::identifier, nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), app_info::identifier, nullptr));
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    GObjectPtr<WebKitWebContext> context(
        webkit_web_context_new_with_website_data_manager(data_manager.get()));
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_ui_scheme(context.get());
    return context;
}

}  // namespace kestrova::shell
