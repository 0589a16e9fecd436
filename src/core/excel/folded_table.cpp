/*
 * Detects a table printed as side-by-side bands that repeat one header row, and splits it into one
 * table per band. band_width tries widths from 2 up to half the column count. It takes the first
 * width that divides the columns, repeats row 0's header texts in every band, names at least two
 * columns and lets no cell cross a band edge. unfold_table then slices the column edges per band
 * and moves each cell into its band.
 */
#include "core/excel/folded_table.hpp"

#include <string>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

std::string header_text(const layout::Table& table, int column) {
    const layout::TableCell* cell = table.cell_at(0, column);
    // A missing cell, a cell starting in an earlier column or a cell spanning several columns all
    // count as having no header.
    if (!cell || cell->column != column || cell->column_span != 1) return {};
    return std::string(trim_unicode_whitespace(cell->text()));
}

// The smallest band width (two columns or more) whose header repeats across the table, with
// no cell reaching across a band's edge; 0 when there is none.
int band_width(const layout::Table& table) {
    const int columns = table.columns();
    // Example: "Age | Total | Age | Total" has 4 columns; width 2 divides 4, column 0 matches
    // column 2 and column 1 matches column 3, and two are named, so 2 is taken. Widths above half
    // would leave fewer than two bands.
    for (int width = 2; width <= columns / 2; ++width) {
        if (columns % width != 0) continue;
        bool repeats = true;
        int named = 0;
        for (int c = 0; c < width && repeats; ++c) {
            const std::string first = header_text(table, c);
            if (!first.empty()) ++named;
            for (int band = 1; band < columns / width && repeats; ++band) {
                repeats = header_text(table, band * width + c) == first;
            }
        }
        // Blank headers match each other, so requiring two named columns keeps a mostly blank
        // header row from passing.
        if (!repeats || named < 2) continue;
        for (const layout::TableCell& cell : table.cells) {
            // Example with width 2: a cell at column 1 spanning 2 columns ends in column 2, which
            // is band 1 rather than band 0, so this width is rejected.
            if (cell.column / width != (cell.column + cell.column_span - 1) / width) {
                repeats = false;
                break;
            }
        }
        if (repeats) return width;
    }
    return 0;
}

}  // namespace

std::vector<layout::Table> unfold_table(const layout::Table& table) {
    const int width = band_width(table);
    if (width == 0) return {};
    std::vector<layout::Table> bands(static_cast<std::size_t>(table.columns() / width));
    for (std::size_t band = 0; band < bands.size(); ++band) {
        layout::Table& part = bands[band];
        const auto first = static_cast<std::ptrdiff_t>(band) * width;
        part.ruled = table.ruled;
        // Every band keeps all rows and their heights; only the x edges are sliced, width + 1 of
        // them starting at the band's first column.
        part.y_edges = table.y_edges;
        part.x_edges.assign(table.x_edges.begin() + first,
                            table.x_edges.begin() + first + width + 1);
        part.box = {part.x_edges.front(), table.box.y0, part.x_edges.back(), table.box.y1};
    }
    for (const layout::TableCell& cell : table.cells) {
        layout::TableCell moved = cell;
        moved.column = cell.column % width;
        bands[static_cast<std::size_t>(cell.column / width)].cells.push_back(std::move(moved));
    }
    return bands;
}

}  // namespace kestrova
