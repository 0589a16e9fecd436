#include "core/layout/stream_tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

struct Row {
    std::vector<std::size_t> lines;  // indexes, left to right
    Rect box;
};

bool numeric(const std::string& text) {
    int digits = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (std::string_view(" .,%-+()$€¥£").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digits > 0;
}

std::optional<Table> table_of(const std::vector<TextLine>& lines, const std::vector<Row>& rows,
                              std::size_t from, std::size_t to) {
    // Column gaps: where no piece of any row reaches.
    std::vector<std::pair<double, double>> pieces;
    double size = 0;
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t i : rows[r].lines) {
            pieces.emplace_back(lines[i].box.x0, lines[i].box.x1);
            size = std::max(size, lines[i].box.height());
        }
    }
    std::sort(pieces.begin(), pieces.end());
    std::vector<double> edges{pieces.front().first};
    double reach = pieces.front().second;
    std::vector<std::pair<double, double>> column_spans{{pieces.front().first, 0}};
    for (const auto& [a, b] : pieces) {
        if (a - reach > 0.6 * size) {
            column_spans.back().second = reach;
            edges.push_back((a + reach) / 2);
            column_spans.push_back({a, 0});
        }
        reach = std::max(reach, b);
    }
    column_spans.back().second = reach;
    edges.push_back(reach);
    const std::size_t columns = edges.size() - 1;
    if (columns < 2) return std::nullopt;
    const double width = edges.back() - edges.front();

    // Cells: text per (row, column); prose and sparse grids are not tables.
    std::vector<std::vector<std::vector<std::size_t>>> grid(
        to - from, std::vector<std::vector<std::size_t>>(columns));
    std::size_t filled = 0;
    std::size_t characters = 0;
    std::size_t numbers = 0;
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t i : rows[r].lines) {
            const double centre = (lines[i].box.x0 + lines[i].box.x1) / 2;
            std::size_t c = 0;
            while (c + 1 < columns && centre > edges[c + 1]) ++c;
            if (grid[r - from][c].empty()) ++filled;
            grid[r - from][c].push_back(i);
            const std::string text = lines[i].text();
            characters += text.size();
            if (numeric(text)) ++numbers;
        }
    }
    const double cells = static_cast<double>((to - from) * columns);
    if (filled < 0.6 * cells) return std::nullopt;
    if (characters / std::max<std::size_t>(filled, 1) > 40) return std::nullopt;
    if (columns == 2) {
        const double left_width = column_spans[0].second - column_spans[0].first;
        if (left_width > 0.35 * width && numbers < (to - from)) return std::nullopt;
    }

    Table table;
    table.ruled = false;
    table.x_edges = edges;
    table.y_edges.push_back(rows[from].box.y0);
    for (std::size_t r = from + 1; r < to; ++r) {
        table.y_edges.push_back((rows[r - 1].box.y1 + rows[r].box.y0) / 2);
    }
    table.y_edges.push_back(rows[to - 1].box.y1);
    table.box = {table.x_edges.front(), table.y_edges.front(), table.x_edges.back(),
                 table.y_edges.back()};
    for (std::size_t r = 0; r < grid.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            TableCell cell;
            cell.row = static_cast<int>(r);
            cell.column = static_cast<int>(c);
            cell.box = {table.x_edges[c], table.y_edges[r], table.x_edges[c + 1],
                        table.y_edges[r + 1]};
            if (!grid[r][c].empty()) {
                Paragraph p;
                TextLine line = lines[grid[r][c].front()];
                for (std::size_t k = 1; k < grid[r][c].size(); ++k) {
                    const TextLine& more = lines[grid[r][c][k]];
                    if (!line.runs.empty()) line.runs.back().text += ' ';
                    line.runs.insert(line.runs.end(), more.runs.begin(), more.runs.end());
                    line.box = united(line.box, more.box);
                }
                p.box = line.box;
                p.lines.push_back(std::move(line));
                const double centre = (p.box.x0 + p.box.x1) / 2;
                if (std::abs(p.box.x1 - column_spans[c].second) < 2 &&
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

std::vector<Table> find_stream_tables(std::vector<TextLine>& lines) {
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
    std::vector<Table> tables;
    std::vector<bool> used(lines.size(), false);
    std::size_t r = 0;
    while (r < rows.size()) {
        if (rows[r].lines.size() < 2) {
            ++r;
            continue;
        }
        std::size_t end = r + 1;
        while (end < rows.size() && rows[end].lines.size() >= 2 &&
               rows[end].box.y0 - rows[end - 1].box.y1 < 1.5 * rows[end - 1].box.height()) {
            ++end;
        }
        if (end - r >= 3) {
            if (auto table = table_of(lines, rows, r, end)) {
                for (std::size_t k = r; k < end; ++k) {
                    for (std::size_t i : rows[k].lines) used[i] = true;
                }
                tables.push_back(std::move(*table));
            }
        }
        r = end;
    }
    if (!tables.empty()) {
        std::vector<TextLine> rest;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!used[i]) rest.push_back(std::move(lines[i]));
        }
        lines = std::move(rest);
    }
    return tables;
}

}  // namespace kestrova::layout
