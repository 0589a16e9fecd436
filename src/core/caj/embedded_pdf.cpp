/*
 * Finds a PDF inside other bytes by its text markers alone, returning a view into the given bytes
 * without checking that it parses.
 */
#include "core/caj/embedded_pdf.hpp"

namespace kestrova {

std::optional<std::string_view> find_embedded_pdf(std::string_view bytes) {
    constexpr std::string_view kHeader = "%PDF-";
    constexpr std::string_view kEndMarker = "%%EOF";

    const std::size_t header = bytes.find(kHeader);
    if (header == std::string_view::npos) return std::nullopt;
    const std::string_view tail = bytes.substr(header);
    // rfind takes the last end marker. With the header at 100 and that marker at 900, the span
    // runs from byte 100 through 904.
    const std::size_t end = tail.rfind(kEndMarker);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view pdf = tail.substr(0, end + kEndMarker.size());
    if (pdf.size() < kMinEmbeddedPdfSize) return std::nullopt;
    return pdf;
}

}  // namespace kestrova
