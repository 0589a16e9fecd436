// The CAJ embedded-PDF finder: when it finds a PDF, the span lies inside the input, starts with
// the header, ends with the end marker and is not shorter than the minimum.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/caj/embedded_pdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto pdf = kestrova::find_embedded_pdf(bytes);
    if (!pdf) {
        // Nothing found although a header and a later end marker are both there, far enough apart.
        const std::size_t header = bytes.find("%PDF-");
        const std::size_t end = bytes.rfind("%%EOF");
        if (header != std::string_view::npos && end != std::string_view::npos && end >= header &&
            end + 5 - header >= kestrova::kMinEmbeddedPdfSize) {
            __builtin_trap();
        }
        return 0;
    }
    const char* const first = reinterpret_cast<const char*>(data);
    if (pdf->data() < first || pdf->data() + pdf->size() > first + size) __builtin_trap();
    if (!pdf->starts_with("%PDF-") || !pdf->ends_with("%%EOF")) __builtin_trap();
    if (pdf->size() < kestrova::kMinEmbeddedPdfSize) __builtin_trap();
    return 0;
}
