#pragma once

#include "service/running_conversions.hpp"
#include "shell/command_registry.hpp"

namespace kestrova::shell {

// The application's own commands: cmd_convert, cmd_cancel and cmd_open_item, and nothing else.
// Conversions are listed in `running` while they last, which must outlive every call.
void register_app_commands(CommandRegistry& registry, RunningConversions& running);

// app_version -> the embedded version text.
void register_app_info_commands(CommandRegistry& registry);

}  // namespace kestrova::shell
