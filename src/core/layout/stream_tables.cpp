#include "core/layout/stream_tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "core/layout/figure_pieces.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

struct Row {
    std::vector<std::size_t> lines;  // indexes, left to right
    Rect box;
};

// Rows with this many pieces or more (and at least two) set the columns; rows with fewer
// (headers over groups of columns, section labels) fit into them.
constexpr double kCoreShare = 0.5;
// Rows of one piece that a table holds (section labels, wrapped labels), in a run.
constexpr std::size_t kLooseRun = 3;

bool starts_lowercase(const std::string& text) {
    return !text.empty() && std::islower(static_cast<unsigned char>(text.front()));
}

// Running text beside a table (a page's other column) is no part of it: long lines of words
// with another such line flush with them just above or below.
std::vector<bool> running_text(const std::vector<TextLine>& lines) {
    std::vector<bool> wordy(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text = lines[i].text();
        wordy[i] =
            text.size() >= 40 && std::count(text.begin(), text.end(), ' ') >= 5 && !is_figure(text);
    }
    std::vector<bool> running(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!wordy[i]) continue;
        const Rect& a = lines[i].box;
        for (std::size_t j = 0; j < lines.size() && !running[i]; ++j) {
            if (j == i || !wordy[j]) continue;
            const Rect& b = lines[j].box;
            const double step = std::abs(lines[j].baseline - lines[i].baseline);
            running[i] = std::abs(a.x0 - b.x0) < 0.5 * a.height() && step > 0.5 * a.height() &&
                         step < 2.5 * a.height();
        }
        // Long labels are a table's first column: running text stands right of other pieces.
        const bool beside = std::any_of(lines.begin(), lines.end(), [&](const TextLine& other) {
            return other.box.x1 < a.x0 && y_overlap(other.box, a) > 0.5 * a.height();
        });
        running[i] = running[i] && beside;
    }
    return running;
}

// "Table 2.  Actual and projected numbers ...": a caption set as a number and a title apart,
// above the table rather than its first row.
bool caption_row(const std::vector<TextLine>& lines, const Row& row) {
    if (row.lines.size() != 2) return false;
    const std::string first = lines[row.lines.front()].text();
    const std::vector<std::string> words = words_of(first);
    if (words.size() != 2 || (words[0] != "Table" && words[0] != "TABLE")) return false;
    return std::any_of(words[1].begin(), words[1].end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// One row of the table being built: the lines in each column, and a span when one piece
// covers several columns.
struct GridRow {
    std::vector<std::vector<std::size_t>> cells;
    std::vector<int> span;  // columns covered by the cell starting here (0: covered by another)
    Rect box;
    std::size_t pieces = 0;
};

TextLine joined_line(const std::vector<TextLine>& lines, const std::vector<std::size_t>& parts) {
    TextLine line = lines[parts.front()];
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const TextLine& more = lines[parts[k]];
        if (!line.runs.empty()) line.runs.back().text += ' ';
        line.runs.insert(line.runs.end(), more.runs.begin(), more.runs.end());
        line.words.insert(line.words.end(), more.words.begin(), more.words.end());
        line.box = united(line.box, more.box);
    }
    return line;
}

// A piece over several columns whose words each stand in one column ("no. Rate (95% CI)"
// over columns of figures) is one piece per column; a heading centred over the columns is not.
void split_at_columns(std::vector<TextLine>& lines, std::vector<std::size_t>& source, Row& row,
                      const std::vector<std::pair<double, double>>& column_spans, double size) {
    const double tolerance = 0.5 * size;
    std::vector<std::size_t> split;
    for (std::size_t i : row.lines) {
        const std::vector<std::string> words = words_of(lines[i].text());
        std::vector<std::size_t> starts;
        std::size_t previous = column_spans.size();
        bool fits = words.size() >= 2 && words.size() == lines[i].words.size();
        for (std::size_t w = 0; fits && w < words.size(); ++w) {
            const Rect& box = lines[i].words[w];
            std::size_t c = 0;
            while (c < column_spans.size() && !(box.x0 >= column_spans[c].first - tolerance &&
                                                box.x1 <= column_spans[c].second + tolerance)) {
                ++c;
            }
            if (c == column_spans.size()) fits = false;
            if (c != previous) starts.push_back(w);
            previous = c;
        }
        if (!fits || starts.size() < 2) {
            split.push_back(i);
            continue;
        }
        for (TextLine& part : cut_line(lines[i], words, starts)) {
            split.push_back(lines.size());
            source.push_back(source[i]);
            lines.push_back(std::move(part));
        }
    }
    row.lines = std::move(split);
}

struct Columns {
    std::vector<double> edges;                            // between the columns
    std::vector<std::pair<double, double>> column_spans;  // where each column's text reaches
    double size = 0;                                      // tallest piece
};

// Column gaps: where no piece of the rows with at least `least` pieces reaches.
Columns columns_of(const std::vector<TextLine>& lines, const std::vector<Row>& rows,
                   std::size_t from, std::size_t to, std::size_t least) {
    Columns out;
    std::vector<std::pair<double, double>> pieces;
    for (std::size_t r = from; r < to; ++r) {
        if (rows[r].lines.size() < least) continue;
        for (std::size_t i : rows[r].lines) {
            pieces.emplace_back(lines[i].box.x0, lines[i].box.x1);
            out.size = std::max(out.size, lines[i].box.height());
        }
    }
    if (pieces.empty()) return out;
    std::sort(pieces.begin(), pieces.end());
    out.edges.push_back(pieces.front().first);
    double reach = pieces.front().second;
    out.column_spans.push_back({pieces.front().first, 0});
    for (const auto& [a, b] : pieces) {
        if (a - reach > 0.2 * out.size) {
            out.column_spans.back().second = reach;
            out.edges.push_back((a + reach) / 2);
            out.column_spans.push_back({a, 0});
        }
        reach = std::max(reach, b);
    }
    out.column_spans.back().second = reach;
    out.edges.push_back(reach);
    return out;
}

// A row of one piece a table holds: shorter than most of the table's width and not
// reaching left of it.
bool loose_row_fits(const std::vector<TextLine>& lines, const Row& row, double left, double right) {
    const Rect& piece = lines[row.lines.front()].box;
    return piece.width() < 0.6 * (right - left) && piece.x0 >= left - 2;
}

std::size_t core_pieces_of(const std::vector<Row>& rows, std::size_t from, std::size_t to) {
    std::size_t most = 0;
    for (std::size_t r = from; r < to; ++r) most = std::max(most, rows[r].lines.size());
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(kCoreShare * most)));
}

