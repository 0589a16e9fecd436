/*
 * Tests the PDF-to-Excel path at three levels: `split_row_cells` cuts one text line into cells,
 * `write_page_workbook` turns page text into one sheet per page, and `run_pdf2excel` extracts a
 * PDF's text and then writes the workbook. Each workbook is read back through an openpyxl script
 * run by `python_json`, so the checks see what a reader of the file sees. Progress is checked as
 * the (percent, message) pairs that the `EventLog` sink records. The LibreOffice test only checks
 * that a generated workbook opens there and its text survives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "core/excel/pdf2excel.hpp"
#include "core/excel/row_cells.hpp"
#include "office_test_util.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using office_test::EventLog;
using office_test::python_json;
using testing::TempDir;

// A line with any tab splits at every tab, so empty cells and runs of spaces inside a cell are
// kept. Otherwise it splits at runs of two or more spaces. Cells are trimmed of spaces, including
// no-break spaces. A line with no separator comes back whole, even with its leading space.
TEST(SplitRowCellsTest, CutsAtTabsElseAtRunsOfSpaces) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Name  Age   City", {"Name", "Age", "City"}},
        {"New York  10", {"New York", "10"}},
        {"2024 Report", {"2024 Report"}},
        {"  x  y", {"x", "y"}},
        {" lead only", {" lead only"}},  // no separator: the line as it is
        {"a\t\tb", {"a", "", "b"}},
        {"\tfirst", {"", "first"}},
        {"last\t", {"last", ""}},
        {" padded \t  cell  \t", {"padded", "cell", ""}},
        {"tab\twins  over  spaces", {"tab", "wins  over  spaces"}},
        {"a\u00A0\u00A0b  c\u3000\u3000d", {"a\u00A0\u00A0b", "c\u3000\u3000d"}},
        {"x  \u00A0y", {"x", "y"}},  // a no-break space is trimmed at a cell's end
        {"wide      gap", {"wide", "gap"}},
    };
    // The line is streamed with a failure so the case that broke is named.
    for (const auto& [line, expected] : cases) EXPECT_EQ(split_row_cells(line), expected) << line;
}

// Every written cell of every sheet: [row, column, value, openpyxl data type].
constexpr const char* kReadWorkbook = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([{"name": ws.title,
                   "cells": [[c.row, c.column, c.value, c.data_type]
                             for row in ws.iter_rows() for c in row if c.value is not None]}
                  for ws in wb.worksheets]))
)";

TEST(WritePageWorkbookTest, OneSheetPerPageWithTextCellsOnly) {
    TempDir dir;
    const auto output = dir / "book.xlsx";
    // The existing file at the output path must be replaced, not cause an error.
    testing::write_file(output, "an older workbook");
    // Page one traces the rules. The blank line and the whitespace-only lines take no row, so rows
    // run 1 to 4 with no gaps. The `\r` before `\n` is dropped, and `a\t\tb` leaves column 2
    // empty. Page two shows that a formula-like text and a leading zero stay strings (type "s").
    const PageText pages = {
        "Name\tAge\n\n10\t3.5\r\na\t\tb\n \t \n   \n  x  y  \n",
        "=SUM(A1)\n007\n",
    };
    EventLog log;
    write_page_workbook(pages, output, log.sink());

    const json book = python_json(kReadWorkbook, {output.string()});
    const json expected = {
        {{"name", "Page1"},
         {"cells",
          {{1, 1, "Name", "s"},
           {1, 2, "Age", "s"},
           {2, 1, "10", "s"},
           {2, 2, "3.5", "s"},
           {3, 1, "a", "s"},
           {3, 3, "b", "s"},
           {4, 1, "x", "s"},
           {4, 2, "y", "s"}}}},
        {{"name", "Page2"}, {"cells", {{1, 1, "=SUM(A1)", "s"}, {2, 1, "007", "s"}}}},
    };
    EXPECT_EQ(book, expected);
    // Each sheet reports its share of 100: with two sheets, sheet 1 is 50 and sheet 2 is 100.
    EXPECT_EQ(log.steps(), (std::vector<std::pair<int, std::string>>{{50, "writing sheet 1/2"},
                                                                     {100, "writing sheet 2/2"}}));
}

TEST(WritePageWorkbookTest, TextThatXmlCannotCarryStillGivesAReadableWorkbook) {
    TempDir dir;
    const auto output = dir / "odd.xlsx";
    EventLog log;
    // The input holds a control byte, an invalid UTF-8 byte and two Unicode noncharacters. The
    // checks want the bad byte turned into U+FFFD and the noncharacters dropped. For the control
    // byte, only the text around it is pinned down.
    write_page_workbook({"bro\x01ken\tbad\xFF"
                         "byte\nnon\uFFFF-char\uFFFE"},
                        output, log.sink());
    const json book = python_json(kReadWorkbook, {output.string()});
    ASSERT_EQ(book.size(), 1u);
    const json& cells = book[0]["cells"];
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1][2], "bad\uFFFDbyte");
    EXPECT_EQ(cells[2][2], "non-char");
    const std::string first = cells[0][2];
    EXPECT_TRUE(first.starts_with("bro") && first.ends_with("ken")) << first;
}

// The error text is compared exactly, so changing the writer's messages changes these
// expectations.
TEST(WritePageWorkbookTest, WriterFailuresCarryItsOwnText) {
    TempDir dir;
    std::string wide_row;
    // This makes 16385 "c" cells and then "past", running past Excel's 16,384 columns on the
    // second sheet.
    for (int i = 0; i <= 16384; ++i) wide_row += "c\t";  // column 16385 holds text
    wide_row += "past";
    // The cell is one character over the 32,767 limit.
    const std::string long_cell(32768, 'x');
    struct Case {
        PageText pages;
        fs::path output;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"ok", wide_row}, dir / "wide.xlsx", "Worksheet row or column index out of range."},
        {{long_cell}, dir / "long.xlsx", "String exceeds Excel's limit of 32,767 characters."},
        // The workbook is saved to a temporary file in the folder, which must exist.
        {{"fine"},
         dir / "missing" / "book.xlsx",
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const auto& c : cases) {
        EventLog log;
        try {
            write_page_workbook(c.pages, c.output, log.sink());
            ADD_FAILURE() << "no error for " << c.output;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.output;
        }
        // A failed write must leave no file, not even a partial one, at the output path.
        EXPECT_FALSE(fs::exists(c.output)) << c.output;
    }
}

// A page of table rows, each cell placed in its own column 150 points apart.
using TableRows = std::vector<std::vector<std::string>>;
// Cell `col` of a row is drawn at x = 72 + 150*col, so column 2 sits at 372. Rows step down 18
// points from y = 800. Empty cells draw nothing, so only the gap in x shows where the column was.
std::string make_table_pdf(const std::vector<TableRows>& pages) {
    testing::PdfBuilder pdf;
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::vector<testing::ContentPage> content_pages;
    for (const auto& rows : pages) {
        std::string content;
        int y = 800;
        for (const auto& row : rows) {
            for (std::size_t col = 0; col < row.size(); ++col) {
                if (row[col].empty()) continue;
                content += "BT /F1 11 Tf " + std::to_string(72 + 150 * col) + " " +
                           std::to_string(y) + " Td " + testing::pdf_literal(row[col]) + " Tj ET\n";
            }
            y -= 18;
        }
        // Every page uses the same Helvetica font as F1.
        content_pages.push_back({content, {{"F1", font}}, {}});
    }
    return testing::build_content_pdf(pdf, content_pages);
}

// The middle page is empty and yields no sheet: three pages give two sheets, named Page1 and Page2
// consecutively.
TEST(RunPdf2ExcelTest, RebuildsTableColumnsFromThePageLayout) {
    TempDir dir;
    const auto input = dir / "table.pdf";
    testing::write_file(input,
                        make_table_pdf({
                            {{"Name", "Age", "City"}, {"New York", "10", "3.5"}, {"2024 Report"}},
                            {},
                            {{"left", "", "right"}},
                        }));
    EventLog log;
    // The second input and the fourth request field are ignored: only the first input is converted
    // and the output keeps the input's name.
    const auto result = run_pdf2excel(
        {"pdf2excel", {input.string(), "/ignored.pdf"}, (dir / "out").string(), "ignored", {}},
        "pdf2excel", log.sink());

    // The output is the input's stem with `.xlsx`, in the requested folder.
    const auto output = dir / "out" / "table.xlsx";
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log, "PDF to Excel: 2 sheets written to table.xlsx");
    const json book = python_json(kReadWorkbook, {output.string()});
    const json expected = {
        {{"name", "Page1"},
         {"cells",
          {{1, 1, "Name", "s"},
           {1, 2, "Age", "s"},
           {1, 3, "City", "s"},
           {2, 1, "New York", "s"},
           {2, 2, "10", "s"},
           {2, 3, "3.5", "s"},
           {3, 1, "2024 Report", "s"}}}},
        // Space-separated rows cannot keep an empty column.
        {{"name", "Page2"}, {"cells", {{1, 1, "left", "s"}, {1, 2, "right", "s"}}}},
    };
    EXPECT_EQ(book, expected);
    // Extraction reports 5 and generation 10. The per-sheet steps follow, and a final 100 names
    // the written file.
    EXPECT_EQ(log.steps(), (std::vector<std::pair<int, std::string>>{
                               {5, "extracting PDF text..."},
                               {10, "generating Excel..."},
                               {50, "writing sheet 1/2"},
                               {100, "writing sheet 2/2"},
                               {100, "generated " + output.string()},
                           }));
}

TEST(RunPdf2ExcelTest, ConvertingAgainReplacesTheWorkbook) {
    TempDir dir;
    const auto input = dir / "data";  // no extension: the whole name is the stem
    const ConvertRequest request{
        "pdf2excel", {input.string()}, dir.path().string(), std::nullopt, {}};
    EventLog log;
    // The first run writes two sheets. The second source has one page, and reading back shows only
    // that sheet, so the file was rewritten rather than merged.
    testing::write_file(input, testing::make_text_pdf({{{"old"}}, {{"older"}}}));
    run_pdf2excel(request, "pdf2excel", log.sink());
    testing::write_file(input, testing::make_text_pdf({{{"new"}}}));
    const auto result = run_pdf2excel(request, "pdf2excel", log.sink());

    EXPECT_EQ(result.outputs, std::vector<std::string>{(dir / "data.xlsx").string()});
    const json book = python_json(kReadWorkbook, {(dir / "data.xlsx").string()});
    EXPECT_EQ(book, json({{{"name", "Page1"}, {"cells", {{1, 1, "new", "s"}}}}}));
}

TEST(RunPdf2ExcelTest, WorkbookOpensInLibreOffice) {
    // The macro ties this test to LibreOffice being available.
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    const auto input = dir / "sheet.pdf";
    testing::write_file(input,
                        make_table_pdf({{{"Item", "Count"}, {"Apples", "12"}}, {{"Second"}}}));
    EventLog log;
    const auto result =
        run_pdf2excel({"pdf2excel", {input.string()}, dir.path().string(), std::nullopt, {}},
                      "pdf2excel", log.sink());
    // LibreOffice converts the workbook to PDF and its text is extracted; an empty result means
    // the conversion failed.
    const std::string text = office_test::libreoffice_pdf_text(result.outputs.at(0), dir);
    ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << result.outputs.at(0);
    // Only the presence of each value is checked, not its cell or order.
    for (const char* expected : {"Item", "Count", "Apples", "12", "Second"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

}  // namespace
}  // namespace kestrova
