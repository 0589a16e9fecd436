/*
 * Parses URIs with GLib's GUri into Origin values: scheme and host in lower case, and a default
 * port filled in for http, ws, https and wss. Origins that differ only in case or in a spelled-out
 * default port compare equal. Also provides scheme tests for external links and loopback host
 * names.
 */
#include "shell/origin.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>

#include "shell/glib_ptr.hpp"

namespace kestrova::shell {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return out;
}

int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    // Other schemes have no default, so their port stays -1 unless the URI names one.
    return -1;
}

// Deleter so unique_ptr frees the parsed GUri on every return path.
struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::optional<Origin> origin_of(std::string_view uri) {
    const std::string text(uri);
    std::unique_ptr<GUri, GUriUnref> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    // A URI GLib cannot parse has no origin, so same_origin returns false for it.
    if (!parsed) return std::nullopt;
    Origin origin;
    origin.scheme = lower_ascii(g_uri_get_scheme(parsed.get()));
    const char* host = g_uri_get_host(parsed.get());
    // A URI without a host, such as mailto:, gets an empty host.
    origin.host = host ? lower_ascii(host) : std::string();
    origin.port = g_uri_get_port(parsed.get());
    if (origin.port == -1) origin.port = default_port(origin.scheme);
    return origin;
}

bool same_origin(std::string_view uri, const Origin& origin) {
    const auto other = origin_of(uri);
    return other && *other == origin;
}

std::string scheme_of(std::string_view uri) {
    const std::string text(uri);
    // g_uri_parse_scheme returns null when there is no valid scheme, as in "/path", giving "".
    GCharPtr scheme(g_uri_parse_scheme(text.c_str()));
    return scheme ? lower_ascii(scheme.get()) : std::string();
}

bool is_external_link(std::string_view uri) {
    static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
    const std::string scheme = scheme_of(uri);
    return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

bool is_loopback_host(std::string_view host) {
    // Exact and case-sensitive matches only; "::1" is accepted with and without brackets.
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1";
}

}  // namespace kestrova::shell
