#include "core/cad/clip_region.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <utility>

namespace kestrova {
namespace {

using layout::Point;
using Loop = std::vector<Point>;

// Every point is first put on a grid of this size (drawing units, millimetres): edges that
// should meet, such as a fill already cut at the clip's box and the clip's own side, then meet
// exactly instead of a rounding error apart.
constexpr double kGrid = 1.0 / (1 << 24);
// Edges closer than this to each other's line count as lying along it.
constexpr double kAlong = 16 * kGrid;
// How far beside an edge its two sides are probed.
constexpr double kProbe = 256 * kGrid;

// Far beyond any page, and no number at all: held here so every product stays finite.
constexpr double kFarthest = 1e9;

Point snapped(Point p) {
    const auto held = [](double v) {
        return std::isnan(v) ? 0.0 : std::clamp(v, -kFarthest, kFarthest);
    };
    return {std::round(held(p.x) / kGrid) * kGrid, std::round(held(p.y) / kGrid) * kGrid};
}

bool same(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

struct Edge {
    Point a, b;
    double x0, x1, y0, y1;                       // bounds
    std::vector<std::pair<double, Point>> cuts;  // where others meet it, by parameter
};

struct Shape {
    std::vector<Loop> outlines;
    bool even_odd = false;
};

bool holds(const Shape& shape, Point p) {
    int winding = 0;
    for (const Loop& outline : shape.outlines) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const Point a = outline[i];
            const Point b = outline[(i + 1) % outline.size()];
            if ((a.y <= p.y) != (b.y <= p.y) &&
                p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
                winding += b.y > a.y ? 1 : -1;
            }
        }
    }
    return shape.even_odd ? winding % 2 != 0 : winding != 0;
}

// A shape's edges sorted into horizontal bands, so a probe meets only the edges at its height.
class ShapeIndex {
  public:
    explicit ShapeIndex(const Shape& shape) : even_odd_(shape.even_odd) {
        for (const Loop& outline : shape.outlines) {
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const Point a = outline[i];
                const Point b = outline[(i + 1) % outline.size()];
                if (a.y == b.y) continue;  // a level edge never meets a level ray
                edges_.emplace_back(a, b);
                y0_ = std::min({y0_, a.y, b.y});
                y1_ = std::max({y1_, a.y, b.y});
            }
        }
        if (edges_.empty()) return;
        // Fewer bands when tall edges would fill too many of them.
        std::size_t count = std::clamp<std::size_t>(edges_.size() / 4, 1, 4096);
        for (; count > 1; count /= 2) {
            band_ = (y1_ - y0_) / static_cast<double>(count);
            std::size_t entries = 0;
            for (const auto& [a, b] : edges_) {
                entries +=
                    band_of(std::max(a.y, b.y), count) - band_of(std::min(a.y, b.y), count) + 1;
            }
            if (entries <= 16 * edges_.size()) break;
        }
        band_ = (y1_ - y0_) / static_cast<double>(count);
        bands_.resize(count);
        for (std::size_t i = 0; i < edges_.size(); ++i) {
            const auto& [a, b] = edges_[i];
            const std::size_t last = band_of(std::max(a.y, b.y), count);
            for (std::size_t k = band_of(std::min(a.y, b.y), count); k <= last; ++k) {
                bands_[k].push_back(i);
            }
        }
    }

    bool holds(Point p) const {
        if (bands_.empty() || p.y < y0_ || p.y >= y1_) return false;
        int winding = 0;
        for (const std::size_t i : bands_[band_of(p.y, bands_.size())]) {
            const auto& [a, b] = edges_[i];
            if ((a.y <= p.y) != (b.y <= p.y) &&
                p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
                winding += b.y > a.y ? 1 : -1;
            }
        }
        return even_odd_ ? winding % 2 != 0 : winding != 0;
    }

  private:
    std::size_t band_of(double y, std::size_t count) const {
        if (band_ <= 0) return 0;
        const double k = (y - y0_) / band_;
        return k <= 0 ? 0 : std::min(count - 1, static_cast<std::size_t>(k));
    }