// Whether the rows [from, to) go on with the table of rows [above_from, above_to) across a
// gap: at most a blank line between rows (or a few rows of one piece, section labels), and
// the same columns, each over the other.
bool continues(const std::vector<TextLine>& lines, const std::vector<Row>& rows,
               std::size_t above_from, std::size_t above_to, std::size_t from, std::size_t to) {
    if (from - above_to > kLooseRun) return false;
    double left = rows[above_from].box.x0;
    double right = rows[above_from].box.x1;
    for (std::size_t r = above_from; r < above_to; ++r) {
        if (rows[r].lines.size() < 2) continue;
        left = std::min(left, rows[r].box.x0);
        right = std::max(right, rows[r].box.x1);
    }
    for (std::size_t r = above_to; r <= from; ++r) {
        const double height = std::max(rows[r - 1].box.height(), rows[r].box.height());
        if (rows[r].box.y0 - rows[r - 1].box.y1 > 3.0 * height) return false;
        // A section label there may stand out to the left of the table's columns.
        if (r < from && !loose_row_fits(lines, rows[r], std::min(left, rows[r].box.x0), right)) {
            return false;
        }
    }
    const Columns above =
        columns_of(lines, rows, above_from, above_to, core_pieces_of(rows, above_from, above_to));
    const Columns below = columns_of(lines, rows, from, to, core_pieces_of(rows, from, to));
    if (above.column_spans.size() < 2 || above.column_spans.size() != below.column_spans.size()) {
        return false;
    }
    for (std::size_t c = 0; c < above.column_spans.size(); ++c) {
        const auto& [a0, a1] = above.column_spans[c];
        const auto& [b0, b1] = below.column_spans[c];
        if (std::min(a1, b1) <= std::max(a0, b0)) return false;
    }
    return true;
}

