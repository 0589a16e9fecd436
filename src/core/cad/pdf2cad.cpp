/*
 * Turns a PDF into a DXF file in one of two ways. With the layout option set to "faithful" it
 * hands the whole run to export_pdf_drawing. Otherwise it extracts each page's text and writes it
 * as DXF text entities. The text path reports progress at 5, 10 and 100 per cent, writes the DXF
 * through write_whole_file and answers with the output path and a summary counting pages and text
 * entities.
 */
#include "core/cad/pdf2cad.hpp"

#include <filesystem>

#include "core/cad/dxf_text_writer.hpp"
#include "core/cad/pdf_drawing_export.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/page_text/page_text.hpp"

namespace kestrova {

ConvertResult run_pdf2cad(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    namespace fs = std::filesystem;
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    // Any other layout value, or none at all, takes the text-only path below; the faithful export
    // prepares and names its own output.
    if (option_string(request, "layout") == "faithful") {
        return export_pdf_drawing(input, request, sink);
    }

    sink.report(5, "extracting PDF text...");
    const PageText pages = extract_page_texts(input, kCadProfile, pdf_password(request));
    // An empty result means no page gave extractable text, as with scanned pages without a text
    // layer; failing here keeps an empty DXF from being written.
    if (pages.empty()) {
        throw ConversionError("no extractable text in PDF (may be a scanned document, try OCR)");
    }

    sink.report(10, "generating DXF...");
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::string stem = output_stem(request, input, "pdf");
    const fs::path output = out_dir / (stem + ".dxf");

    const DxfTextDocument dxf = build_page_text_dxf(pages);
    write_whole_file(output, dxf.text);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text},
                         "PDF → CAD: " + std::to_string(pages.size()) + " pages exported to " +
                             stem + ".dxf (" + std::to_string(dxf.line_entities) +
                             " text entities)"};
}

}  // namespace kestrova