    bool even_odd_;
    std::vector<std::pair<Point, Point>> edges_;
    double y0_ = HUGE_VAL, y1_ = -HUGE_VAL, band_ = 0;
    std::vector<std::vector<std::size_t>> bands_;
};

Loop snapped_loop(const Loop& outline) {
    Loop out;
    for (const Point p : outline) {
        const Point q = snapped(p);
        if (out.empty() || !same(out.back(), q)) out.push_back(q);
    }
    while (out.size() > 1 && same(out.front(), out.back())) out.pop_back();
    return out;
}

// Distance of p from the line through a and b.
double off_line(Point a, Point b, Point p) {
    return std::abs(cross(a, b, p)) / std::hypot(b.x - a.x, b.y - a.y);
}

double parameter(const Edge& e, Point p) {
    const double dx = e.b.x - e.a.x;
    const double dy = e.b.y - e.a.y;
    return ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / (dx * dx + dy * dy);
}

// Cuts e at p when p lies inside it, not at an end.
void cut_at(Edge& e, Point p) {
    if (same(p, e.a) || same(p, e.b)) return;
    const double t = parameter(e, p);
    if (t > 0 && t < 1) e.cuts.emplace_back(t, p);
}

// Records where two edges meet: a crossing, an end of one on the other, or the ends of a
// stretch they share.
void meet(Edge& e, Edge& f) {
    const double e_length = std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
    const double f_length = std::hypot(f.b.x - f.a.x, f.b.y - f.a.y);
    if (off_line(e.a, e.b, f.a) <= kAlong && off_line(e.a, e.b, f.b) <= kAlong) {
        cut_at(e, f.a);
        cut_at(e, f.b);
        cut_at(f, e.a);
        cut_at(f, e.b);
        return;
    }
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double fx = f.b.x - f.a.x, fy = f.b.y - f.a.y;
    const double denominator = dx * fy - dy * fx;
    if (denominator == 0) return;
    const double wx = f.a.x - e.a.x, wy = f.a.y - e.a.y;
    const double t = (wx * fy - wy * fx) / denominator;
    const double u = (wx * dy - wy * dx) / denominator;
    const double t_slack = kAlong / e_length;
    const double u_slack = kAlong / f_length;
    if (t < -t_slack || t > 1 + t_slack || u < -u_slack || u > 1 + u_slack) return;
    // An end within a hair of the other edge is where they meet, so both share that point.
    const bool t_end = t <= t_slack || t >= 1 - t_slack;
    const bool u_end = u <= u_slack || u >= 1 - u_slack;
    if (t_end && u_end) return;
    Point p;
    if (u_end) {
        p = u < 0.5 ? f.a : f.b;
    } else if (t_end) {
        p = t < 0.5 ? e.a : e.b;
    } else {
        p = snapped(lerp(e.a, e.b, t));
    }
    cut_at(e, p);
    cut_at(f, p);
}

// The smallest turn to the right counts most negative; straight back is the last choice.
double turn(Point from, Point at, Point to) {
    const double ax = at.x - from.x, ay = at.y - from.y;
    const double bx = to.x - at.x, by = to.y - at.y;
    const double angle = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    return angle >= std::numbers::pi ? -std::numbers::pi : angle;
}

