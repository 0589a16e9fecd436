/*
 * Builds an XLSX workbook through libxlsxwriter that mirrors analysed page layouts, one sheet per
 * page. add_page walks a page's header, blocks, floating text and footer in that order and hands
 * them to a SheetWriter. The writer keeps a row cursor, puts text lines in column A and writes
 * tables as typed, formatted and possibly merged cells, with an empty row around each table. Cell
 * styles come from FaithfulWorkbook::format, which caches one writer format per distinct style
 * tuple. Column widths are gathered across a sheet's tables and set once the page ends, and save
 * must come last.
 */
#include "core/excel/faithful_workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/excel/cell_value.hpp"
#include "core/excel/folded_table.hpp"
#include "core/excel/workbook_close.hpp"
#include "core/ooxml/package.hpp"

namespace kestrova {
namespace {

// Every writer error becomes a ConversionError carrying the writer's own message, so callers never
// see an error code.
[[noreturn]] void fail(lxw_error error) {
    throw ConversionError(lxw_strerror(error));
}

void check(lxw_error error) {
    if (error != LXW_NO_ERROR) fail(error);
}

// Points to the sheet's column width unit (the default font's digit is about 5.25 pt).
double column_width(double points) {
    // Example: a 52.5 pt column gives 10 units; the clamp keeps very narrow columns visible at 2
    // and caps wide ones at 255.
    return std::clamp(points / 5.25, 2.0, 255.0);
}

// The sheet's thin, medium and thick lines for the drawn rule widths in points (a thin line
// shows as about 0.75 pt, a medium one 1.5 pt, a thick one 2.25 pt).
std::uint8_t border_style(bool drawn, double width) {
    // A side that is not drawn has no border, whatever its width. Example: 1.0 pt is thin, 1.5 pt
    // is medium and 2.5 pt is thick; the cut points 1.25 and 2.0 fall between the shown widths.
    if (!drawn) return LXW_BORDER_NONE;
    if (width >= 2.0) return LXW_BORDER_THICK;
    if (width >= 1.25) return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THIN;
}

// Rows keep their drawn height, within what a sheet can show.
double row_height(double points) {
    // Example: an 8 pt row becomes 12 and a 500 pt row becomes 409.
    return std::clamp(points, 12.0, 409.0);
}

// One row per printed line: a whole paragraph in one cell could pass a cell's length limit.
std::vector<std::string> paragraph_rows(const layout::Paragraph& p) {
    std::vector<std::string> rows;
    for (const layout::TextLine& line : p.lines) rows.push_back(line.text());
    // The list marker goes only before the first line, followed by a space; a paragraph with no
    // lines gives no rows, so its marker is dropped.
    if (p.list_marker && !rows.empty()) rows.front() = *p.list_marker + " " + rows.front();
    return rows;
}

// Writes one sheet from top to bottom: row_ is the next free row, gap_wanted_ asks for one empty
// row before whatever comes next, and widths_ holds the widest width seen for each column across
// all tables, which finish applies.
class SheetWriter {
  public:
    SheetWriter(lxw_worksheet* sheet, const std::function<lxw_format*(bool)>& text_format,
                std::function<lxw_format*(const layout::TableCell&, const CellValue&)> cell_format)
        : sheet_(sheet), text_format_(text_format), cell_format_(std::move(cell_format)) {}

    void text(const std::vector<std::string>& lines, bool bold) {
        for (const std::string& line : lines) text(line, bold);
    }

    void text(const std::string& line, bool bold) {
        // An empty line writes nothing and leaves a pending gap in place, so the gap still lands
        // before the next real content.
        if (line.empty()) return;
        gap();
        write_string(row_, 0, line, text_format_(bold));
        ++row_;
    }

