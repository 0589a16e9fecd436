#include "shell/ui_scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "shell/glib_ptr.hpp"
#include "shell/mime_types.hpp"
#include "shell/origin.hpp"
#include "shell/ui_location.hpp"

namespace kestrova::shell {
namespace {

// Each served path is appended to this prefix, so a request can only name resources under it.
constexpr std::string_view kResourcePrefix = "/com/kestrova/app/ui";
// The page may frame only itself: the script message channel cannot tell frames apart.
constexpr const char* kContentSecurityPolicy = "frame-src 'self'";

void respond(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* reason,
             std::string_view content_type) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    const std::string type(content_type);
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    // nosniff stops the view from guessing a type other than the one sent, and no-cache makes it
    // revalidate before reusing a copy.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_not_found(WebKitURISchemeRequest* request) {
    static constexpr char kBody[] = "not found";
    // sizeof counts the trailing NUL, hence the minus one. The static array outlives the bytes
    // that point at it.
    GBytesPtr body(g_bytes_new_static(kBody, sizeof kBody - 1));
    respond(request, body.get(), 404, "Not Found", "text/plain");
}

// The resource path of a request, or "" when it cannot name an embedded file.
std::string resource_path(WebKitURISchemeRequest* request) {
    const auto origin = origin_of(webkit_uri_scheme_request_get_uri(request));
    if (!origin || origin->host != kAppHost) return {};
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // Escapes are decoded before the .. check, so an encoded %2e%2e segment is still seen. A null
    // result from decoding is refused.
    GCharPtr path(g_uri_unescape_string(raw_path ? raw_path : "", nullptr));
    if (!path) return {};
    std::string relative = path.get();
    if (relative.empty() || relative == "/") relative = "/index.html";
    // Refuses any path with a .. segment in the middle or at the end, for example /a/../b or
    // /a/..; a leading /.. is caught the same way.
    if (relative.front() != '/' || relative.find("/../") != std::string::npos ||
        relative.ends_with("/..")) {
        return {};
    }
    return std::string(kResourcePrefix) + relative;
}

void on_ui_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = resource_path(request);
    if (path.empty()) return respond_not_found(request);
    // A path absent from the registered resources yields null and becomes a 404.
    GBytesPtr data(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!data) return respond_not_found(request);
    respond(request, data.get(), 200, "OK", mime_type_for(path));
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kAppScheme, &on_ui_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace kestrova::shell
