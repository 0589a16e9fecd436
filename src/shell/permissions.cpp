#include "shell/permissions.hpp"

namespace kestrova::shell {

WindowPermissions main_window_permissions() {
    return WindowPermissions{
        "main",
        {
            // application commands
            "cmd_convert",
            "cmd_cancel",
            "cmd_open_item",
            "fs_exists",
            "pdf_thumbnails",
            // window control
            "window_minimize",
            "window_toggle_maximize",
            "window_close",
            "window_start_dragging",
            // application information
            "app_version",
            // dialogs: open files or a folder, message box
            "dialog_open",
            "dialog_message",
            // opener
            "open_url",
        },
    };
}

std::string not_allowed_message(std::string_view command) {
    return "command not allowed: " + std::string(command);
}

}  // namespace kestrova::shell
