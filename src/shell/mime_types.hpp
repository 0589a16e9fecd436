#pragma once

#include <string_view>

namespace kestrova::shell {

// Content type of an embedded file by its extension (case-insensitive). Our own table, not
// the system's guess: a module script served as anything but JavaScript does not run.
std::string_view mime_type_for(std::string_view path);

}  // namespace kestrova::shell
