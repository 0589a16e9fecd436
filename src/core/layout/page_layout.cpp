/*
 * Builds the plain text of lines, paragraphs and table cells by joining their runs, and answers
 * questions the analysis asks of them: a paragraph's dominant font size, whether a cell is wholly
 * bold, and which cell covers a grid position.
 */
#include "core/layout/page_layout.hpp"

#include <map>

namespace kestrova::layout {

std::string TextLine::text() const {
    std::string out;
    for (const TextRun& run : runs) out += run.text;
    return out;
}

std::string Paragraph::text() const {
    std::string out;
    for (const TextLine& line : lines) {
        // A space goes in only where the text so far does not already end with one, so "end "
        // followed by "next" gives "end next" with one space.
        if (!out.empty() && !out.ends_with(' ')) out += ' ';
        out += line.text();
    }
    return out;
}

double Paragraph::font_size() const {
    std::map<double, std::size_t> counts;
    for (const TextLine& line : lines) {
        // Weighted by UTF-8 bytes of text, not by runs.
        for (const TextRun& run : line.runs) counts[run.font_size] += run.text.size();
    }
    double best = 0;
    std::size_t most = 0;
    for (const auto& [size, count] : counts) {
        // Strictly greater, over sizes in ascending order: a tie goes to the smaller size; no runs
        // give 0.
        if (count > most) {
            most = count;
            best = size;
        }
    }
    return best;
}

std::string TableCell::text() const {
    std::string out;
    for (const Paragraph& paragraph : paragraphs) {
        if (!out.empty()) out += '\n';
        out += paragraph.text();
    }
    return out;
}

bool TableCell::bold() const {
    bool any = false;
    for (const Paragraph& paragraph : paragraphs) {
        for (const TextLine& line : paragraph.lines) {
            for (const TextRun& run : line.runs) {
                // Runs of only spaces, or empty ones, neither make a cell bold nor stop it being
                // bold.
                if (run.text.find_first_not_of(' ') == std::string::npos) continue;
                if (!run.bold) return false;
                any = true;
            }
        }
    }
    return any;
}

const TableCell* Table::cell_at(int row, int column) const {
    for (const TableCell& cell : cells) {
        // A cell at row 2 with row_span 2 covers rows 2 and 3; the first cell in order that
        // matches wins.
        if (row >= cell.row && row < cell.row + cell.row_span && column >= cell.column &&
            column < cell.column + cell.column_span) {
            return &cell;
        }
    }
    return nullptr;
}

}  // namespace kestrova::layout
