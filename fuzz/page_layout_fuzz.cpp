// The page-layout engine on a page model made from the input, then the faithful Word,
// PowerPoint and Excel writers on what it found: they only read the model, so any input must
// give a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/excel/faithful_workbook.hpp"
#include "core/layout/page_analysis.hpp"
#include "core/ooxml/ppt/faithful_deck.hpp"
#include "core/ooxml/word/faithful_docx.hpp"
#include "page_model_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kestrova::layout::PageModel model = kestrova::fuzzing::page_model_from_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const kestrova::layout::PageLayout page = kestrova::layout::analyse_page(model);
    kestrova::FaithfulDocxWriter writer;
    writer.add_page(model, page);
    (void)writer.finish();
    kestrova::FaithfulDeckBuilder deck;
    deck.add_page(model);
    (void)deck.entries();
    // The sheet is built in memory; what saving adds is the XLSX library's own work.
    kestrova::FaithfulWorkbook workbook("/nonexistent/fuzz.xlsx");
    workbook.add_page(page);
    return 0;
}
