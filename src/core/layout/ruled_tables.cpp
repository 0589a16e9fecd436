#include "core/layout/ruled_tables.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

constexpr double kTolerance = 2.0;  // points within which rules meet or line up
constexpr double kThinBar = 3.0;    // a filled box thinner than this is a rule

// An axis-aligned rule: horizontal (y fixed, from a to b in x) or vertical.
struct Rule {
    bool horizontal = true;
    double at = 0;
    double a = 0;
    double b = 0;
    double width = 0;  // stroke width or bar thickness, points
};

struct Shade {
    Rect box;
    Rgb colour;
};

void add_rule(std::vector<Rule>& rules, Point p, Point q, double width) {
    if (std::abs(p.y - q.y) < 0.5 && std::abs(p.x - q.x) > kTolerance) {
        rules.push_back({true, (p.y + q.y) / 2, std::min(p.x, q.x), std::max(p.x, q.x), width});
    } else if (std::abs(p.x - q.x) < 0.5 && std::abs(p.y - q.y) > kTolerance) {
        rules.push_back({false, (p.x + q.x) / 2, std::min(p.y, q.y), std::max(p.y, q.y), width});
    }
}

bool is_white(const Rgb& c) {
    return c.r > 245 && c.g > 245 && c.b > 245;
}

// The boxes of a path's subpaths: one fill path often draws all the rules of a table, or a
// frame and the row bands inside it.
std::vector<Rect> subpath_boxes(const PathShape& path) {
    std::vector<Rect> boxes;
    bool open = false;
    for (const PathSegment& segment : path.segments) {
        if (segment.kind == PathSegment::Kind::Close) continue;
        const Point& p = segment.p;
        if (segment.kind == PathSegment::Kind::Move || !open) {
            boxes.push_back({p.x, p.y, p.x, p.y});
            open = true;
            continue;
        }
        Rect& box = boxes.back();
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
               std::max(box.y1, p.y)};
    }
    std::erase_if(boxes, [](const Rect& b) { return b.width() <= 0 && b.height() <= 0; });
    return boxes;
}

// A filled box as a rule when it is a thin bar; false otherwise.
bool add_bar(std::vector<Rule>& rules, const Rect& box) {
    if (box.height() < kThinBar && box.width() > kTolerance) {
        rules.push_back({true, (box.y0 + box.y1) / 2, box.x0, box.x1, box.height()});
        return true;
    }
    if (box.width() < kThinBar && box.height() > kTolerance) {
        rules.push_back({false, (box.x0 + box.x1) / 2, box.y0, box.y1, box.width()});
        return true;
    }
    return false;
}

// A box with a slightly smaller one inside, filled even-odd or against each other's
// direction, paints a frame: four bars.
bool add_frame(std::vector<Rule>& rules, const Rect& outer, const Rect& inner) {
    const double left = inner.x0 - outer.x0;
    const double right = outer.x1 - inner.x1;
    const double top = inner.y0 - outer.y0;
    const double bottom = outer.y1 - inner.y1;
    for (double margin : {left, right, top, bottom}) {
        if (margin < -0.01 || margin >= kThinBar) return false;
    }
    add_bar(rules, {outer.x0, outer.y0, outer.x1, inner.y0});
    add_bar(rules, {outer.x0, inner.y1, outer.x1, outer.y1});
    add_bar(rules, {outer.x0, outer.y0, inner.x0, outer.y1});
    add_bar(rules, {inner.x1, outer.y0, outer.x1, outer.y1});
    return true;
}

void collect_fill(const PathShape& path, std::vector<Rule>& rules, std::vector<Shade>& shades) {
    const std::vector<Rect> boxes = subpath_boxes(path);
    std::vector<bool> used(boxes.size(), false);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = 0; j < boxes.size() && !used[i]; ++j) {
            if (i != j && !used[j] && add_frame(rules, boxes[i], boxes[j])) {
                used[i] = used[j] = true;
            }
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (used[i] || add_bar(rules, boxes[i])) continue;
        if (!is_white(*path.fill) && boxes[i].width() > kThinBar && boxes[i].height() > kThinBar) {
            shades.push_back({boxes[i], *path.fill});
        }
    }
}

