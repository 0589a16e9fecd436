#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/command_registry.hpp"

namespace kestrova::shell {

using Opener = std::function<std::optional<std::string>(const std::string& path)>;

// cmd_open_item {path}: opens a file or folder with the desktop's default handler.
CommandOutcome cmd_open_item(const CommandCall& call, const Opener& open);

}  // namespace kestrova::shell
