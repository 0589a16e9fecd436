#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/chosen_files.hpp"
#include "shell/command_registry.hpp"
#include "shell/window_handle.hpp"

namespace kestrova::shell {

// dialog_open {multiple, directory, title?, filters?} -> chosen paths (empty when cancelled);
// dialog_message {title?, message, kind?} -> null once dismissed. Files chosen in the open
// dialog join chosen.
void register_dialog_commands(CommandRegistry& registry, const WindowHandle& window,
                              ChosenFiles& chosen);

// "*.[pP][dD][fF]" for "pdf": file chooser patterns are case-sensitive, extensions are not.
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace kestrova::shell