    void table(const layout::Table& table) {
        // A table gets an empty row before it unless it starts the sheet; the flag set at the end
        // gives it an empty row after as well.
        if (row_ > 0) gap_wanted_ = true;
        gap();
        const int rows = table.rows();
        const int columns = table.columns();
        // widths_ only grows, so a narrow later table never shrinks a column that an earlier table
        // made wide.
        widths_.resize(std::max<std::size_t>(widths_.size(), static_cast<std::size_t>(columns)));
        for (int c = 0; c < columns; ++c) {
            // Column c runs from x_edges[c] to x_edges[c + 1], so x_edges needs columns + 1
            // entries; y_edges likewise needs rows + 1.
            const double w = column_width(table.x_edges[c + 1] - table.x_edges[c]);
            widths_[c] = std::max(widths_[c], w);
        }
        for (int r = 0; r < rows; ++r) {
            check(worksheet_set_row(sheet_, index(row_ + r),
                                    row_height(table.y_edges[r + 1] - table.y_edges[r]), nullptr));
        }
        for (const layout::TableCell& cell : table.cells) {
            const CellValue value = type_cell_value(cell.text());
            lxw_format* format = cell_format_(cell, value);
            const std::size_t top = row_ + static_cast<std::size_t>(cell.row);
            const std::size_t left = static_cast<std::size_t>(cell.column);
            // The merge fills the range with an empty string, and write_value below then
            // overwrites its top-left cell with the typed value.
            if (cell.row_span > 1 || cell.column_span > 1) {
                // Merging writes the format over the whole range, so the borders show on it.
                check(worksheet_merge_range(
                    sheet_, index(top), column(left),
                    index(top + static_cast<std::size_t>(cell.row_span) - 1),
                    column(left + static_cast<std::size_t>(cell.column_span) - 1), "", format));
            }
            write_value(top, left, value, format);
        }
        // The cursor moves past every row of the grid, including rows that hold no cell.
        row_ += static_cast<std::size_t>(rows);
        gap_wanted_ = true;
    }

    // Must run after the page's last table, since widths_ only then holds its final values.
    void finish() {
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            check(worksheet_set_column(sheet_, column(c), column(c), widths_[c], nullptr));
        }
    }

  private:
    static lxw_row_t index(std::size_t row) {
        // The writer's index types are narrower than ours: refuse rather than wrap around.
        if (row >= LXW_ROW_MAX) fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        return static_cast<lxw_row_t>(row);
    }
    static lxw_col_t column(std::size_t col) {
        if (col >= LXW_COL_MAX) fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        return static_cast<lxw_col_t>(col);
    }

    // Spends at most one pending empty row, so two tables in a row get a single empty row between
    // them, not two.
    void gap() {
        if (gap_wanted_) ++row_;
        gap_wanted_ = false;
    }

    void write_string(std::size_t row, std::size_t col, const std::string& text,
                      lxw_format* format) {
        // The writer copies bytes unchecked: invalid UTF-8, or characters XML cannot hold
        // (U+FFFE, U+FFFF, most controls), would corrupt the sheet XML.
        const std::string valid = drop_xml_forbidden_chars(text);
        check(worksheet_write_string(sheet_, index(row), column(col), valid.c_str(), format));
    }

    void write_value(std::size_t row, std::size_t col, const CellValue& value, lxw_format* format) {
        // Numbers and dates are both written as numbers: a date is its day serial and shows as a
        // date only through its format.
        if (value.kind != CellValue::Kind::Text) {
            check(worksheet_write_number(sheet_, index(row), column(col), value.number, format));
        } else if (value.text.empty()) {
            check(worksheet_write_blank(sheet_, index(row), column(col), format));
        } else {
            write_string(row, col, value.text, format);
        }
    }

    lxw_worksheet* sheet_;
    std::function<lxw_format*(bool)> text_format_;
    std::function<lxw_format*(const layout::TableCell&, const CellValue&)> cell_format_;
    std::size_t row_ = 0;
    bool gap_wanted_ = false;
    std::vector<double> widths_;
};

}  // namespace

void FaithfulWorkbook::WorkbookFree::operator()(lxw_workbook* workbook) const {
    lxw_workbook_free(workbook);
}

FaithfulWorkbook::FaithfulWorkbook(const std::filesystem::path& output)
    : workbook_(workbook_new(output.c_str())) {
    // A null workbook is reported as an allocation failure.
    if (!workbook_) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
}

// The deleter frees a workbook that was never saved, discarding its content; save releases the
// pointer first, so nothing is freed twice.
FaithfulWorkbook::~FaithfulWorkbook() = default;

