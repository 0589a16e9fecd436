#include "core/excel/pdf2excel.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/common/atomic_output.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/text.hpp"
#include "core/excel/faithful_workbook.hpp"
#include "core/excel/row_cells.hpp"
#include "core/excel/workbook_close.hpp"
#include "core/layout/cut_short_pages.hpp"
#include "core/layout/page_analysis.hpp"
#include "core/ooxml/package.hpp"
#include "core/retypeset/scanned_page_reader.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

[[noreturn]] void fail(lxw_error error) {
    throw ConversionError(lxw_strerror(error));
}

void write_sheet(lxw_worksheet* sheet, std::string_view page) {
    std::size_t row = 0;
    for (const std::string_view line : split_lines(page)) {
        const std::string_view text = trim_unicode_whitespace(line);
        if (text.empty()) continue;
        // Trailing white space goes, leading spaces stay for the cell rules.
        const std::string_view kept =
            line.substr(0, static_cast<std::size_t>(text.data() - line.data()) + text.size());
        const auto cells = split_row_cells(kept);
        for (std::size_t col = 0; col < cells.size(); ++col) {
            if (cells[col].empty()) continue;
            // The writer's index types are narrower than ours: refuse rather than wrap around.
            if (row >= LXW_ROW_MAX || col >= LXW_COL_MAX) {
                fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
            }
            // The writer copies bytes unchecked: invalid UTF-8, or characters XML cannot hold
            // (U+FFFE, U+FFFF, most controls), would corrupt the sheet XML.
            const std::string cell = drop_xml_forbidden_chars(cells[col]);
            const lxw_error error =
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(col), cell.c_str(), nullptr);
            if (error != LXW_NO_ERROR) fail(error);
        }
        ++row;
    }
}

// "faithful" keeps the tables on their grid; anything else, or nothing, the plain rows.
bool wants_faithful_layout(const ConvertRequest& request) {
    return option_string(request, "layout") == "faithful";
}

ConvertResult run_faithful(const ConvertRequest& request, const std::string& input,
                           const ProgressSink& sink) {
    const fs::path out_dir(request.outputDir);
    const std::string file_name = output_stem(request, input, "pdf") + ".xlsx";
    const fs::path output = out_dir / file_name;

    sink.report(5, "reading PDF layout...");
    ensure_output_dir(out_dir);
    int pages = 0;
    layout::CutShortPages cut_short;
    // The writer saves under the name it was given, so it gets the temporary one.
    write_output_atomically(output, [&](const fs::path& path) {
        FaithfulWorkbook workbook(path);
        read_recognised_page_models(
            fs::path(input), pdf_password(request), sink, {0, 100}, [&](layout::PageModel&& model) {
                cut_short.see(model);
                workbook.add_page(layout::analyse_page(model));
                ++pages;
                const int total = std::max(model.page_count, pages);
                sink.report(
                    step_percent(static_cast<std::size_t>(pages), static_cast<std::size_t>(total)),
                    "writing sheet " + std::to_string(pages) + "/" + std::to_string(total));
            });
        workbook.save();
    });

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text},
                         "PDF to Excel: " + std::to_string(pages) + " sheets written to " +
                             file_name + cut_short.note()};
}

void write_workbook_file(const PageText& pages, const fs::path& output, const ProgressSink& sink) {
    WorkbookPtr workbook(workbook_new(output.c_str()));
    if (!workbook) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    const std::size_t n = pages.size();
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string name = "Page" + std::to_string(k);
        // Adding a sheet only says NULL; the validation gives the reason.
        const lxw_error invalid = workbook_validate_sheet_name(workbook.get(), name.c_str());
        if (invalid != LXW_NO_ERROR) fail(invalid);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name.c_str());
        if (!sheet) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        write_sheet(sheet, pages[k - 1]);
        sink.report(step_percent(k, n),
                    "writing sheet " + std::to_string(k) + "/" + std::to_string(n));
    }

    // Closing saves and frees the workbook whatever the outcome; a bad folder shows up only here.
    const lxw_error error = close_workbook(workbook.release());
    if (error != LXW_NO_ERROR) fail(error);
}

}  // namespace

void write_page_workbook(const PageText& pages, const fs::path& output, const ProgressSink& sink) {
    // The writer saves under the name it was given, so it gets the temporary one.
    write_output_atomically(output,
                            [&](const fs::path& path) { write_workbook_file(pages, path, sink); });
}

ConvertResult run_pdf2excel(const ConvertRequest& request, const std::string& /*task_id*/,
                            const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    if (wants_faithful_layout(request)) return run_faithful(request, input, sink);
    sink.report(5, "extracting PDF text...");
    const PageText pages = extract_page_texts(input, kExcelProfile, pdf_password(request));

    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::string file_name = output_stem(request, input, "pdf") + ".xlsx";
    const fs::path output = out_dir / file_name;

    sink.report(10, "generating Excel...");
    write_page_workbook(pages, output, sink);

    const std::string output_text = path_to_utf8(output);
    sink.report(100, "generated " + output_text);
    return ConvertResult{
        {output_text},
        "PDF to Excel: " + std::to_string(pages.size()) + " sheets written to " + file_name};
}

}  // namespace kestrova
