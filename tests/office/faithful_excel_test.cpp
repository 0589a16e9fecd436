/*
 * Tests the "faithful" layout of the PDF-to-Excel converter by building small PDFs from raw
 * content-stream operators, converting them, and reading the workbook back through openpyxl
 * scripts that print JSON. kReadSheets reports each cell's value, type, number format, bold flag
 * and bordered sides, plus merged ranges and column widths, so whole sheets can be compared as
 * JSON. A shared four-page fixture drives the layout and compatibility tests. Separate single-page
 * PDFs cover border weights, characters XML cannot hold, banded tables and right-to-left labels.
 * Every conversion goes through convert, which sets the "layout" option only when one is given.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/excel/pdf2excel.hpp"
#include "office_test_util.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using office_test::EventLog;
using office_test::python_json;
using testing::TempDir;

// Every sheet: its cells {"A1": [value, type, number format, bold, "tblr" borders]}, merged
// ranges and column widths.
constexpr const char* kReadSheets = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in book.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            b = c.border
            sides = ''.join(k for k, s in zip('tblr', [b.top, b.bottom, b.left, b.right])
                            if s is not None and s.style)
            value = c.value.strftime('%Y-%m-%d') if hasattr(c.value, 'strftime') else c.value
            cells[c.coordinate] = [value, c.data_type, c.number_format, bool(c.font.b), sides]
    widths = {k: round(d.width, 1) for k, d in ws.column_dimensions.items() if d.width}
    out.append({'name': ws.title, 'cells': cells,
                'merged': sorted(str(r) for r in ws.merged_cells.ranges), 'widths': widths})
print(json.dumps(out))
)";

// Wraps one string in its own text object at (x, y) in 10 pt font /F<font>; the expectations treat
// font 2 as bold, e.g. text_at("Sales", 80, 726, 2) yields a bold cell.
std::string text_at(const std::string& text, double x, double y, int font = 1) {
    return "BT /F" + std::to_string(font) + " 10 Tf " + std::to_string(x) + " " +
           std::to_string(y) + " Td " + testing::pdf_literal(text) + " Tj ET\n";
}

// Emits a single stroked segment with m, l and S; its colour and width are whatever the stream set
// before it.
std::string line(double x0, double y0, double x1, double y1) {
    return std::to_string(x0) + " " + std::to_string(y0) + " m " + std::to_string(x1) + " " +
           std::to_string(y1) + " l S\n";
}

// A ruled grid of `rows` rows of 20 pt and the given column edges, its top at `top`; the first
// row's inner verticals are left out when `merged_header`.
std::string grid(const std::vector<double>& xs, double top, int rows, bool merged_header) {
    // Black stroke at 1 pt; the border-weight test instead sets its own widths per rule.
    std::string ops = "0 0 0 RG 1 w\n";
    // For example, top 740 with 5 rows puts the bottom rule at 640.
    const double bottom = top - 20 * rows;
    // rows + 1 horizontal rules, each spanning from the first column edge to the last.
    for (int r = 0; r <= rows; ++r) ops += line(xs.front(), top - 20 * r, xs.back(), top - 20 * r);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Only edges other than the first and last count as inner; outer verticals always run the
        // full height.
        const bool inner = i > 0 && i + 1 < xs.size();
        // With merged_header the inner verticals stop at top - 20, so the first row has no
        // dividers. On page 1 (edges 72, 172, 272, 372) this is what makes the header read back as
        // A3:C3.
        ops += line(xs[i], bottom, xs[i], inner && merged_header ? top - 20 : top);
    }
    return ops;
}

// Page 1: a ruled table with a merged bold header and typed figures between two lines of
// text. Page 2: two ruled tables, the second in Chinese. Page 3: a borderless table. Page 4:
// text only.
fs::path fixture(const TempDir& dir) {
    // The Type0 font maps glyph codes 1 to 6 to the characters that the second page's Chinese
    // cells are expected to read as.
    testing::PdfBuilder pdf;
    const int chinese = testing::add_type0_font(
        pdf, "Identity-H",
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "6 beginbfchar <0001> <540D> <0002> <79F0> <0003> <6570> <0004> <91CF> "
        "<0005> <82F9> <0006> <679C> endbfchar");

    // At y 780 the title sits above the grid top of 740, which leaves the empty row A2 before the
    // table.
    std::string first = text_at("Quarterly report", 72, 780);
    // A merged header row plus four data rows, 20 pt each, from 740 down to 640.
    first += grid({72, 172, 272, 372}, 740, 5, true);
    first += text_at("Sales", 80, 726, 2);
    // These strings test the typing rules: currency and percent strings become numbers, "007"
    // stays text and the date string becomes a date.
    const char* rows[][3] = {{"Item", "Price", "Share"},
                             {"Apples", "$1,200.50", "12.5%"},
                             {"Pears", "RMB 1,000", "-3%"},
                             {"Code", "007", "2024-03-15"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            // x = 80 + 100c sits 8 pt inside the column starting at 72 + 100c. y = 706 - 20r sits
            // 6 pt above the bottom of row r, e.g. row 0 spans 720 to 700.
            first += text_at(rows[r][c], 80 + 100 * c, 706 - 20 * r, r == 0 ? 2 : 1);
        }
    }
    // At y 600 this line is 40 pt below the grid bottom of 640, which gives empty row 8 and then
    // A9.
    first += text_at("End of the first page", 72, 600);

    // Two 2-row tables, the first spanning 760 to 720 and the second 640 to 600; the gap between
    // them is expected to become one empty row.
    std::string second = grid({72, 172, 272}, 760, 2, false);
    second += text_at("Left", 80, 746) + text_at("Right", 180, 746);
    second += text_at("1", 80, 726) + text_at("2", 180, 726);
    second += grid({72, 172, 272}, 640, 2, false);
    // Hex strings in /C1 select the mapped Chinese glyphs, two per cell. "3,000" in the default
    // font is expected to read back as the number 3000.
    second += "BT /C1 10 Tf 80 626 Td <00010002> Tj ET\nBT /C1 10 Tf 180 626 Td <00030004> Tj ET\n";
    second += "BT /C1 10 Tf 80 606 Td <00050006> Tj ET\n" + text_at("3,000", 180, 606);

    // No rules are drawn on this page: 150 pt column steps and 16 pt line steps are all that mark
    // out the table.
    std::string third;
    const char* loose[][3] = {{"Name", "Qty", "Total"},
                              {"Bolts", "120", "1,440.00"},
                              {"Nuts", "80", "960.00"},
                              {"Washers", "45", "90.50"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) third += text_at(loose[r][c], 72 + 150 * c, 760 - 16 * r);
    }

    // One entry per page. Only the second page binds /C1, by reference to the Type0 font object.
    const std::string bytes = testing::make_page_pdf(
        pdf, {{first},
              {.content = second, .fonts = "/C1 " + std::to_string(chinese) + " 0 R"},
              {third},
              {text_at("Just a note", 72, 760)}});
    const fs::path path = dir / "tables.pdf";
    testing::write_file(path, bytes);
    return path;
}

// A request for the one input file into out_dir. A missing layout leaves the option unset, so the
// default path can be compared with explicit values.
ConvertResult convert(const fs::path& input, const fs::path& out_dir, std::optional<json> layout,
                      EventLog& log) {
    ConvertRequest request{"pdf2excel", {input.string()}, out_dir.string(), std::nullopt, {}};
    if (layout) request.options["layout"] = *layout;
    return run_pdf2excel(request, "pdf2excel", log.sink());
}

// The values of the first sheet of the faithful workbook, by cell; null when it does not open.
json faithful_first_sheet_values(const fs::path& input, const TempDir& dir) {
    EventLog log;
    const json book = python_json(
        kReadSheets, {convert(input, dir / "out", json("faithful"), log).outputs.at(0)});
    // A non-array result or a book with no sheets yields null, so the caller's EXPECT_EQ fails and
    // prints the dump instead of throwing on book[0].
    if (!book.is_array() || book.empty()) return nullptr;
    json values = json::object();
    // Keeps only element 0 of each cell, its value, and drops type, format, bold and borders.
    for (const auto& [at, cell] : book[0]["cells"].items()) values[at] = cell[0];
    return values;
}

// Reads the workbook made with no layout option as the reference for the values below.
TEST(FaithfulPdf2Excel, BasicLayoutIsTheWorkbookOfBefore) {
    TempDir dir;
    const fs::path input = fixture(dir);
    EventLog log;
    const json plain =
        python_json(kReadSheets, {convert(input, dir / "none", std::nullopt, log).outputs.at(0)});
    ASSERT_TRUE(plain.is_array());
    int k = 0;
    // A named "basic", an unknown string, a non-string and an upper-case "FAITHFUL" are each
    // expected to give exactly the reference workbook. Each conversion gets its own directory,
    // out0 to out3.
    for (const json& value : {json("basic"), json("unknown"), json(1), json("FAITHFUL")}) {
        SCOPED_TRACE(value.dump());
        const fs::path out = dir / ("out" + std::to_string(k++));
        EXPECT_EQ(python_json(kReadSheets, {convert(input, out, value, log).outputs.at(0)}), plain);
    }
}

TEST(FaithfulPdf2Excel, TablesOnTheirGridWithTypedValues) {
    TempDir dir;
    const fs::path input = fixture(dir);
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    // The log reports the sheet count and an output name taken from the input's stem, tables.pdf
    // giving tables.xlsx.
    EXPECT_EQ(result.log, "PDF to Excel: 4 sheets written to tables.xlsx");
    const json book = python_json(kReadSheets, {result.outputs.at(0)});
    ASSERT_TRUE(book.is_array());
    ASSERT_EQ(book.size(), 4u);
    // Every page becomes one sheet, named Page1 to Page4 in page order.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(book[k]["name"], "Page" + std::to_string(k + 1));

    // Text, an empty row, the table, an empty row, text.
    const json& first = book[0]["cells"];
    const json expected_first = {
        {"A1", {"Quarterly report", "s", "General", false, ""}},
        {"A3", {"Sales", "s", "General", true, "tblr"}},
        {"A4", {"Item", "s", "General", true, "tblr"}},
        {"B4", {"Price", "s", "General", true, "tblr"}},
        {"C4", {"Share", "s", "General", true, "tblr"}},
        {"A5", {"Apples", "s", "General", false, "tblr"}},
        {"B5", {1200.5, "n", "\"$\"#,##0.00", false, "tblr"}},
        {"C5", {0.125, "n", "0.0%", false, "tblr"}},
        {"A6", {"Pears", "s", "General", false, "tblr"}},
        {"B6", {1000, "n", "\"RMB \"#,##0", false, "tblr"}},
        {"C6", {-0.03, "n", "0%", false, "tblr"}},
        {"A7", {"Code", "s", "General", false, "tblr"}},
        {"B7", {"007", "s", "General", false, "tblr"}},
        {"C7", {"2024-03-15", "d", "yyyy-mm-dd", false, "tblr"}},
        {"A9", {"End of the first page", "s", "General", false, ""}},
    };
    EXPECT_EQ(first, expected_first) << first.dump(1);
    EXPECT_EQ(book[0]["merged"], json({"A3:C3"}));
    // 100 pt columns.
    EXPECT_EQ(book[0]["widths"], json({{"A", 19.7}, {"B", 19.7}, {"C", 19.7}}));

    // Two tables one empty row apart; Chinese text kept.
    const json& second = book[1]["cells"];
    // Returns null for an absent cell, so a missing cell fails the comparison rather than
    // throwing.
    auto value = [](const json& cells, const char* at) {
        return cells.contains(at) ? cells[at][0] : json(nullptr);
    };
    EXPECT_EQ(value(second, "A1"), "Left");
    EXPECT_EQ(value(second, "B2"), 2);
    // The one empty row between the two ruled tables.
    EXPECT_FALSE(second.contains("A3"));
    EXPECT_EQ(value(second, "A4"), "名称");
    EXPECT_EQ(value(second, "B4"), "数量");
    EXPECT_EQ(value(second, "A5"), "苹果");
    EXPECT_EQ(value(second, "B5"), 3000);

    // The borderless table without borders, on its own grid one row per line, figures typed.
    const json expected_third = {
        {"A1", {"Name", "s", "General", false, ""}},
        {"B1", {"Qty", "s", "General", false, ""}},
        {"C1", {"Total", "s", "General", false, ""}},
        {"A2", {"Bolts", "s", "General", false, ""}},
        {"B2", {120, "n", "General", false, ""}},
        {"C2", {1440, "n", "#,##0.00", false, ""}},
        {"A3", {"Nuts", "s", "General", false, ""}},
        {"B3", {80, "n", "General", false, ""}},
        {"C3", {960, "n", "0.00", false, ""}},
        {"A4", {"Washers", "s", "General", false, ""}},
        {"B4", {45, "n", "General", false, ""}},
        {"C4", {90.5, "n", "0.00", false, ""}},
    };
    // The source's thousands separator decides the format: "1,440.00" gets "#,##0.00" while
    // "960.00" gets "0.00". Whole figures stay General and no side gets a border.
    EXPECT_EQ(book[2]["cells"], expected_third) << book[2]["cells"].dump(1);

    // A page with no table still yields a sheet, with the line in A1.
    EXPECT_EQ(book[3]["cells"], json({{"A1", {"Just a note", "s", "General", false, ""}}}));
}

// The sheet's line weights follow the drawn rules: a heavy frame, a medium rule under the
// header, hairlines inside.
TEST(FaithfulPdf2Excel, BorderWeightsFollowTheRules) {
    TempDir dir;
    // The outer frame is drawn at 2.5 pt around a two-column table, 72 to 272 wide and three 20 pt
    // rows from 740 to 680.
    std::string ops = "0 0 0 RG\n2.5 w\n" + line(72, 740, 272, 740) + line(72, 680, 272, 680) +
                      line(72, 740, 72, 680) + line(272, 740, 272, 680);
    // The header rule at 720 is drawn at 1.5 pt.
    ops += "1.5 w\n" + line(72, 720, 272, 720);
    // The inner rule at 700 and the column divider at 172 are drawn at 0.5 pt.
    ops += "0.5 w\n" + line(72, 700, 272, 700) + line(172, 740, 172, 680);
    const char* cells[][2] = {{"Name", "Qty"}, {"Bolts", "12"}, {"Nuts", "8"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) ops += text_at(cells[r][c], 80 + 100 * c, 726 - 20 * r);
    }
    testing::PdfBuilder pdf;
    const fs::path input = dir / "weights.pdf";
    testing::write_file(input, testing::make_page_pdf(pdf, {{ops}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    // Prints the style of each cell's top, bottom, left and right sides, in that order, for A1:B3.
    const json sides = python_json(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({c.coordinate: [s.style for s in (c.border.top, c.border.bottom, c.border.left,
                                                    c.border.right)]
                  for row in ws['A1:B3'] for c in row}))
)",
                                   {result.outputs.at(0)});
    // A rule shared by two cells sets both of them: the 1.5 pt rule at 720 becomes A1's bottom and
    // A2's top, both medium.
    const json expected = {
        {"A1", {"thick", "medium", "thick", "thin"}}, {"B1", {"thick", "medium", "thin", "thick"}},
        {"A2", {"medium", "thin", "thick", "thin"}},  {"B2", {"medium", "thin", "thin", "thick"}},
        {"A3", {"thin", "thick", "thick", "thin"}},   {"B3", {"thin", "thick", "thin", "thick"}},
    };
    EXPECT_EQ(sides, expected) << sides.dump(1);
}

// Glyphs mapped to characters XML cannot hold (U+FFFF, BEL) are left out of the cells and the
// text rows, so the workbook stays well-formed.
TEST(FaithfulPdf2Excel, CharactersXmlCannotHoldAreLeftOut) {
    TempDir dir;
    testing::PdfBuilder pdf;
    const int font = testing::add_type0_font(
        pdf, "Identity-H",
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "4 beginbfchar <0001> <FFFF> <0002> <0007> <0003> <0041> <0004> <0042> endbfchar");
    std::string ops = grid({72, 172, 272}, 740, 2, false);
    // A1 draws codes 3, 1 and 4 and is expected to read "AB", with the middle glyph dropped.
    ops += "BT /C1 10 Tf 80 726 Td <000300010004> Tj ET\n";
    // B1 draws the BEL code before code 3 and is expected to read just "A".
    ops += "BT /C1 10 Tf 180 726 Td <00020003> Tj ET\n";
    ops += text_at("Left", 80, 706) + text_at("Right", 180, 706);
    // This line lies below the 2-row grid, whose bottom is at 700, and lands in A4. That checks
    // the filtering on plain text rows as well as on table cells.
    ops += "BT /C1 10 Tf 72 640 Td <0003000200040001> Tj ET\n";
    const fs::path input = dir / "forbidden.pdf";
    testing::write_file(
        input, testing::make_page_pdf(
                   pdf, {{.content = ops, .fonts = "/C1 " + std::to_string(font) + " 0 R"}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const json book = python_json(kReadSheets, {result.outputs.at(0)});
    ASSERT_TRUE(book.is_array()) << "the workbook does not open";
    // The text reader may already have shown U+FFFF as the replacement character.
    auto kept = [&](const char* at) {
        std::string text = book[0]["cells"][at][0].get<std::string>();
        // Strips every U+FFFD, three UTF-8 bytes, so the check holds whether or not the reader
        // substituted it.
        for (std::size_t p; (p = text.find("\xEF\xBF\xBD")) != std::string::npos;) text.erase(p, 3);
        return text;
    };
    EXPECT_EQ(kept("A1"), "AB");
    EXPECT_EQ(kept("B1"), "A");
    EXPECT_EQ(kept("A4"), "AB");
}

// A long table printed in bands side by side repeats its header in each band: the sheet
// holds the bands one under the other. Headers that differ keep the table as printed.
TEST(FaithfulPdf2Excel, BandsSideBySideAreStacked) {
    // One layout of the same 4-column table: its header row and the cells expected in the first
    // sheet.
    struct Case {
        const char* name;
        std::vector<std::string> header;
        json cells;
    };
    // With the repeated header, columns C:D are stacked under A:B, leaving empty row 4 between the
    // bands. With the differing header, all four columns stay side by side.
    const std::vector<Case> cases = {
        {"repeated header",
         {"Age", "Total", "Age", "Total"},
         {{"A1", "Age"},
          {"B1", "Total"},
          {"A2", "1 year"},
          {"B2", 11},
          {"A3", "2 years"},
          {"B3", 12},
          {"A5", "Age"},
          {"B5", "Total"},
          {"A6", "3 years"},
          {"B6", 13},
          {"A7", "4 years"},
          {"B7", 14}}},
        {"different header",
         {"Age", "Total", "Year", "Total"},
         {{"A1", "Age"},
          {"B1", "Total"},
          {"C1", "Year"},
          {"D1", "Total"},
          {"A2", "1 year"},
          {"B2", 11},
          {"C2", "3 years"},
          {"D2", 13},
          {"A3", "2 years"},
          {"B3", 12},
          {"C3", "4 years"},
          {"D3", 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Four 100 pt columns and three rows: a header and two body rows.
        std::string ops = grid({72, 172, 272, 372, 472}, 740, 3, false);
        const std::vector<std::vector<std::string>> body = {{"1 year", "11", "3 years", "13"},
                                                            {"2 years", "12", "4 years", "14"}};
        for (int k = 0; k < 4; ++k) ops += text_at(c.header[k], 80 + 100 * k, 726);
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 4; ++k) ops += text_at(body[r][k], 80 + 100 * k, 706 - 20 * r);
        }
        testing::PdfBuilder pdf;
        const fs::path input = dir / "bands.pdf";
        testing::write_file(input, testing::make_page_pdf(pdf, {{ops}}));
        // Only values are compared, since stacking concerns placement.
        const json values = faithful_first_sheet_values(input, dir);
        EXPECT_EQ(values, c.cells) << values.dump(1);
    }
}

// Hebrew labels drawn glyph by glyph from left to right, as most producers write right-to-left
// text: the cells read as the labels are read, figures and brackets inside them too.
TEST(FaithfulPdf2Excel, RightToLeftLabelsReadInLogicalOrder) {
    TempDir dir;
    testing::PdfBuilder pdf;
    // Glyph codes 1.. stand for these characters, in this order.
    const std::u32string glyphs = U"\u05E1\u05DA\u05D4\u05DB\u05DC\u05E0\u05E4\u05E9()2";
    std::string cmap = "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                       std::to_string(glyphs.size()) + " beginbfchar";
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        char entry[32];
        // Writes one bfchar pair: the code k + 1 and the character's code point, each as four hex
        // digits. For k = 0 that gives code 0001 mapped to glyphs[0].
        std::snprintf(entry, sizeof entry, " <%04zX> <%04X>", k + 1,
                      static_cast<unsigned>(glyphs[k]));
        cmap += entry;
    }
    cmap += " endbfchar";
    const int font = testing::add_type0_font(pdf, "Identity-H", cmap);
    // Each glyph (10 pt wide) placed on its own, left to right; a space is a 4 pt gap.
    auto drawn = [&](std::u32string_view visual, double x, double y) {
        std::string ops;
        for (const char32_t c : visual) {
            if (c == U' ') {
                x += 4;
                continue;
            }
            char code[64];
            std::snprintf(code, sizeof code, "BT /C1 10 Tf %.1f %.1f Td <%04zX> Tj ET\n", x, y,
                          glyphs.find(c) + 1);
            ops += code;
            x += 10;
        }
        return ops;
    };
    // The second column runs from 172 to 332. The longest label has 12 glyphs and 2 spaces, 128 pt
    // from x 180, so it ends at 308, inside the cell.
    std::string ops = grid({72, 172, 332}, 740, 3, false);
    // The label's glyphs land at 180, 190 and 200. B1 is expected to hold the same three
    // characters in reverse, as read right to left.
    ops += text_at("2024", 80, 726) + drawn(U"\u05D4\u05E0\u05E9", 180, 726);
    ops += text_at("2.6", 80, 706) + drawn(U"\u05DC\u05DB\u05D4 \u05DA\u05E1", 180, 706);
    // The visually leftmost "(2)" ends the logical label in B3, and its brackets keep their order.
    ops += text_at("-1.7", 80, 686) +
           drawn(U"(2)\u05E9\u05E4\u05E0\u05DC \u05DC\u05DB\u05D4 \u05DA\u05E1", 180, 686);
    const fs::path input = dir / "hebrew.pdf";
    testing::write_file(
        input, testing::make_page_pdf(
                   pdf, {{.content = ops, .fonts = "/C1 " + std::to_string(font) + " 0 R"}}));
    // The column A figures are drawn with text_at and are expected back as numbers: 2024, 2.6 and
    // -1.7.
    const json values = faithful_first_sheet_values(input, dir);
    const json expected = {
        {"A1", 2024}, {"B1", "\u05E9\u05E0\u05D4"},
        {"A2", 2.6},  {"B2", "\u05E1\u05DA \u05D4\u05DB\u05DC"},
        {"A3", -1.7}, {"B3", "\u05E1\u05DA \u05D4\u05DB\u05DC \u05DC\u05E0\u05E4\u05E9(2)"}};
    EXPECT_EQ(values, expected) << values.dump(1);
}

TEST(FaithfulPdf2Excel, WorkbookOpensInLibreOffice) {
    // This check comes before any conversion, so the macro can stop the test before any work when
    // LibreOffice is not available.
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    EventLog log;
    const auto result = convert(fixture(dir), dir / "out", json("faithful"), log);
    // Has LibreOffice render the workbook and returns its text. An empty result means LibreOffice
    // could not open or convert the workbook.
    const std::string text = office_test::libreoffice_pdf_text(result.outputs.at(0), dir);
    ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << result.outputs.at(0);
    // "$1,200.50" and "12.5%" can appear only if LibreOffice renders the number formats written to
    // the cells, and the Chinese label only if the text survived.
    for (const char* expected : {"Quarterly report", "Sales", "$1,200.50", "12.5%", "名称"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

}  // namespace
}  // namespace kestrova
