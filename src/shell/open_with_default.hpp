#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrova::shell {

// Asks the desktop to open a file or folder with its default handler, the way a double
// click would. The path is handed over as one argument; no command interpreter sees it.
// Returns the system's description of a failed hand-over, or nullopt once handed over.
std::optional<std::string> open_with_default(const std::string& path);

// Hands a URI to the system's handler for its scheme; done gets the failure description, or
// nullopt, on the main thread.
void open_uri_with_default(const std::string& uri,
                           std::function<void(std::optional<std::string>)> done);

}  // namespace kestrova::shell
