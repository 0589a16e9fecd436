/*
 * Maps a path's extension, taken from its last path component, to a content type through a fixed
 * table, with a case-insensitive match. A missing or unknown extension gives
 * application/octet-stream. The returned views point into literals, so they stay valid for the
 * whole program.
 */
#include "shell/mime_types.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace kestrova::shell {
namespace {

// The size 20 must equal the number of pairs listed; the lookup is a linear scan.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTable{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},         {"webp", "image/webp"},
    {"ico", "image/x-icon"},      {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
    {"wasm", "application/wasm"}, {"txt", "text/plain"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
    const auto slash = path.rfind('/');
    // Only the last component counts, so "a.b/index" has no extension and gives octet-stream.
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // rfind takes the last dot: "app.min.JS" gives "JS", which becomes "js" and then
    // text/javascript; "file." gives an empty extension and octet-stream.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        // Folds ASCII letters only; other bytes, including non-ASCII ones, pass unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    for (const auto& [known, type] : kTable) {
        if (known == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace kestrova::shell