std::optional<Table> table_of(std::vector<TextLine>& lines, std::vector<std::size_t>& source,
                              std::vector<Row>& rows, std::size_t from, std::size_t to) {
    std::size_t most = 0;
    for (std::size_t r = from; r < to; ++r) most = std::max(most, rows[r].lines.size());
    const std::size_t core_pieces = core_pieces_of(rows, from, to);
    // The fullest rows show the columns best: pieces of the others over several of them
    // are split first where their words allow.
    if (const Columns full = columns_of(lines, rows, from, to, std::max<std::size_t>(most, 2));
        full.column_spans.size() >= 2) {
        for (std::size_t r = from; r < to; ++r) {
            if (rows[r].lines.size() < most) {
                split_at_columns(lines, source, rows[r], full.column_spans, full.size);
            }
        }
    }
    Columns found = columns_of(lines, rows, from, to, core_pieces);
    std::vector<double>& edges = found.edges;
    const std::vector<std::pair<double, double>>& column_spans = found.column_spans;
    if (edges.size() < 3) return std::nullopt;
    const std::size_t columns = edges.size() - 1;
    for (std::size_t r = from; r < to; ++r) {
        if (rows[r].lines.size() < core_pieces) {
            split_at_columns(lines, source, rows[r], column_spans, found.size);
        }
    }
    // Pieces of the other rows may reach beyond the core's edges.
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t i : rows[r].lines) {
            edges.front() = std::min(edges.front(), lines[i].box.x0);
            edges.back() = std::max(edges.back(), lines[i].box.x1);
        }
    }
    const double width = edges.back() - edges.front();

    // The columns a piece covers: those whose text it overlaps, else the one its centre is in.
    auto covered = [&](const Rect& box) {
        std::size_t first = columns;
        std::size_t last = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            if (box.x0 < column_spans[c].second - 1 && box.x1 > column_spans[c].first + 1) {
                first = std::min(first, c);
                last = c;
            }
        }
        if (first == columns) {
            const double centre = (box.x0 + box.x1) / 2;
            first = 0;
            while (first + 1 < columns && centre > edges[first + 1]) ++first;
            last = first;
        }
        return std::pair{first, last};
    };

    // Cells: text per (row, column); prose and sparse grids are not tables.
    std::vector<GridRow> grid;
    std::size_t filled = 0;
    std::size_t core_cells = 0;
    std::size_t characters = 0;
    std::size_t numbers = 0;
    std::size_t multi_rows = 0;
    for (std::size_t r = from; r < to; ++r) {
        GridRow row{std::vector<std::vector<std::size_t>>(columns), std::vector<int>(columns, 1),
                    rows[r].box, rows[r].lines.size()};
        const bool core = rows[r].lines.size() >= core_pieces;
        if (rows[r].lines.size() >= 2) ++multi_rows;
        for (std::size_t i : rows[r].lines) {
            auto [first, last] = covered(lines[i].box);
            // A piece over a column another piece already holds keeps to its centre's column.
            for (std::size_t c = first; c <= last && last > first; ++c) {
                if (row.span[c] != 1 || !row.cells[c].empty()) {
                    first = last = covered(Rect{(lines[i].box.x0 + lines[i].box.x1) / 2, 0,
                                                (lines[i].box.x0 + lines[i].box.x1) / 2, 0})
                                       .first;
                    break;
                }
            }
            while (row.span[first] == 0) --first;  // inside another piece's span
            if (core && row.cells[first].empty()) ++filled;
            row.cells[first].push_back(i);
            if (last > first) {
                row.span[first] = static_cast<int>(last - first + 1);
                for (std::size_t c = first + 1; c <= last; ++c) row.span[c] = 0;
            }
            const std::string text = lines[i].text();
            characters += text.size();
            if (is_figure(text)) ++numbers;
        }
        if (core) core_cells += columns;
        grid.push_back(std::move(row));
    }
    if (multi_rows < 2 || grid.size() < 3) return std::nullopt;
    if (filled < 0.6 * static_cast<double>(core_cells)) return std::nullopt;
    std::size_t pieces_count = 0;
    for (const GridRow& row : grid) pieces_count += row.pieces;
    if (characters / std::max<std::size_t>(pieces_count, 1) > 40) return std::nullopt;
    if (columns == 2) {
        const double left_width = column_spans[0].second - column_spans[0].first;
        if (left_width > 0.35 * width && numbers < (to - from)) return std::nullopt;
    }

    // A label that wraps goes on in lower case: its lines are one cell.
    auto label_only = [&](const GridRow& row) {
        if (row.cells[0].empty()) return false;
        for (std::size_t c = 1; c < columns; ++c) {
            if (!row.cells[c].empty()) return false;
        }
        return row.span[0] == 1;
    };
    auto label = [&](const GridRow& row) { return lines[row.cells[0].front()].text(); };
    for (std::size_t r = 0; r < grid.size();) {
        if (!label_only(grid[r])) {
            ++r;
            continue;
        }
        if (r + 1 < grid.size() && !grid[r + 1].cells[0].empty() && !label_only(grid[r + 1]) &&
            starts_lowercase(label(grid[r + 1]))) {
            auto& next = grid[r + 1].cells[0];
            next.insert(next.begin(), grid[r].cells[0].begin(), grid[r].cells[0].end());
            grid[r + 1].box = united(grid[r + 1].box, grid[r].box);
            grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(r));
            continue;
        }
        if (r > 0 && !grid[r - 1].cells[0].empty() && starts_lowercase(label(grid[r]))) {
            auto& previous = grid[r - 1].cells[0];
            previous.insert(previous.end(), grid[r].cells[0].begin(), grid[r].cells[0].end());
            grid[r - 1].box = united(grid[r - 1].box, grid[r].box);
            grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(r));
            continue;
        }
        ++r;
    }

    // A header that wraps: above the first row of figures, two rows set closer than rows
    // stand apart, the pieces of one each over or under a piece of the other, are one row.
    // A label alone in the first column there begins a section instead.
    auto has_figure = [&](const GridRow& row) {
        for (const auto& cell : row.cells) {
            for (std::size_t i : cell) {
                if (is_figure(lines[i].text())) return true;
            }
        }
        return false;
    };
    std::size_t first_figure_row =
        static_cast<std::size_t>(std::find_if(grid.begin(), grid.end(), has_figure) - grid.begin());
    if (first_figure_row == grid.size()) first_figure_row = 0;  // no figures: no header to tell
    for (std::size_t r = 0; r + 1 < first_figure_row;) {
        GridRow& upper = grid[r];
        const GridRow& lower = grid[r + 1];
        const double gap = lower.box.y0 - upper.box.y1;
        bool wraps = gap < 0.3 * std::min(lower.box.height(), upper.box.height());
        // The lines of one row's cells continue (or begin) those of the other: one row holds
        // pieces only where the other does.
        bool lower_under = true;
        bool upper_over = true;
        bool beyond_first = false;
        for (std::size_t c = 0; c < columns && wraps; ++c) {
            if (upper.span[c] != 1 || lower.span[c] != 1) wraps = false;
            if (!lower.cells[c].empty() && c > 0) beyond_first = true;
            if (!lower.cells[c].empty() && upper.cells[c].empty()) lower_under = false;
            if (!upper.cells[c].empty() && lower.cells[c].empty()) upper_over = false;
        }
        wraps = wraps && (lower_under || upper_over);
        if (!wraps || !beyond_first) {
            ++r;
            continue;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            upper.cells[c].insert(upper.cells[c].end(), lower.cells[c].begin(),
                                  lower.cells[c].end());
        }
        upper.box = united(upper.box, lower.box);
        grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(r + 1));
        --first_figure_row;
    }

    Table table;
    table.ruled = false;
    table.x_edges = edges;
    table.y_edges.push_back(grid.front().box.y0);
    for (std::size_t r = 1; r < grid.size(); ++r) {
        table.y_edges.push_back((grid[r - 1].box.y1 + grid[r].box.y0) / 2);
    }
    table.y_edges.push_back(grid.back().box.y1);
    table.box = {table.x_edges.front(), table.y_edges.front(), table.x_edges.back(),
                 table.y_edges.back()};
    for (std::size_t r = 0; r < grid.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (grid[r].span[c] == 0) continue;
            TableCell cell;
            cell.row = static_cast<int>(r);
            cell.column = static_cast<int>(c);
            cell.column_span = grid[r].span[c];
            cell.box = {table.x_edges[c], table.y_edges[r], table.x_edges[c + cell.column_span],
                        table.y_edges[r + 1]};
            if (!grid[r].cells[c].empty()) {
                Paragraph p;
                TextLine line = joined_line(lines, grid[r].cells[c]);
                p.box = line.box;
                p.lines.push_back(std::move(line));
                const double centre = (p.box.x0 + p.box.x1) / 2;
                if (cell.column_span > 1) {
                    p.alignment = Alignment::Centre;
                } else if (std::abs(p.box.x1 - column_spans[c].second) < 2 &&
                           p.box.x0 > column_spans[c].first + 2) {
                    p.alignment = Alignment::Right;
                } else if (std::abs(centre - (column_spans[c].first + column_spans[c].second) / 2) <
                               2 &&
                           p.box.x0 > column_spans[c].first + 2) {
                    p.alignment = Alignment::Centre;
                }
                cell.paragraphs.push_back(std::move(p));
            }
            table.cells.push_back(std::move(cell));
        }
    }
    return table;
}

}  // namespace

