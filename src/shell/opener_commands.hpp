#pragma once

#include "shell/command_registry.hpp"

namespace kestrova::shell {

// open_url {url} -> null: http, https, mailto and tel addresses go to the system's handler.
void register_opener_commands(CommandRegistry& registry);

}  // namespace kestrova::shell
