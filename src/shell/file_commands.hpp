#pragma once

#include "shell/command_registry.hpp"

namespace kestrova::shell {

// fs_exists {paths: [string]} → [bool]: for each path, whether something is there now. The
// window marks listed files that are gone and asks before a run replaces a file.
void register_file_commands(CommandRegistry& registry);

// The answer of fs_exists for these arguments, or the error text for a wrong shape.
CommandOutcome paths_exist(const CommandCall& call);

}  // namespace kestrova::shell
