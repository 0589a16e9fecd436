#pragma once

#include <string>

namespace kestrova {

// Compact JSON text as it goes over the wire (events, answers, IPC replies): bytes that are not
// valid UTF-8 become U+FFFD instead of making the dump throw.
template <class Json>
std::string to_wire_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kestrova