std::vector<Table> find_stream_tables(std::vector<TextLine>& page_lines) {
    // Pieces: the lines, figures set close together cut apart, running text left out; each
    // remembers the line it came from.
    std::vector<TextLine> lines;
    std::vector<std::size_t> source;
    const std::vector<bool> running = running_text(page_lines);
    for (std::size_t i = 0; i < page_lines.size(); ++i) {
        if (running[i]) continue;
        std::vector<TextLine> parts = figure_pieces(page_lines[i]);
        if (parts.empty()) parts.push_back(page_lines[i]);
        for (TextLine& part : parts) {
            lines.push_back(std::move(part));
            source.push_back(i);
        }
    }
    // Rows: lines side by side. Cells set in different fonts sit a little higher or lower
    // (a Chinese cell next to figures), so the lines need to overlap, not share a baseline.
    std::vector<Row> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!rows.empty()) {
            Row& row = rows.back();
            const double shorter = std::min(row.box.height(), lines[i].box.height());
            if (y_overlap(row.box, lines[i].box) >= 0.6 * shorter) {
                row.lines.push_back(i);
                row.box = united(row.box, lines[i].box);
                continue;
            }
        }
        rows.push_back({{i}, lines[i].box});
    }
    for (Row& row : rows) {
        std::stable_sort(row.lines.begin(), row.lines.end(), [&](std::size_t a, std::size_t b) {
            return lines[a].box.x0 < lines[b].box.x0;
        });
    }
    // Runs of rows, each from a row of several pieces to the last such row close below.
    struct Run {
        std::size_t from = 0;
        std::size_t to = 0;
    };
    std::vector<Run> runs;
    std::size_t r = 0;
    while (r < rows.size()) {
        if (rows[r].lines.size() < 2 || caption_row(lines, rows[r])) {
            ++r;
            continue;
        }
        // The table runs on through rows of one piece (section labels, wrapped labels, a
        // row with one value) while more rows of several pieces follow close below.
        std::size_t end = r + 1;
        std::size_t last_multi = r;
        double left = rows[r].box.x0;
        double right = rows[r].box.x1;
        while (end < rows.size() &&
               rows[end].box.y0 - rows[end - 1].box.y1 < 1.5 * rows[end - 1].box.height()) {
            const Row& row = rows[end];
            if (row.lines.size() >= 2) {
                last_multi = end;
                left = std::min(left, row.box.x0);
                right = std::max(right, row.box.x1);
            } else if (end - last_multi > kLooseRun || !loose_row_fits(lines, row, left, right)) {
                break;
            }
            ++end;
        }
        end = last_multi + 1;
        // A blank line, or one with a section label, between groups of rows in the same
        // columns does not end the table.
        if (!runs.empty() && continues(lines, rows, runs.back().from, runs.back().to, r, end)) {
            runs.back().to = end;
        } else {
            runs.push_back({r, end});
        }
        r = end;
    }
    std::vector<Table> tables;
    std::vector<bool> used(page_lines.size(), false);
    for (const Run& run : runs) {
        if (run.to - run.from < 3) continue;
        if (auto table = table_of(lines, source, rows, run.from, run.to)) {
            for (std::size_t k = run.from; k < run.to; ++k) {
                for (std::size_t i : rows[k].lines) used[source[i]] = true;
            }
            tables.push_back(std::move(*table));
        }
    }
    if (!tables.empty()) {
        std::vector<TextLine> rest;
        for (std::size_t i = 0; i < page_lines.size(); ++i) {
            if (!used[i]) rest.push_back(std::move(page_lines[i]));
        }
        page_lines = std::move(rest);
    }
    return tables;
}

}  // namespace kestrova::layout
