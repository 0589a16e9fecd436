/*
 * Converts the first input of a request into a new PDF holding only its extracted page text, set
 * in the variant's font, and named after the input's stem plus the variant's suffix. Progress is
 * reported at 5 and 10 before the writer takes over the sink.
 */
#include "core/retypeset/retypeset_converter.hpp"

#include <filesystem>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/page_text/page_text.hpp"
#include "core/retypeset/text_pdf_writer.hpp"

namespace kestrova {
namespace {

// Replaces only the first "{n}", so "{n} pages" with n = 3 gives "3 pages"; a pattern without
// "{n}" comes back unchanged.
std::string fill_count(std::string_view pattern, std::size_t n) {
    std::string text(pattern);
    const std::size_t at = text.find("{n}");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(n));
    return text;
}

}  // namespace

ConvertResult run_retypeset(const ConvertRequest& request, const ProgressSink& sink,
                            const RetypesetVariant& variant) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);

    sink.report(5, "extracting PDF text...");
    const PageText pages = extract_page_texts(input, kRetypesetProfile, pdf_password(request));
    // Thrown before the output folder is made, so an input with no page text leaves nothing
    // behind.
    if (pages.empty()) throw ConversionError(std::string(variant.no_pages_message));

    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::filesystem::path output =
        out_dir / (output_stem(request, input, "pdf") + std::string(variant.file_suffix));

    sink.report(10, variant.generating_message);
    write_text_pdf(pages, output, variant.font, sink);

    // One output path, and a log whose head carries the page-text count with the hint on a second
    // line.
    return ConvertResult{
        {path_to_utf8(output)},
        fill_count(variant.log_head, pages.size()) + "\n" + std::string(variant.log_hint)};
}

}  // namespace kestrova
