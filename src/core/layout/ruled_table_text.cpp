#include "core/layout/ruled_table_text.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/layout/figure_pieces.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

// Lines of text that hold side-by-side pieces in this many lines or more make a column gap.
constexpr int kGapLines = 2;
// A cell holding this many lines with pieces in different columns holds rows.
constexpr int kRowLines = 3;

struct Piece {
    Rect box;
    int line = 0;  // index of the text line across the table
    bool figure = false;
};

// A line set close across a column rule drawn only above it ("(X) 303,858" where the header's
// rules part the columns) is cut where a word gap holds the rule's position.
std::vector<TextLine> cut_at_rules(const TextLine& line, const std::vector<double>& x_edges) {
    const std::vector<std::string> words = words_of(line.text());
    if (x_edges.size() < 3 || words.size() < 2 || words.size() != line.words.size()) return {line};
    std::vector<std::size_t> starts{0};
    for (std::size_t w = 1; w < words.size(); ++w) {
        const double left = line.words[w - 1].x1;
        const double right = line.words[w].x0;
        const bool rule = std::any_of(x_edges.begin() + 1, x_edges.end() - 1,
                                      [&](double x) { return left <= x + 1 && right >= x - 1; });
        if (rule) starts.push_back(w);
    }
    if (starts.size() < 2) return {line};
    return cut_line(line, words, starts);
}

std::vector<Piece> pieces_of(const std::vector<const TextSpan*>& spans,
                             const std::vector<double>& x_edges) {
    std::vector<Piece> pieces;
    double baseline = 0;
    int line = -1;
    for (const TextLine& whole : build_lines(spans)) {
        if (line < 0 || whole.baseline - baseline > 0.5 * whole.box.height()) {
            ++line;
            baseline = whole.baseline;
        }
        for (const TextLine& l : cut_at_rules(whole, x_edges)) {
            const std::vector<TextLine> figures = figure_pieces(l);
            if (figures.empty()) {
                pieces.push_back({l.box, line, is_figure(l.text())});
            } else {
                for (const TextLine& f : figures) pieces.push_back({f.box, line, true});
            }
        }
    }
    return pieces;
}

bool inside(const Rect& box, double from, double to) {
    return box.x0 >= from - 1 && box.x1 <= to + 1;
}

// Gaps inside [from, to] that at least kGapLines lines have a figure right of and a piece left
// of: a column of figures. Words side by side are more likely justified text.
std::vector<double> column_gaps(const std::vector<Piece>& pieces, double from, double to) {
    // Only lines with pieces side by side here show the columns: a heading over them would
    // hide the gaps.
    std::map<int, int> per_line;
    for (const Piece& p : pieces) {
        if (inside(p.box, from, to)) ++per_line[p.line];
    }
    std::vector<const Piece*> in;
    double size = 0;
    for (const Piece& p : pieces) {
        if (inside(p.box, from, to) && per_line[p.line] >= 2) {
            in.push_back(&p);
            size = std::max(size, p.box.height());
        }
    }
    std::sort(in.begin(), in.end(), [](auto* a, auto* b) { return a->box.x0 < b->box.x0; });
    std::vector<double> gaps;
    if (in.empty()) return gaps;
    double reach = in.front()->box.x1;
    for (const Piece* p : in) {
        if (p->box.x0 - reach > 0.2 * size) {
            const double left = reach;
            const double right = p->box.x0;
            std::set<int> before;
            std::set<int> after;
            for (const Piece* q : in) {
                if (q->box.x1 <= left + 0.01) before.insert(q->line);
                if (q->box.x0 >= right - 0.01 && q->figure) after.insert(q->line);
            }
            int both = 0;
            for (int line : before) both += static_cast<int>(after.count(line));
            if (both >= kGapLines) gaps.push_back((left + right) / 2);
        }
        reach = std::max(reach, p->box.x1);
    }
    return gaps;
}

int index_of(const std::vector<double>& edges, double at) {
    const auto it = std::upper_bound(edges.begin(), edges.end(), at);
    return std::clamp(static_cast<int>(it - edges.begin()) - 1, 0,
                      static_cast<int>(edges.size()) - 2);
}

int edge_index(const std::vector<double>& edges, double at) {
    int best = 0;
    for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
        if (std::abs(edges[i] - at) < std::abs(edges[best] - at)) best = i;
    }
    return best;
}

}  // namespace

