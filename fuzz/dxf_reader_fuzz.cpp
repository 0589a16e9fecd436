// The DXF reader: a drawing or DxfError, never anything else; then the page layout of what it
// read, as cad2pdf computes it. Built twice: as is (ASCII seeds) and with
// KESTROVA_FUZZ_BINARY_DXF, where the input follows the binary sentinel so every run exercises
// the binary group reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cad/cad_layout.hpp"
#include "core/cad/dxf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes;
#ifdef KESTROVA_FUZZ_BINARY_DXF
    bytes.assign("AutoCAD Binary DXF\r\n\x1a\0", 22);
#endif
    bytes.append(reinterpret_cast<const char*>(data), size);
    kestrova::DxfDrawing drawing;
    try {
        drawing = kestrova::parse_dxf(bytes);
    } catch (const kestrova::DxfError&) {
        return 0;
    }
    const kestrova::DrawingBounds bounds = kestrova::drawing_bounds(drawing.entities);
    if (bounds.any) {
        const kestrova::FitTransform fit = kestrova::fit_to_page(bounds, 210, 297);
        (void)fit.x(bounds.max_x);
        (void)fit.y(bounds.max_y);
    }
    return 0;
}