double twice_area(const Loop& loop) {
    double sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point p = loop[i];
        const Point q = loop[(i + 1) % loop.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Drops points on a straight run between their neighbours.
Loop without_straight_points(Loop loop) {
    for (bool changed = true; changed && loop.size() >= 3;) {
        changed = false;
        for (std::size_t i = 0; i < loop.size() && loop.size() >= 3; ++i) {
            const Point prev = loop[(i + loop.size() - 1) % loop.size()];
            const Point next = loop[(i + 1) % loop.size()];
            if (off_line(prev, next, loop[i]) <= kGrid / 4 &&
                (loop[i].x - prev.x) * (next.x - loop[i].x) +
                        (loop[i].y - prev.y) * (next.y - loop[i].y) >=
                    0) {
                loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    return loop;
}

// The kept edges (the region on their left) joined end to start into loops. Where loops
// touch at a point, the sharpest left turn is taken, so each loop goes round one piece.
std::vector<Loop> join(const std::vector<std::pair<Point, Point>>& edges) {
    std::map<std::pair<double, double>, std::vector<std::size_t>> starting;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        starting[{edges[i].first.x, edges[i].first.y}].push_back(i);
    }
    std::vector<bool> used(edges.size(), false);
    std::vector<Loop> loops;
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        Loop loop;
        std::size_t at = first;
        while (true) {
            used[at] = true;
            const auto [from, to] = edges[at];
            loop.push_back(from);
            if (same(to, edges[first].first)) break;
            const auto next = starting.find({to.x, to.y});
            if (next == starting.end()) break;
            std::size_t best = edges.size();
            double best_turn = -10;
            for (const std::size_t candidate : next->second) {
                if (used[candidate]) continue;
                const double t = turn(from, to, edges[candidate].second);
                if (t > best_turn) {
                    best_turn = t;
                    best = candidate;
                }
            }
            if (best == edges.size()) break;
            at = best;
        }
        loop = without_straight_points(std::move(loop));
        if (loop.size() >= 3 && std::abs(twice_area(loop)) > kGrid * kGrid) {
            loops.push_back(std::move(loop));
        }
    }
    return loops;
}

}  // namespace

std::vector<Loop> clip_region(const std::vector<Loop>& outlines, bool even_odd,
                              const std::vector<ClipArea>& areas) {
    std::vector<Shape> shapes;
    shapes.push_back({{}, even_odd});
    for (const Loop& outline : outlines) shapes[0].outlines.push_back(snapped_loop(outline));
    for (const ClipArea& area : areas) {
        Shape& shape = shapes.emplace_back(Shape{{}, area.even_odd});
        for (const Loop& outline : area.outlines) shape.outlines.push_back(snapped_loop(outline));
    }
    // What shows lies within every shape's bounds: edges beyond them bound nothing of it.
    double wx0 = -HUGE_VAL, wy0 = -HUGE_VAL, wx1 = HUGE_VAL, wy1 = HUGE_VAL;
    for (const Shape& shape : shapes) {
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const Loop& outline : shape.outlines) {
            for (const Point p : outline) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
        }
        wx0 = std::max(wx0, x0 - kAlong);
        wy0 = std::max(wy0, y0 - kAlong);
        wx1 = std::min(wx1, x1 + kAlong);
        wy1 = std::min(wy1, y1 + kAlong);
    }
    if (wx0 > wx1 || wy0 > wy1) return {};
    std::vector<Edge> edges;
    for (const Shape& shape : shapes) {
        for (const Loop& outline : shape.outlines) {
            if (outline.size() < 3) continue;
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const Point a = outline[i];
                const Point b = outline[(i + 1) % outline.size()];
                if (std::max(a.x, b.x) < wx0 || std::min(a.x, b.x) > wx1 ||
                    std::max(a.y, b.y) < wy0 || std::min(a.y, b.y) > wy1) {
                    continue;
                }
                edges.push_back({a,
                                 b,
                                 std::min(a.x, b.x),
                                 std::max(a.x, b.x),
                                 std::min(a.y, b.y),
                                 std::max(a.y, b.y),
                                 {}});
            }
        }
    }
    // Every pair whose bounds overlap, found by sweeping across x.
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.x0 < f.x0; });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (std::size_t j = i + 1; j < edges.size() && edges[j].x0 <= edges[i].x1 + kAlong; ++j) {
            if (edges[j].y0 > edges[i].y1 + kAlong || edges[j].y1 < edges[i].y0 - kAlong) continue;
            meet(edges[i], edges[j]);
        }
    }
    const std::vector<ShapeIndex> indexed(shapes.begin(), shapes.end());
    const auto inside = [&indexed](Point p) {
        return std::all_of(indexed.begin(), indexed.end(),
                           [p](const ShapeIndex& shape) { return shape.holds(p); });
    };
    // Each piece between cuts bounds the region when the region lies on one side of it only.
    std::vector<std::pair<Point, Point>> kept;
    for (Edge& edge : edges) {
        std::sort(edge.cuts.begin(), edge.cuts.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
        Loop points{edge.a};
        for (const auto& [t, p] : edge.cuts) {
            if (!same(points.back(), p)) points.push_back(p);
        }
        if (!same(points.back(), edge.b)) points.push_back(edge.b);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Point a = points[i - 1];
            const Point b = points[i];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const double nx = -(b.y - a.y) / length * kProbe;
            const double ny = (b.x - a.x) / length * kProbe;
            const Point middle = lerp(a, b, 0.5);
            const bool left = inside({middle.x + nx, middle.y + ny});
            const bool right = inside({middle.x - nx, middle.y - ny});
            if (left != right) kept.emplace_back(left ? a : b, left ? b : a);
        }
    }
    // A stretch the filled area and a clip share is kept once.
    std::sort(kept.begin(), kept.end(), [](const auto& l, const auto& r) {
        return std::tie(l.first.x, l.first.y, l.second.x, l.second.y) <
               std::tie(r.first.x, r.first.y, r.second.x, r.second.y);
    });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const auto& l, const auto& r) {
                               return same(l.first, r.first) && same(l.second, r.second);
                           }),
               kept.end());
    return join(kept);
}