void split_cells_by_text(Table& table, const std::vector<const TextSpan*>& spans) {
    const std::vector<Piece> pieces = pieces_of(spans, table.x_edges);
    if (pieces.size() < 4) return;

    // Columns: the text's own gaps inside each ruled column.
    std::vector<double> xs = table.x_edges;
    for (int c = 0; c < table.columns(); ++c) {
        for (double gap : column_gaps(pieces, table.x_edges[c], table.x_edges[c + 1])) {
            xs.push_back(gap);
        }
    }
    std::sort(xs.begin(), xs.end());

    // Rows: in a ruled row whose lines put pieces in different columns, each such line.
    std::vector<double> ys = table.y_edges;
    for (int r = 0; r < table.rows(); ++r) {
        struct Line {
            Rect box;
            std::set<int> columns;
            bool figure = false;
        };
        std::vector<Line> lines;
        for (const Piece& p : pieces) {
            const double cy = (p.box.y0 + p.box.y1) / 2;
            if (cy < table.y_edges[r] || cy >= table.y_edges[r + 1]) continue;
            const int column = index_of(xs, (p.box.x0 + p.box.x1) / 2);
            if (!lines.empty() && lines.back().box.y1 > cy && lines.back().box.y0 < cy) {
                lines.back().box = united(lines.back().box, p.box);
                lines.back().columns.insert(column);
                lines.back().figure = lines.back().figure || p.figure;
            } else {
                lines.push_back({p.box, {column}, p.figure});
            }
        }
        // Rows of figures, not a header's wrapped words.
        const auto several = std::count_if(lines.begin(), lines.end(), [](const Line& l) {
            return l.columns.size() >= 2 && l.figure;
        });
        if (several < kRowLines) continue;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            ys.push_back((lines[k - 1].box.y1 + lines[k].box.y0) / 2);
        }
    }
    std::sort(ys.begin(), ys.end());
    const bool merged = std::any_of(table.cells.begin(), table.cells.end(), [](const TableCell& c) {
        return c.row_span > 1 || c.column_span > 1;
    });
    if (!merged && xs.size() == table.x_edges.size() && ys.size() == table.y_edges.size()) return;

    // Cells: each ruled cell whose text now falls in several places is split into them; the
    // others keep their extent on the finer grid.
    std::vector<TableCell> cells;
    const int columns = static_cast<int>(xs.size()) - 1;
    for (const TableCell& old : table.cells) {
        const int c0 = edge_index(xs, old.box.x0);
        const int c1 = edge_index(xs, old.box.x1);
        const int r0 = edge_index(ys, old.box.y0);
        const int r1 = edge_index(ys, old.box.y1);
        // Split only where each piece keeps within one place: a wrapped heading over merged
        // columns stays whole.
        std::set<std::pair<int, int>> places;
        std::set<std::pair<int, int>> figures;
        bool crossing = false;
        for (const Piece& p : pieces) {
            const double cx = (p.box.x0 + p.box.x1) / 2;
            const double cy = (p.box.y0 + p.box.y1) / 2;
            if (!contains_point(old.box, cx, cy)) continue;
            const int column = index_of(xs, cx);
            const int row = index_of(ys, cy);
            crossing = crossing || p.box.x0 < xs[column] - 1 || p.box.x1 > xs[column + 1] + 1;
            places.insert({row, column});
            if (p.figure) figures.insert({row, column});
        }
        // Text side by side in one cell is what a missing rule leaves together; lines one
        // above the other are so only with a figure among them, else they are a wrapped label.
        // A cell of one ruled row whose lines each stand in a row of their own (the rows its
        // neighbours' figures make) holds labels of those rows, not one wrapped label.
        std::set<int> columns_used;
        std::set<int> rows_used;
        for (const auto& place : places) {
            columns_used.insert(place.second);
            rows_used.insert(place.first);
        }
        const bool row_labels = old.row_span == 1 && rows_used.size() == places.size();
        const bool split = places.size() >= 2 && !crossing &&
                           (columns_used.size() >= 2 || !figures.empty() || row_labels);
        for (int r = r0; r < (split ? r1 : r0 + 1); ++r) {
            for (int c = c0; c < (split ? c1 : c0 + 1); ++c) {
                TableCell cell;
                cell.row = r;
                cell.column = c;
                cell.row_span = split ? 1 : r1 - r0;
                cell.column_span = split ? 1 : c1 - c0;
                cell.box = {xs[c], ys[r], xs[c + cell.column_span], ys[r + cell.row_span]};
                cell.shading = old.shading;
                cell.borders = old.borders;
                // Only the sides on the ruled cell's outline keep its rules.
                CellBorders& b = cell.borders;
                if (r > r0) b.top = false, b.top_width = 0;
                if (r + cell.row_span < r1) b.bottom = false, b.bottom_width = 0;
                if (c > c0) b.left = false, b.left_width = 0;
                if (c + cell.column_span < c1) b.right = false, b.right_width = 0;
                cells.push_back(std::move(cell));
            }
        }
    }
    std::sort(cells.begin(), cells.end(), [columns](const TableCell& a, const TableCell& b) {
        return a.row * columns + a.column < b.row * columns + b.column;
    });
    table.x_edges = std::move(xs);
    table.y_edges = std::move(ys);
    table.cells = std::move(cells);
}

}  // namespace kestrova::layout