lxw_format* FaithfulWorkbook::format(const FormatKey& key) {
    // Equal keys share one format, so each distinct style is added to the workbook only once.
    if (const auto it = formats_.find(key); it != formats_.end()) return it->second;
    const auto& [bold, top, bottom, left, right, wrap, shading, number_format] = key;
    lxw_format* f = workbook_add_format(workbook_.get());
    if (!f) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    if (bold) format_set_bold(f);
    if (top != LXW_BORDER_NONE) format_set_top(f, top);
    if (bottom != LXW_BORDER_NONE) format_set_bottom(f, bottom);
    if (left != LXW_BORDER_NONE) format_set_left(f, left);
    if (right != LXW_BORDER_NONE) format_set_right(f, right);
    if (wrap) format_set_text_wrap(f);
    // Shading is packed as 0xRRGGBB with -1 meaning none, so an explicit black (0) still gets a
    // solid fill.
    if (shading >= 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, static_cast<lxw_color_t>(shading));
    }
    if (!number_format.empty()) format_set_num_format(f, number_format.c_str());
    // Every format, whatever else it sets, aligns its content to the top of the cell.
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    formats_.emplace(key, f);
    return f;
}

void FaithfulWorkbook::add_page(const layout::PageLayout& page) {
    ++pages_;
    // Sheets are numbered by how many pages were added so far: Page1, Page2 and so on.
    const std::string name = "Page" + std::to_string(pages_);
    // Adding a sheet only says NULL; the validation gives the reason.
    check(workbook_validate_sheet_name(workbook_.get(), name.c_str()));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_.get(), name.c_str());
    if (!sheet) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    auto text_format = [this](bool bold) -> lxw_format* {
        // Plain text gets no format (nullptr, the sheet default), and bold text gets the cached
        // bold-only format.
        return bold ? format({true, LXW_BORDER_NONE, LXW_BORDER_NONE, LXW_BORDER_NONE,
                              LXW_BORDER_NONE, false, -1, ""})
                    : nullptr;
    };
    auto cell_format = [this](const layout::TableCell& cell, const CellValue& value) {
        // Example: a shading of r=255, g=128, b=0 packs to 0xFF8000.
        const long shading = cell.shading ? (long{cell.shading->r} << 16) |
                                                (long{cell.shading->g} << 8) | long{cell.shading->b}
                                          : -1;
        // Only text that holds a line break wraps; numbers and dates never do.
        const bool wrap =
            value.kind == CellValue::Kind::Text && value.text.find('\n') != std::string::npos;
        const layout::CellBorders& b = cell.borders;
        return format({cell.bold(), border_style(b.top, b.top_width),
                       border_style(b.bottom, b.bottom_width), border_style(b.left, b.left_width),
                       border_style(b.right, b.right_width), wrap, shading, value.format});
    };
    SheetWriter writer(sheet, text_format, cell_format);

    for (const layout::Paragraph& p : page.header) writer.text(paragraph_rows(p), false);
    for (const layout::Block& block : page.blocks) {
        switch (block.kind) {
            case layout::BlockKind::Table: {
                // Bands printed side by side are one under the other in a sheet.
                const std::vector<layout::Table> bands = unfold_table(block.table);
                // A table whose header does not repeat is written whole; otherwise each band is
                // written in turn, each one with its own gap.
                if (bands.empty()) writer.table(block.table);
                for (const layout::Table& band : bands) writer.table(band);
                break;
            }
            case layout::BlockKind::Figure:
                // A figure adds only its caption, and only when it has one.
                if (block.figure.caption) writer.text(paragraph_rows(*block.figure.caption), false);
                break;
            case layout::BlockKind::Heading:
                writer.text(paragraph_rows(block.paragraph), true);
                break;
            default:
                writer.text(paragraph_rows(block.paragraph), false);
                break;
        }
    }
    // Floating text follows all the blocks and comes before the footer, so in the sheet it lands
    // below the page body.
    for (const layout::FloatingText& f : page.floating) writer.text(f.line.text(), false);
    for (const layout::Paragraph& p : page.footer) writer.text(paragraph_rows(p), false);
    writer.finish();
}

void FaithfulWorkbook::save() {
    // Closing saves and frees the workbook whatever the outcome; a bad folder shows up only here.
    check(close_workbook(workbook_.release()));
}

}  // namespace kestrova
