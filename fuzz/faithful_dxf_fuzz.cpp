// The faithful DXF reader, then the scene builder (blocks, hatches and their patterns, MTEXT,
// line types) on what it read: a drawing or DxfError, and a scene whose work stays bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cad/dxf_groups.hpp"
#include "core/cad/faithful/dxf_document.hpp"
#include "core/cad/faithful/scene_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<kestrova::DxfDocument> doc;
    try {
        doc = kestrova::parse_dxf_document(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const kestrova::DxfError&) {
        return 0;
    }
    // Each character half a text height wide, as the tests measure.
    const kestrova::TextMeasure measure = [](std::u32string_view text) {
        return 0.5 * static_cast<double>(text.size());
    };
    // A smaller entity budget than the converter's keeps each run short.
    const kestrova::Scene scene = kestrova::build_scene(*doc, measure, 20'000);
    (void)kestrova::scene_box(scene);
    return 0;
}