// Rules and shades from the page's paths; curves end a path's usefulness.
void collect(const std::vector<PathShape>& paths, std::vector<Rule>& rules,
             std::vector<Shade>& shades) {
    for (const PathShape& path : paths) {
        const bool curved = std::any_of(path.segments.begin(), path.segments.end(),
                                        [](auto& s) { return s.kind == PathSegment::Kind::Curve; });
        if (curved) continue;
        if (path.fill && !path.stroke) {
            collect_fill(path, rules, shades);
            continue;
        }
        if (!path.stroke || is_white(*path.stroke)) continue;
        Point start;
        Point current;
        for (const PathSegment& segment : path.segments) {
            switch (segment.kind) {
                case PathSegment::Kind::Move:
                    start = current = segment.p;
                    break;
                case PathSegment::Kind::Line:
                    add_rule(rules, current, segment.p, path.line_width);
                    current = segment.p;
                    break;
                case PathSegment::Kind::Close:
                    add_rule(rules, current, start, path.line_width);
                    current = start;
                    break;
                case PathSegment::Kind::Curve:
                    break;
            }
        }
        if (path.fill && !is_white(*path.fill)) {
            for (const Rect& box : subpath_boxes(path)) {
                if (box.width() > kThinBar && box.height() > kThinBar) {
                    shades.push_back({box, *path.fill});
                }
            }
        }
    }
}

bool touches(const Rule& h, const Rule& v) {
    return v.at >= h.a - kTolerance && v.at <= h.b + kTolerance && h.at >= v.a - kTolerance &&
           h.at <= v.b + kTolerance;
}

bool overlaps(const Rule& r, const Rule& s) {
    return r.horizontal == s.horizontal && std::abs(r.at - s.at) <= kTolerance &&
           r.a <= s.b + kTolerance && s.a <= r.b + kTolerance;
}

int find(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Positions within the tolerance become one, their mean.
std::vector<double> merged_positions(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    std::vector<double> group;
    for (double v : values) {
        if (!group.empty() && v - group.back() > kTolerance) {
            out.push_back(std::accumulate(group.begin(), group.end(), 0.0) / group.size());
            group.clear();
        }
        group.push_back(v);
    }
    if (!group.empty())
        out.push_back(std::accumulate(group.begin(), group.end(), 0.0) / group.size());
    return out;
}

// The width of the rules of the kind that cover the span [from, to] at position `at` (the
// widest of them), or nothing when they do not.
std::optional<double> ruled(const std::vector<Rule>& rules, bool horizontal, double at, double from,
                            double to) {
    // Join the rules on that line, then ask whether they cover most of the span.
    std::vector<const Rule*> pieces;
    for (const Rule& r : rules) {
        if (r.horizontal == horizontal && std::abs(r.at - at) <= kTolerance) pieces.push_back(&r);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Rule* p, const Rule* q) { return p->a < q->a; });
    double covered = 0;
    double reach = from;
    double width = 0;
    for (const Rule* r : pieces) {
        const double lo = std::max(r->a, reach);
        const double hi = std::min(r->b, to);
        if (hi > lo) {
            covered += hi - lo;
            reach = hi;
            width = std::max(width, r->width);
        }
    }
    if (covered < 0.7 * (to - from)) return std::nullopt;
    return width;
}

