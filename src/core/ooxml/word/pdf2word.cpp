/*
 * Converts a PDF to a Word document by one of two routes, chosen by the "layout" option. The
 * faithful route reads recognised page models one at a time, analyses each into a page layout and
 * hands it to FaithfulDocxWriter. The plain route extracts the page texts and builds the document
 * entries from them. Both routes create the output folder, write the package under the first free
 * name from output_candidates, and report progress to the sink: 5 at the start, 10 once writing
 * begins, 100 at the end.
 */
#include "core/ooxml/word/pdf2word.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/text.hpp"
#include "core/layout/cut_short_pages.hpp"
#include "core/layout/page_analysis.hpp"
#include "core/ooxml/package.hpp"
#include "core/ooxml/word/docx_builder.hpp"
#include "core/ooxml/word/faithful_docx.hpp"
#include "core/page_text/page_text.hpp"
#include "core/retypeset/scanned_page_reader.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A name cut at its last dot, unless that dot is its first character.
std::string_view name_stem(std::string_view name) {
    // For example "report.pdf" gives "report", "a.b.c" gives "a.b", and ".hidden" or "notes" stay
    // whole.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The user's name for the document, or the input's stem; a run's suffix for this file goes on
// either.
std::string output_base(const ConvertRequest& request, const std::string& input) {
    // With no user name, output_stem builds the name from the input path. With one, for example
    // "notes" and two inputs, this gives "notes_1" followed by the naming suffix.
    std::optional<std::string> base = output_name_base(request);
    if (!base) return output_stem(request, fs::path(input), "output");
    if (request.input.size() > 1) *base += "_1";
    return *base + request.naming.base_suffix;
}

// The names "{name}.docx", "{stem}_1.{ext}", "{stem}_2.{ext}" ..., of which the output takes the
// first free one.
std::function<fs::path(unsigned long long)> output_candidates(const ConvertRequest& request,
                                                              const std::string& input) {
    const std::string base = output_base(request, input);
    const fs::path path = fs::path(request.outputDir) / (base + ".docx");

    // Stem and extension are taken again from the final file name. For base "report" this gives
    // file_name "report.docx", stem "report" and ext "docx".
    const std::string file_name = path.filename().string();
    std::string stem(name_stem(file_name));
    if (stem.empty()) stem = "output";
    const std::size_t dot = file_name.rfind('.');
    const std::string ext =
        dot == std::string::npos || dot == 0 ? "docx" : file_name.substr(dot + 1);
    // The lambda captures by value, so it does not depend on request after it returns. k 0 gives
    // the exact name, k 3 gives "report_3.docx" in the same folder.
    return [path, stem, ext](unsigned long long k) {
        if (k == 0) return path;
        return path.parent_path() / (stem + "_" + std::to_string(k) + "." + ext);
    };
}

// "faithful" picks the layout-keeping exporter; anything else, or nothing, the plain one.
bool wants_faithful_layout(const ConvertRequest& request) {
    // The match is exact and case-sensitive: "Faithful" takes the plain route.
    return option_string(request, "layout") == "faithful";
}

ConvertResult run_faithful(const ConvertRequest& request, const std::string& input,
                           const ProgressSink& sink) {
    sink.report(5, "reading PDF layout...");
    FaithfulDocxWriter writer;
    layout::RunningTextTracker running_text;
    layout::CutShortPages cut_short;
    int pages = 0;
    const std::string password = pdf_password(request);
    // The callback runs once per page. cut_short sees the raw model before analysis, and
    // running_text.apply changes the page before the writer adds it, so the writer gets the
    // adjusted page.
    read_recognised_page_models(
        fs::path(input), password, sink, {5, 10}, [&](layout::PageModel&& model) {
            cut_short.see(model);
            layout::PageLayout page = layout::analyse_page(model);
            running_text.apply(page);
            writer.add_page(model, page);
            ++pages;
            // Reading takes 5..10; the package writer reports from 10 on.
            const int share = model.page_count > 0 ? 5 * pages / model.page_count : 0;
            sink.report(static_cast<std::uint8_t>(5 + share),
                        "analysed page " + std::to_string(pages));
        });
    // Blank pages give blank pages: an empty document is the faithful answer.

    ensure_output_dir(fs::path(request.outputDir));
    sink.report(10, "generating Word document...");
    // finish() gives parts that point into the writer's spool files. The writer lives to the end
    // of this function, so they stay valid while the package is written.
    const fs::path output =
        write_ooxml_package_at_free_name(output_candidates(request, input), writer.finish(), sink);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    // The cut-short note goes at the end of the summary; the plain route has no such note.
    return ConvertResult{{output_text},
                         "PDF to Word: " + std::to_string(pages) + " pages, written to " +
                             path_to_utf8(output.filename()) + cut_short.note()};
}

}  // namespace

ConvertResult run_pdf2word(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    if (wants_faithful_layout(request)) return run_faithful(request, input, sink);
    sink.report(5, "extracting PDF text...");
    // The plain route counts pages as the number of extracted page texts.
    const PageText pages = extract_page_texts(input, kWordProfile, pdf_password(request));

    ensure_output_dir(fs::path(request.outputDir));
    sink.report(10, "generating Word document...");
    const fs::path output = write_ooxml_package_at_free_name(output_candidates(request, input),
                                                             build_docx_entries(pages), sink);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text},
                         "PDF to Word: " + std::to_string(pages.size()) + " pages, written to " +
                             path_to_utf8(output.filename())};
}

}  // namespace kestrova
