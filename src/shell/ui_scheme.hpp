#pragma once

#include <webkit2/webkit2.h>

namespace kestrova::shell {

// Serves the UI bundle compiled into the executable under kestrova://app/, and registers the
// scheme as secure and CORS-enabled (local or no-access would break module scripts and
// local storage).
void register_ui_scheme(WebKitWebContext* context);

}  // namespace kestrova::shell
