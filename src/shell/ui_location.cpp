/*
 * Picks where the window loads its page from. With no development URL, that is the embedded start
 * page with the app scheme and host as origin. Otherwise it is the given URL, once it is checked
 * as http(s) on a loopback host.
 */
#include "shell/ui_location.hpp"

#include <stdexcept>

namespace kestrova::shell {

UiLocation choose_ui_location(const char* dev_url) {
    if (dev_url == nullptr || *dev_url == '\0') {
        return UiLocation{kStartPage, Origin{kAppScheme, kAppHost, -1}, false};
    }
    const auto origin = origin_of(dev_url);
    if (!origin || (origin->scheme != "http" && origin->scheme != "https") ||
        !is_loopback_host(origin->host)) {
        throw std::runtime_error(std::string("KESTROVA_DEV_URL must be an http address on this "
                                             "machine, such as http://localhost:1420 (got ") +
                                 dev_url + ")");
    }
    return UiLocation{dev_url, *origin, true};
}

}  // namespace kestrova::shell