namespace {

bool loop_holds(const Loop& loop, Point p) {
    return holds(Shape{{loop}, true}, p);
}

// The hole joined into the polygon along a level line from its rightmost point to the
// nearest edge on its right, which no other edge crosses.
void join_hole(Loop& polygon, const Loop& hole) {
    const auto right =
        std::max_element(hole.begin(), hole.end(), [](Point l, Point r) { return l.x < r.x; });
    const Point h = *right;
    std::size_t best = polygon.size();
    double best_x = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i];
        const Point b = polygon[(i + 1) % polygon.size()];
        if ((a.y <= h.y) == (b.y <= h.y)) continue;
        const double x = a.x + (h.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x >= h.x && (best == polygon.size() || x < best_x)) {
            best = i;
            best_x = x;
        }
    }
    if (best == polygon.size()) return;
    const Point meeting{best_x, h.y};
    Loop joined(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(best + 1));
    joined.push_back(meeting);
    const auto start = static_cast<std::size_t>(right - hole.begin());
    for (std::size_t k = 0; k <= hole.size(); ++k)
        joined.push_back(hole[(start + k) % hole.size()]);
    joined.push_back(meeting);
    joined.insert(joined.end(), polygon.begin() + static_cast<std::ptrdiff_t>(best + 1),
                  polygon.end());
    polygon = std::move(joined);
}

}  // namespace

std::vector<Loop> bridge_holes(const std::vector<Loop>& loops) {
    std::vector<Loop> outers;
    std::vector<std::vector<const Loop*>> holes;
    std::vector<double> areas;
    for (const Loop& loop : loops) {
        if (twice_area(loop) > 0) {
            outers.push_back(loop);
            holes.emplace_back();
            areas.push_back(twice_area(loop));
        }
    }
    for (const Loop& loop : loops) {
        if (twice_area(loop) > 0) continue;
        // The smallest outer loop around the hole's middle edge's midpoint holds it.
        const Point probe = lerp(loop[0], loop[1], 0.5);
        std::size_t owner = outers.size();
        for (std::size_t i = 0; i < outers.size(); ++i) {
            if (loop_holds(outers[i], probe) &&
                (owner == outers.size() || areas[i] < areas[owner])) {
                owner = i;
            }
        }
        if (owner < outers.size()) holes[owner].push_back(&loop);
    }
    for (std::size_t i = 0; i < outers.size(); ++i) {
        // Rightmost first, so each slit meets the outline or a hole already joined to it.
        std::sort(holes[i].begin(), holes[i].end(), [](const Loop* l, const Loop* r) {
            const auto x = [](const Loop* loop) {
                double m = loop->front().x;
                for (const Point p : *loop) m = std::max(m, p.x);
                return m;
            };
            return x(l) > x(r);
        });
        for (const Loop* hole : holes[i]) join_hole(outers[i], *hole);
    }
    return outers;
}

}  // namespace kestrova
