/*
 * Converts a CAJ file to PDF by trying three ways in turn: a PDF embedded in the bytes, the whole
 * file parsed as a PDF by QPDF, and an external caj2pdf program. The first two count only when
 * QPDF loads the bytes and finds at least one page. A load failure falls through to the next way
 * instead of failing the run. The external program comes from an environment variable first and
 * the request's caj2pdf_bin option second. Its run is judged by its exit status and by a file
 * appearing at the output path.
 */
#include "core/caj/caj2pdf.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <system_error>

#include "core/caj/embedded_pdf.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/process.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramEnv = "KESTROVA_CAJ2PDF_BIN";

// Shown only when neither PDF route worked and no program is configured; it names both ways of
// configuring one.
constexpr std::string_view kNotConfiguredMessage =
    "CAJ → PDF conversion failed:\n"
    "• File is not a PDF container (no %PDF header found)\n"
    "• QPDF could not parse it as PDF\n"
    "• No external caj2pdf tool configured\n"
    "\n"
    "To enable external conversion, install caj2pdf and set:\n"
    "• Environment variable: KESTROVA_CAJ2PDF_BIN=caj2pdf\n"
    "• Or option in settings: caj2pdf_bin = path/to/caj2pdf";

std::string read_caj_file(const fs::path& path) {
    std::error_code ec;
    std::string bytes = read_whole_file(path, ec);
    if (ec) throw ConversionError("cannot read CAJ file: " + ec.message());
    return bytes;
}

// "1.5 KB" style size of the written file; an unreadable size shows as 0.0.
std::string size_in_kilobytes(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // Example: 1536 bytes gives 1.5, written with one decimal as "1.5 KB".
    const double kilobytes = ec ? 0.0 : static_cast<double>(size) / 1024.0;
    // to_chars ignores the process locale, which the desktop toolkit sets.
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, kilobytes, std::chars_format::fixed, 1);
    return std::string(text, end.ptr) + " KB";
}

// Loads the bytes already read rather than reopening the path: the output may be the input
// file itself, and a lazily read document must not be truncated under the reader.
std::unique_ptr<QPDF> load_pdf_with_pages(const std::string& input, std::string_view bytes) {
    try {
        std::unique_ptr<QPDF> pdf = load_pdf_from_memory(input, bytes);
        // A PDF without pages is treated like one that did not parse, so the caller moves on to
        // its next way.
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty()) return nullptr;
        return pdf;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<std::string> choose_program(const ConvertRequest& request) {
    // The environment variable wins only when it is valid UTF-8 and not blank after trimming;
    // otherwise the option decides, and no option means no program.
    if (const char* value = std::getenv(kProgramEnv)) {
        const std::string_view text(value);
        if (is_valid_utf8(text)) {
            const std::string_view trimmed = trim_unicode_whitespace(text);
            if (!trimmed.empty()) return std::string(trimmed);
        }
    }
    return option_string(request, "caj2pdf_bin");
}

// An older file at the output path would pass for the tool's result if the tool wrote none.
// It is ours to replace anyway, unless it is the input itself.
void remove_stale_output(const std::string& input, const fs::path& output) {
    std::error_code ec;
    // When the output names the input file itself, under any name, removing it would lose the file
    // the tool is about to read.
    if (fs::equivalent(input, output, ec)) return;
    const fs::file_status status = fs::symlink_status(output, ec);
    // symlink_status looks at the name itself, so a link there is removed rather than its target;
    // a missing name or a folder is left alone.
    if (ec || fs::is_directory(status) || !fs::exists(status)) return;
    // remove returns false without an error when nothing was there to remove; only a real error
    // stops the run.
    if (!fs::remove(output, ec) && ec) {
        throw ConversionError("cannot write PDF: " + ec.message());
    }
}

void run_external_tool(const std::string& program, const std::string& input,
                       const fs::path& output) {
    ProcessExit exit;
    try {
        // The output goes in native form, so the tool gets the file-system bytes rather than the
        // UTF-8 display text.
        exit = run_program(program, {input, "-o", output.native()});
    } catch (const std::system_error& e) {
        // A program that cannot be started surfaces as a system_error, whose message becomes the
        // user's text.
        throw ConversionError("caj2pdf failed: " + e.code().message());
    }
    if (exit.kind == ProcessExit::Kind::signaled) {
        throw ConversionError("caj2pdf was terminated by signal " + std::to_string(exit.value));
    }
    if (exit.value != 0) {
        throw ConversionError("caj2pdf exited with code " + format_exit_code(exit.value));
    }
    std::error_code ec;
    // A zero exit is not trusted alone: a non-folder file must now exist, and remove_stale_output
    // has already cleared any older file that would otherwise pass.
    const fs::file_status status = fs::status(output, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) {
        throw ConversionError("caj2pdf succeeded but output not found: " + path_to_utf8(output));
    }
}

}  // namespace

ConvertResult run_caj2pdf(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const fs::path output = out_dir / (output_stem(request, input, "caj") + ".pdf");
    const std::string output_text = path_to_utf8(output);

    // The file is read once; both PDF routes work on these bytes and never reopen the input, which
    // may also be the output path.
    const std::string bytes = read_caj_file(input);
    sink.report(10, "detecting CAJ format...");

    // A span that merely starts and ends like a PDF is no document: it must open as one.
    const std::optional<std::string_view> pdf = find_embedded_pdf(bytes);
    // The embedded span is used only if it loads with pages; otherwise control falls through to
    // parsing the whole file.
    if (pdf && load_pdf_with_pages(input, *pdf)) {
        try {
            // The span is written byte for byte as found, not saved through QPDF.
            write_whole_file(output, *pdf);
        } catch (const ConversionError& e) {
            throw ConversionError(std::string("cannot write PDF: ") + e.what());
        }
        sink.report(100, "generated " + output_text);
        return ConvertResult{
            {output_text},
            "CAJ → PDF: detected PDF container, extracted " + size_in_kilobytes(output)};
    }

    sink.report(30, "trying PDF parser...");
    // Here the whole file goes to QPDF; a document that loads with pages is saved anew through
    // save_pdf rather than copied.
    if (std::unique_ptr<QPDF> pdf = load_pdf_with_pages(input, bytes)) {
        try {
            save_pdf(*pdf, output);
        } catch (const std::exception& e) {
            throw ConversionError(std::string("cannot save PDF: ") + e.what());
        }
        sink.report(100, "generated " + output_text);
        return ConvertResult{{output_text}, "CAJ → PDF: file is a valid PDF document"};
    }

    sink.report(50, "trying external caj2pdf tool...");
    const std::optional<std::string> program = choose_program(request);
    if (!program) throw ConversionError(std::string(kNotConfiguredMessage));
    // Cleared before the tool runs, so the existence check afterwards sees only what the tool
    // wrote.
    remove_stale_output(input, output);
    run_external_tool(*program, input, output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text}, "CAJ → PDF: converted via external " + *program};
}

}  // namespace kestrova
