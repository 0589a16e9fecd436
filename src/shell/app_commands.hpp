#pragma once

#include "shell/command_registry.hpp"

namespace kestrova::shell {

// The application's own commands: cmd_convert and cmd_open_item, and nothing else.
void register_app_commands(CommandRegistry& registry);

// app_version -> the embedded version text.
void register_app_info_commands(CommandRegistry& registry);

}  // namespace kestrova::shell
