#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kestrova::shell {

// The commands one window's page may call; everything else is refused before it runs.
struct WindowPermissions {
    std::string label;
    std::set<std::string, std::less<>> allowed;

    bool allows(std::string_view command) const { return allowed.contains(command); }
};

WindowPermissions main_window_permissions();

// The text a refused command rejects with.
std::string not_allowed_message(std::string_view command);

}  // namespace kestrova::shell
