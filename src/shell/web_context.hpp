#pragma once

#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"

namespace kestrova::shell {

// The web context of the window: the embedded UI scheme, and website data (local storage
// above all) kept under $XDG_DATA_HOME/com.kestrova.app across launches.
GObjectPtr<WebKitWebContext> create_web_context();

}  // namespace kestrova::shell
