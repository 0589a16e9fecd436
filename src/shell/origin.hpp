#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::shell {

// Scheme, host and port of a URI: what decides whether a page is ours.
struct Origin {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = -1;       // -1 when the scheme has no port

    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view uri);
bool same_origin(std::string_view uri, const Origin& origin);
// The lower-case scheme of a URI, or "" when it has none.
std::string scheme_of(std::string_view uri);
// Links the system's handlers may open: http, https, mailto and tel.
bool is_external_link(std::string_view uri);
// A host that names this machine.
bool is_loopback_host(std::string_view host);

}  // namespace kestrova::shell
