#pragma once

#include <string>
#include <string_view>

#include "shell/origin.hpp"

namespace kestrova::shell {

inline constexpr const char* kAppScheme = "kestrova";
inline constexpr const char* kAppHost = "app";
inline constexpr const char* kStartPage = "kestrova://app/index.html";

// Where the window's page comes from: the embedded files, or a development server.
struct UiLocation {
    std::string start_uri;
    Origin origin;  // the only origin whose page may call commands
    bool development = false;
};

// dev_url is KESTROVA_DEV_URL (null or empty: the embedded files). A development server
// gets the commands, so only an http(s) server on this machine is accepted; anything else
// throws std::runtime_error with the reason.
UiLocation choose_ui_location(const char* dev_url);

}  // namespace kestrova::shell
