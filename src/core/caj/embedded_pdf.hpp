#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrova {

// Shorter spans between a header and an end marker are not taken as a PDF.
inline constexpr std::size_t kMinEmbeddedPdfSize = 64;

// The bytes from the first "%PDF-" through the last "%%EOF" after it, when that span holds at
// least kMinEmbeddedPdfSize bytes; a view into the given bytes.
std::optional<std::string_view> find_embedded_pdf(std::string_view bytes);

}  // namespace kestrova
