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

// What the page paints besides rules: shaded boxes, and line art (paths mostly of slanted
// lines or curves: a plotted series, a pie, a logo).
struct Ink {
    std::vector<Shade> shades;
    std::vector<Rect> art;
    std::vector<Rect> white_bars;  // rules only where they part shaded cells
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

void collect_fill(const PathShape& path, std::vector<Rule>& rules, Ink& ink) {
    const std::vector<Rect> boxes = subpath_boxes(path);
    // White on the white page shows nothing (a frame around a whole form); between shaded
    // cells it is their rule.
    if (is_white(*path.fill)) {
        for (const Rect& box : boxes) {
            if (std::min(box.width(), box.height()) < kThinBar) ink.white_bars.push_back(box);
        }
        return;
    }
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
        if (boxes[i].width() > kThinBar && boxes[i].height() > kThinBar) {
            ink.shades.push_back({boxes[i], *path.fill});
        }
    }
}

// Calls edge(from, to) for each line, curve (by its chord) and closing edge of the path.
template <typename Edge>
void for_each_chord(const PathShape& path, Edge&& edge) {
    Point start;
    Point current;
    for (const PathSegment& segment : path.segments) {
        switch (segment.kind) {
            case PathSegment::Kind::Move:
                start = current = segment.p;
                break;
            case PathSegment::Kind::Line:
            case PathSegment::Kind::Curve:
                edge(current, segment.p);
                current = segment.p;
                break;
            case PathSegment::Kind::Close:
                edge(current, start);
                current = start;
                break;
        }
    }
}

// A visible path whose slanted lines and curves (by their chords) make up at least half of
// its width and height together; a rounded corner or a diagonal in a header cell is less.
bool is_line_art(const PathShape& path) {
    const bool stroked = path.stroke && !is_white(*path.stroke);
    const bool filled = path.fill && !is_white(*path.fill);
    if (!stroked && !filled) return false;
    double slanted = 0;
    for_each_chord(path, [&](Point from, Point to) {
        const double dx = std::abs(to.x - from.x);
        const double dy = std::abs(to.y - from.y);
        if (dx > 0.5 && dy > 0.5) slanted += std::hypot(dx, dy);
    });
    const double extent = path.bounds.width() + path.bounds.height();
    return extent > 0 && slanted >= 0.5 * extent;
}

// Rules and shades from the page's paths; curves end a path's usefulness as a rule.
void collect(const std::vector<PathShape>& paths, std::vector<Rule>& rules, Ink& ink) {
    std::vector<Shade>& shades = ink.shades;
    for (const PathShape& path : paths) {
        if (is_line_art(path)) ink.art.push_back(path.bounds);
        const bool curved = std::any_of(path.segments.begin(), path.segments.end(),
                                        [](auto& s) { return s.kind == PathSegment::Kind::Curve; });
        if (curved) continue;
        if (path.fill && !path.stroke) {
            collect_fill(path, rules, ink);
            continue;
        }
        if (!path.stroke || is_white(*path.stroke)) continue;
        // Curved paths were passed over above, so every chord is a straight edge.
        for_each_chord(path,
                       [&](Point from, Point to) { add_rule(rules, from, to, path.line_width); });
        if (path.fill && !is_white(*path.fill)) {
            for (const Rect& box : subpath_boxes(path)) {
                if (box.width() > kThinBar && box.height() > kThinBar) {
                    shades.push_back({box, *path.fill});
                }
            }
        }
    }
    for (const Rect& bar : ink.white_bars) {
        const bool parts_shades = std::any_of(shades.begin(), shades.end(), [&](const Shade& s) {
            return s.box.x0 - kTolerance <= bar.x1 && bar.x0 <= s.box.x1 + kTolerance &&
                   s.box.y0 - kTolerance <= bar.y1 && bar.y0 <= s.box.y1 + kTolerance;
        });
        if (parts_shades) add_bar(rules, bar);
    }
}

// A thin rule just below the baseline of a link and no wider than its words underlines it; a
// rule under plain words (a column head's) may well be the table's.
bool underlines_text(const Rule& rule, const std::vector<TextSpan>& spans) {
    if (!rule.horizontal || rule.width > 1.5) return false;
    std::optional<Rect> words;
    for (const TextSpan& span : spans) {
        if (!span.link || span.rotation != 0 || span.box.x1 < rule.a - 1 ||
            span.box.x0 > rule.b + 1) {
            continue;
        }
        const double below = rule.at - span.baseline;
        if (below < -0.05 * span.font_size || below > 0.35 * span.font_size) continue;
        words = words ? united(*words, span.box) : span.box;
    }
    return words && rule.a >= words->x0 - kTolerance && rule.b <= words->x1 + kTolerance;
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

bool centred_in(const Rect& box, const Rect& within) {
    return contains_point(within, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
}

// Line art over the grid, reaching across its lines: a plotted series over its gridlines or
// within the frame of its chart. What a cell holds (a tick, a diagonal) stays between them.
std::vector<Rect> art_across(const Table& table, const std::vector<Rect>& art) {
    const auto across = [](const std::vector<double>& edges, double lo, double hi) {
        return std::any_of(edges.begin() + 1, edges.end() - 1,
                           [&](double e) { return lo < e - kTolerance && hi > e + kTolerance; });
    };
    std::vector<Rect> found;
    for (const Rect& a : art) {
        if (centred_in(a, table.box) &&
            (across(table.x_edges, a.x0, a.x1) || across(table.y_edges, a.y0, a.y1))) {
            found.push_back(a);
        }
    }
    return found;
}

// Bars of a chart: shaded boxes from one baseline whose other ends differ, so that their
// outlines give a staircase of cells. Shaded rows and columns of a table end together.
std::vector<Rect> bars_of(const Table& table, const std::vector<Shade>& shades) {
    constexpr std::size_t kBars = 4;
    std::vector<Rect> inside;
    for (const Shade& shade : shades) {
        if (centred_in(shade.box, table.box)) inside.push_back(shade.box);
    }
    // Boxes sorted by the side they grow from; a run of sides within the tolerance is one
    // baseline.
    const auto staircase = [&](auto base, auto end) {
        std::vector<Rect> sorted = inside;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const Rect& a, const Rect& b) { return base(a) < base(b); });
        for (std::size_t from = 0; from < sorted.size();) {
            std::size_t to = from + 1;
            while (to < sorted.size() && base(sorted[to]) - base(sorted[to - 1]) <= kTolerance)
                ++to;
            std::vector<double> ends;
            for (std::size_t i = from; i < to; ++i) ends.push_back(end(sorted[i]));
            if (to - from >= kBars && merged_positions(ends).size() >= kBars) {
                return std::vector<Rect>(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                                         sorted.begin() + static_cast<std::ptrdiff_t>(to));
            }
            from = to;
        }
        return std::vector<Rect>{};
    };
    for (auto bars :
         {staircase([](const Rect& r) { return r.x0; }, [](const Rect& r) { return r.x1; }),
          staircase([](const Rect& r) { return r.x1; }, [](const Rect& r) { return r.x0; }),
          staircase([](const Rect& r) { return r.y1; }, [](const Rect& r) { return r.y0; }),
          staircase([](const Rect& r) { return r.y0; }, [](const Rect& r) { return r.y1; })}) {
        if (!bars.empty()) return bars;
    }
    return {};
}

