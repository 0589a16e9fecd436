// The page-layout engine on a page model made from the input, then the faithful Word writer
// on what it found: both only read the model, so any input must give a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/layout/page_analysis.hpp"
#include "core/ooxml/word/faithful_docx.hpp"
#include "page_model_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kestrova::layout::PageModel model = kestrova::fuzzing::page_model_from_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const kestrova::layout::PageLayout page = kestrova::layout::analyse_page(model);
    kestrova::FaithfulDocxWriter writer;
    writer.add_page(model, page);
    (void)writer.finish();
    return 0;
}
