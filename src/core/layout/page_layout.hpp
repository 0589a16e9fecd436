#pragma once

// What the analysis makes of one page: blocks in reading order (paragraphs, headings, list
// items, tables, figures), the running header and footer apart, and text that does not flow
// (rotated labels). Geometry in the page model's coordinates (points, origin top-left).

#include <optional>
#include <string>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova::layout {

// Consecutive text of one line in one style.
struct TextRun {
    std::string text;  // spaces between words included
    std::string font_name;
    double font_size = 0;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool serif = false;
    Rgb colour;
    std::optional<std::string> link;
};

struct TextLine {
    Rect box;
    double baseline = 0;
    std::vector<TextRun> runs;
    // Where the text after a list marker begins when a wide gap (a tab) sets the two apart;
    // 0 when the line has no such marker.
    double text_x0 = 0;
    // Box of each space-separated word of text(), in order, where the line was built from
    // positioned words; empty otherwise.
    std::vector<Rect> words{};
    std::string text() const;
};

enum class Alignment { Left, Centre, Right, Justified };

struct Paragraph {
    Rect box;
    std::vector<TextLine> lines;
    Alignment alignment = Alignment::Left;
    double left_indent = 0;   // from the left edge of its column, points
    double first_indent = 0;  // of the first line relative to the others (negative: hanging)
    double right_indent = 0;  // from the right edge of its column
    double space_before = 0;  // gap above, points
    double line_pitch = 0;    // baseline to baseline, points; 0 for one line
    int heading_level = 0;    // 1.. for headings, 0 for body text
    // List items: the marker as printed ("•", "3.", "(b)"), ordered or not, and the nesting
    // level from 0. The marker is not part of the line text.
    std::optional<std::string> list_marker;
    bool ordered = false;
    int list_level = 0;
    double marker_x0 = 0;      // where the marker starts; box.x0 is where the item's text starts
    std::string text() const;  // lines joined by spaces
    double font_size() const;  // of the most characters
};

struct CellBorders {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    // Width of each drawn rule in points (0 for a hairline or where none is drawn).
    double top_width = 0;
    double bottom_width = 0;
    double left_width = 0;
    double right_width = 0;
};

struct TableCell {
    int row = 0;
    int column = 0;
    int row_span = 1;
    int column_span = 1;
    Rect box;
    std::vector<Paragraph> paragraphs;
    CellBorders borders;
    std::optional<Rgb> shading;
    std::string text() const;  // paragraphs joined by "\n"
    bool bold() const;         // every character bold (and at least one)
};

struct Table {
    Rect box;
    std::vector<double> x_edges;   // column boundaries, left to right (columns + 1)
    std::vector<double> y_edges;   // row boundaries, top to bottom (rows + 1)
    std::vector<TableCell> cells;  // row by row; merged cells appear once, at their top-left
    bool ruled = false;            // found from ruling lines; false: from aligned text
    int rows() const { return y_edges.empty() ? 0 : static_cast<int>(y_edges.size()) - 1; }
    int columns() const { return x_edges.empty() ? 0 : static_cast<int>(x_edges.size()) - 1; }
    // The cell covering (row, column), merged cells included; null when none does.
    const TableCell* cell_at(int row, int column) const;
};

struct Figure {
    Rect box;
    std::vector<int> images;           // indexes into PageModel::images
    std::optional<Paragraph> caption;  // kept with the figure
};

enum class BlockKind { Paragraph, Heading, ListItem, Table, Figure };

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    Rect box;
    int band = 0;         // index into PageLayout::bands
    int column = 0;       // index into PageLayout::columns
    Paragraph paragraph;  // Paragraph, Heading, ListItem
    Table table;          // Table
    Figure figure;        // Figure
};

// Text placed rather than flowing: rotated text and labels over figures.
struct FloatingText {
    Rect box;
    int rotation = 0;
    TextLine line;
};

struct PageLayout {
    int number = 0;
    double width = 0;
    double height = 0;
    Rect content;               // box around everything but header and footer
    std::vector<Rect> columns;  // text columns, band by band, left to right
    // Bands top to bottom: the indexes into columns of each band's columns. A band of two or
    // more columns is read column by column.
    std::vector<std::vector<int>> bands;
    std::vector<Block> blocks;      // reading order
    std::vector<Paragraph> header;  // running header lines, page numbers included
    std::vector<Paragraph> footer;
    std::vector<FloatingText> floating;
    std::vector<Rect> drawings;  // vector drawings apart from table rules; their labels float
    double body_font_size = 0;   // the size most characters have
};

}  // namespace kestrova::layout
