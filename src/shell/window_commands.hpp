#pragma once

#include "shell/command_registry.hpp"
#include "shell/window_handle.hpp"

namespace kestrova::shell {

// window_minimize, window_toggle_maximize, window_close, window_start_dragging -> null.
void register_window_commands(CommandRegistry& registry, WindowHandle& window);

}  // namespace kestrova::shell
