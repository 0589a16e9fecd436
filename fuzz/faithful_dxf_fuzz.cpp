// The faithful DXF reader, then the scene builder (blocks, hatches and their patterns, MTEXT,
// line types) on what it read, then the page writer on the scene: a drawing or DxfError, and
// work that stays bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cad/dxf_groups.hpp"
#include "core/cad/faithful/cad_fonts.hpp"
#include "core/cad/faithful/dxf_document.hpp"
#include "core/cad/faithful/faithful_page.hpp"
#include "core/cad/faithful/scene_builder.hpp"
#include "core/common/conversion_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<kestrova::DxfDocument> doc;
    try {
        doc = kestrova::parse_dxf_document(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const kestrova::DxfError&) {
        return 0;
    }
    // One font chain for the whole run: finding the system's fonts is slow.
    static kestrova::FontChain fonts;
    // A smaller entity budget than the converter's keeps each run short.
    const kestrova::Scene scene = kestrova::build_scene(
        *doc, [](std::u32string_view text) { return fonts.measure(text); }, 20'000);
    const kestrova::ProgressSink sink([](const kestrova::ProgressEvent&) {}, "fuzz");
    try {
        (void)kestrova::draw_scene_page(scene, fonts, 210, 297, kestrova::PageOrientation::Auto,
                                        sink);
    } catch (const kestrova::ConversionError&) {
        // Nothing to draw.
    }
    return 0;
}
