/*
 * Runs the PDF-to-PowerPoint conversion and chooses between two decks by the "layout" option. With
 * "faithful", page models are read one at a time, seen by CutShortPages, and added to a
 * FaithfulDeckBuilder. With any other value, plain page texts are extracted and build_pptx_entries
 * makes a text-only deck. Both paths report progress at 5, 10 and 100, write through
 * write_ooxml_package, and return the output path with a one-line summary.
 */
#include "core/ooxml/ppt/pdf2ppt.hpp"

#include <filesystem>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/layout/cut_short_pages.hpp"
#include "core/ooxml/package.hpp"
#include "core/ooxml/ppt/faithful_deck.hpp"
#include "core/ooxml/ppt/pptx_builder.hpp"
#include "core/page_text/page_text.hpp"
#include "core/retypeset/scanned_page_reader.hpp"

namespace kestrova {
namespace {

std::filesystem::path output_path(const ConvertRequest& request, const std::string& input) {
    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    // The output name is the request's stem for the input with ".pptx", inside an output directory
    // that is created if needed.
    return out_dir / (output_stem(request, input, "pdf") + ".pptx");
}

ConvertResult export_faithful_deck(const std::string& input, const ConvertRequest& request,
                                   const ProgressSink& sink) {
    sink.report(5, "reading PDF pages...");
    FaithfulDeckBuilder deck;
    layout::CutShortPages cut_short;
    // Pages are handed over one by one through the callback while progress moves within 5..10.
    // cut_short sees each page before the deck adds it.
    read_recognised_page_models(std::filesystem::path(input), pdf_password(request), sink, {5, 10},
                                [&](layout::PageModel&& page) {
                                    cut_short.see(page);
                                    deck.add_page(page);
                                });
    // Thrown before any output file is created.
    if (deck.slides() == 0) throw ConversionError("no pages in PDF");

    const std::filesystem::path output = output_path(request, input);
    sink.report(10, "generating PowerPoint...");
    write_ooxml_package(output, deck.entries(), sink);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text},
                         "PDF to PPT: " + std::to_string(deck.slides()) + " slides written to " +
                             path_to_utf8(output.filename()) + cut_short.note()};
}

}  // namespace

ConvertResult run_pdf2ppt(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    // Only the exact value "faithful" selects the faithful deck; a missing or different option
    // gives the plain text deck.
    if (option_string(request, "layout") == "faithful") {
        return export_faithful_deck(input, request, sink);
    }
    sink.report(5, "extracting PDF text...");
    const PageText pages = extract_page_texts(input, kPptProfile, pdf_password(request));

    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::string file_name = output_stem(request, input, "pdf") + ".pptx";
    const std::filesystem::path output = out_dir / file_name;

    sink.report(10, "generating PowerPoint...");
    write_ooxml_package(output, build_pptx_entries(pages), sink);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    // The plain deck has one slide per extracted page, so the count is pages.size().
    return ConvertResult{
        {output_text},
        "PDF to PPT: " + std::to_string(pages.size()) + " slides written to " + file_name};
}

}  // namespace kestrova
