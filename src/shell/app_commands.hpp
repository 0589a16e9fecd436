#pragma once

#include "shell/command_registry.hpp"
#include "shell/running_conversions.hpp"

namespace kestrova::shell {

// The application's own commands: cmd_convert and cmd_open_item, and nothing else. Each
// conversion counts itself in running while it runs.
void register_app_commands(CommandRegistry& registry, RunningConversions& running);

// app_version -> the embedded version text.
void register_app_info_commands(CommandRegistry& registry);

}  // namespace kestrova::shell