std::optional<Table> grid_table(const std::vector<Rule>& rules, const std::vector<Shade>& shades) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (const Rule& r : rules) (r.horizontal ? ys : xs).push_back(r.at);
    Table table;
    table.ruled = true;
    table.x_edges = merged_positions(xs);
    table.y_edges = merged_positions(ys);
    // Rules that stop short of the outer frame still bound the table: widen to the extremes.
    double left = table.x_edges.empty() ? 0 : table.x_edges.front();
    double right = table.x_edges.empty() ? 0 : table.x_edges.back();
    double top = table.y_edges.empty() ? 0 : table.y_edges.front();
    double bottom = table.y_edges.empty() ? 0 : table.y_edges.back();
    for (const Rule& r : rules) {
        if (r.horizontal) {
            left = std::min(left, r.a);
            right = std::max(right, r.b);
        } else {
            top = std::min(top, r.a);
            bottom = std::max(bottom, r.b);
        }
    }
    if (table.x_edges.empty() || left < table.x_edges.front() - kTolerance) {
        table.x_edges.insert(table.x_edges.begin(), left);
    }
    if (right > table.x_edges.back() + kTolerance) table.x_edges.push_back(right);
    if (table.y_edges.empty() || top < table.y_edges.front() - kTolerance) {
        table.y_edges.insert(table.y_edges.begin(), top);
    }
    if (bottom > table.y_edges.back() + kTolerance) table.y_edges.push_back(bottom);
    const int rows = table.rows();
    const int columns = table.columns();
    if (rows < 1 || columns < 1 || rows * columns < 2) return std::nullopt;
    table.box = {table.x_edges.front(), table.y_edges.front(), table.x_edges.back(),
                 table.y_edges.back()};

    // Grow each cell right and down while no rule separates it from its neighbour.
    std::vector<bool> taken(static_cast<std::size_t>(rows * columns), false);
    auto vertical_rule = [&](int column_edge, int row) {
        return ruled(rules, false, table.x_edges[column_edge], table.y_edges[row],
                     table.y_edges[row + 1]);
    };
    auto horizontal_rule = [&](int row_edge, int column) {
        return ruled(rules, true, table.y_edges[row_edge], table.x_edges[column],
                     table.x_edges[column + 1]);
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (taken[r * columns + c]) continue;
            int span_c = 1;
            while (c + span_c < columns && !taken[r * columns + c + span_c] &&
                   !vertical_rule(c + span_c, r).has_value()) {
                ++span_c;
            }
            int span_r = 1;
            while (r + span_r < rows) {
                bool open = true;
                for (int k = c; k < c + span_c && open; ++k) {
                    open = !taken[(r + span_r) * columns + k] &&
                           !horizontal_rule(r + span_r, k).has_value();
                }
                if (!open) break;
                ++span_r;
            }
            for (int rr = r; rr < r + span_r; ++rr) {
                for (int cc = c; cc < c + span_c; ++cc) taken[rr * columns + cc] = true;
            }
            TableCell cell;
            cell.row = r;
            cell.column = c;
            cell.row_span = span_r;
            cell.column_span = span_c;
            cell.box = {table.x_edges[c], table.y_edges[r], table.x_edges[c + span_c],
                        table.y_edges[r + span_r]};
            const auto side = [](std::optional<double> rule, bool& drawn, double& width) {
                drawn = rule.has_value();
                width = rule.value_or(0);
            };
            side(horizontal_rule(r, c), cell.borders.top, cell.borders.top_width);
            side(horizontal_rule(r + span_r, c), cell.borders.bottom, cell.borders.bottom_width);
            side(vertical_rule(c, r), cell.borders.left, cell.borders.left_width);
            side(vertical_rule(c + span_c, r), cell.borders.right, cell.borders.right_width);
            for (const Shade& shade : shades) {
                const double cx = (cell.box.x0 + cell.box.x1) / 2;
                const double cy = (cell.box.y0 + cell.box.y1) / 2;
                if (contains_point(shade.box, cx, cy, 0.5)) cell.shading = shade.colour;
            }
            table.cells.push_back(std::move(cell));
        }
    }
    if (table.cells.size() < 2) return std::nullopt;
    return table;
}

}  // namespace

std::vector<Table> find_ruled_tables(const std::vector<PathShape>& paths) {
    std::vector<Rule> rules;
    std::vector<Shade> shades;
    collect(paths, rules, shades);
    if (rules.size() < 3 || rules.size() > 4000) return {};
    // Rules that meet or continue one another belong to one table.
    const int n = static_cast<int>(rules.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const Rule& r = rules[i];
            const Rule& s = rules[j];
            const bool joined = r.horizontal == s.horizontal
                                    ? overlaps(r, s)
                                    : touches(r.horizontal ? r : s, r.horizontal ? s : r);
            if (joined) parent[find(parent, i)] = find(parent, j);
        }
    }
    std::vector<std::vector<Rule>> groups(n);
    for (int i = 0; i < n; ++i) groups[find(parent, i)].push_back(rules[i]);
    std::vector<Table> tables;
    for (const auto& group : groups) {
        const auto horizontal =
            std::count_if(group.begin(), group.end(), [](const Rule& r) { return r.horizontal; });
        const auto vertical = static_cast<std::ptrdiff_t>(group.size()) - horizontal;
        if (horizontal < 2 || vertical < 2) continue;
        if (auto table = grid_table(group, shades)) tables.push_back(std::move(*table));
    }
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.box.y0 < b.box.y0; });
    return tables;
}

}  // namespace kestrova::layout