// The rules on one side of the line at `at` (vertical when `vertical`), cut at it.
std::vector<Rule> one_side(const std::vector<Rule>& rules, bool vertical, double at, bool before) {
    std::vector<Rule> side;
    for (Rule r : rules) {
        if (r.horizontal != vertical) {
            // Parallel to the cut: kept on its side, the cut itself on both.
            if (before ? r.at <= at + kTolerance : r.at >= at - kTolerance) side.push_back(r);
            continue;
        }
        if (before ? r.a >= at - kTolerance : r.b <= at + kTolerance) continue;
        if (before) {
            r.b = std::min(r.b, at);
        } else {
            r.a = std::max(r.a, at);
        }
        side.push_back(r);
    }
    return side;
}

std::vector<Table> settle(const std::vector<Rule>& rules, const Ink& ink);

// A grid holding a drawing is no table. Where a rule runs across the whole grid with the
// drawing on one side of it (a frame around a table and the charts beside it), the other
// side is judged alone when it is at least as large; the drawing's side stays a drawing.
std::vector<Table> beside_drawing(const Table& table, const std::vector<Rule>& rules,
                                  const std::vector<Rect>& drawing, const Ink& ink) {
    struct Cut {
        bool vertical = true;
        double at = 0;
        bool before = true;  // the table's side is before the cut
        double area = 0;
    };
    std::optional<Cut> best;
    const Rect& box = table.box;
    for (const bool vertical : {true, false}) {
        const std::vector<double>& edges = vertical ? table.x_edges : table.y_edges;
        const double from = vertical ? box.x0 : box.y0;
        const double to = vertical ? box.x1 : box.y1;
        const double length = vertical ? box.height() : box.width();
        for (std::size_t k = 1; k + 1 < edges.size(); ++k) {
            const double at = edges[k];
            const bool full = vertical ? ruled(rules, false, at, box.y0, box.y1).has_value()
                                       : ruled(rules, true, at, box.x0, box.x1).has_value();
            if (!full) continue;
            const bool drawing_after = std::all_of(
                drawing.begin(), drawing.end(),
                [&](const Rect& d) { return (vertical ? d.x0 : d.y0) >= at - kTolerance; });
            const bool drawing_before = std::all_of(
                drawing.begin(), drawing.end(),
                [&](const Rect& d) { return (vertical ? d.x1 : d.y1) <= at + kTolerance; });
            if (drawing_after == drawing_before) continue;
            const double kept = drawing_after ? at - from : to - at;
            if (kept < (to - from) - kept) continue;
            if (!best || kept * length > best->area)
                best = Cut{vertical, at, drawing_after, kept * length};
        }
    }
    if (!best) return {};
    return settle(one_side(rules, best->vertical, best->at, best->before), ink);
}

std::vector<Table> settle(const std::vector<Rule>& rules, const Ink& ink) {
    const auto horizontal =
        std::count_if(rules.begin(), rules.end(), [](const Rule& r) { return r.horizontal; });
    const auto vertical = static_cast<std::ptrdiff_t>(rules.size()) - horizontal;
    if (horizontal < 2 || vertical < 2) return {};
    std::optional<Table> table = grid_table(rules, ink.shades);
    if (!table) return {};
    std::vector<Rect> drawing = art_across(*table, ink.art);
    for (const Rect& bar : bars_of(*table, ink.shades)) drawing.push_back(bar);
    if (drawing.empty()) return {*table};
    return beside_drawing(*table, rules, drawing, ink);
}

}  // namespace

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

std::vector<Table> find_ruled_tables(const std::vector<PathShape>& paths,
                                     const std::vector<TextSpan>& spans) {
    std::vector<Rule> rules;
    Ink ink;
    collect(paths, rules, ink);
    std::erase_if(rules, [&](const Rule& r) { return underlines_text(r, spans); });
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
        for (Table& table : settle(group, ink)) tables.push_back(std::move(table));
    }
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.box.y0 < b.box.y0; });
    return tables;
}

}  // namespace kestrova::layout
