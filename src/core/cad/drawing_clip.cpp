/*
 * Cuts drawing subpaths down to a box or to a set of clipping areas, and cuts closed outlines to a
 * box. Each clip_subpaths overload wraps its region in a ClipTest, which pairs a function giving a
 * segment's visible parameter spans with a point test, and passes it to cut_subpaths. cut_subpaths
 * tests straight pieces directly and flattens curves into chords, keeping a curve whole only when
 * every chord is wholly visible. A RunCutter gathers the visible pieces into runs and breaks a run
 * wherever visibility stops. A subpath that was never broken comes back unchanged.
 */
#include "core/cad/drawing_clip.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace kestrova {
namespace {

using layout::Point;

// Drawing units within which a point on the edge counts as inside.
constexpr double kEdgeSlack = 1e-9;

// Each side is widened by kEdgeSlack, so a point that lands on the box edge after rounding still
// counts as inside.
bool inside(const ClipBox& box, Point p) {
    return p.x >= box.x0 - kEdgeSlack && p.x <= box.x1 + kEdgeSlack && p.y >= box.y0 - kEdgeSlack &&
           p.y <= box.y1 + kEdgeSlack;
}

// Liang–Barsky: the parameters of the line a→b inside the box, or nullopt.
std::optional<std::pair<double, double>> line_inside(const ClipBox& box, Point a, Point b) {
    // The span starts as the whole segment, [0, 1]. Each side the segment enters through raises
    // t0, and each side it leaves through lowers t1. Example: a=(-1,0), b=(1,0) with a box
    // spanning x 0..2 and y -1..1: the left side gives t0=0.5 and t1 stays 1, so the result is
    // (0.5, 1).
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const std::pair<double, double> edges[] = {
        {-dx, a.x - box.x0}, {dx, box.x1 - a.x}, {-dy, a.y - box.y0}, {dy, box.y1 - a.y}};
    for (const auto& [p, q] : edges) {
        // A p of zero means the segment runs parallel to this side, so it lies wholly on the inner
        // side (q not below -kEdgeSlack) or wholly outside.
        if (p == 0) {
            if (q < -kEdgeSlack) return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{t0, t1};
}

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

using Span = std::pair<double, double>;

// Where a segment a→b is visible (parameter spans in order), and whether a point is.
struct ClipTest {
    // The spans must come in increasing order, because RunCutter walks them in sequence. holds is
    // consulted only when runs of a closed subpath are joined.
    std::function<std::vector<Span>(Point, Point)> spans;
    std::function<bool(Point)> holds;
};

// Collects the runs of one subpath that lie inside the clip.
class RunCutter {
  public:
    // The cutter keeps a reference, so the ClipTest must outlive it.
    explicit RunCutter(const ClipTest& test) : test_(test) {}

    void keep(const DrawingPiece& piece) { current_.push_back(piece); }

    void line(Point a, Point b) { line(a, b, test_.spans(a, b)); }

    // A span that starts after t=0 has a hidden stretch before it, and one that ends before t=1
    // has a hidden stretch after it; each of these breaks the run. Example: spans (0, 0.3) and
    // (0.6, 1) emit a to the 0.3 point, break, then emit the 0.6 point to b, which stays open to
    // continue into the next piece.
    void line(Point a, Point b, const std::vector<Span>& spans) {
        if (spans.empty()) {
            cut();
            return;
        }
        for (const auto& [t0, t1] : spans) {
            if (t0 > 0) cut();
            const Point from = t0 > 0 ? lerp(a, b, t0) : a;
            const Point to = t1 < 1 ? lerp(a, b, t1) : b;
            if (from.x != to.x || from.y != to.y) {
                current_.push_back({false, {from, from, to, to}});
            }
            if (t1 < 1) cut();
        }
    }

    // The subpath is marked as cut even when the current run is empty. clear returns the
    // moved-from vector to a known empty state.
    void cut() {
        was_cut_ = true;
        if (!current_.empty()) runs_.push_back(std::move(current_));
        current_.clear();
    }

    bool was_cut() const { return was_cut_; }

    // The runs; on a closed subpath, a run through its start joins the last one.
    std::vector<std::vector<DrawingPiece>> finish(bool closed, Point start) {
        const bool ends_at_close = !current_.empty();
        if (!current_.empty()) runs_.push_back(std::move(current_));
        current_.clear();
        if (closed && ends_at_close && runs_.size() > 1 && test_.holds(start) &&
            runs_.front().front().bezier.p0.x == start.x &&
            runs_.front().front().bezier.p0.y == start.y) {
            auto& last = runs_.back();
            last.insert(last.end(), runs_.front().begin(), runs_.front().end());
            runs_.erase(runs_.begin());
        }
        return std::move(runs_);
    }

  private:
    const ClipTest& test_;
    std::vector<DrawingPiece> current_;
    std::vector<std::vector<DrawingPiece>> runs_;
    bool was_cut_ = false;
};

// True when a chord is visible end to end as a single span, which is what both span functions
// return for a chord wholly inside.
bool whole(const std::vector<Span>& spans) {
    return spans.size() == 1 && spans.front().first <= 0 && spans.front().second >= 1;
}

// Subpaths with no pieces are dropped. Straight pieces are tested as one segment, and curves are
// flattened first.
std::vector<Subpath> cut_subpaths(const std::vector<Subpath>& subpaths, const ClipTest& test,
                                  double max_error) {
    std::vector<Subpath> out;
    for (const Subpath& subpath : subpaths) {
        if (subpath.pieces.empty()) continue;
        RunCutter cutter(test);
        for (const DrawingPiece& piece : subpath.pieces) {
            const CubicBezier& c = piece.bezier;
            if (!piece.curve) {
                cutter.line(c.p0, c.p1);
                continue;
            }
            std::vector<Point> points{c.p0};
            flatten_bezier(c, max_error, points);
            // Each chord's spans are computed once and reused below, so the costly area test does
            // not run twice.
            std::vector<std::vector<Span>> spans;
            for (std::size_t i = 1; i < points.size(); ++i) {
                spans.push_back(test.spans(points[i - 1], points[i]));
            }
            // A curve wholly inside stays a curve.
            if (std::all_of(spans.begin(), spans.end(), whole)) {
                cutter.keep(piece);
                continue;
            }
            for (std::size_t i = 1; i < points.size(); ++i) {
                cutter.line(points[i - 1], points[i], spans[i - 1]);
            }
        }
        // A subpath that was never cut had every piece wholly visible, so the original is kept
        // with its curves and its closed flag.
        if (!cutter.was_cut()) {
            out.push_back(subpath);
            continue;
        }
        for (auto& run : cutter.finish(subpath.closed, subpath.pieces.front().bezier.p0)) {
            out.push_back(Subpath{std::move(run), false});
        }
    }
    return out;
}

// Drawing units (millimetres) from an area's edge within which a point counts as inside it.
constexpr double kAreaSlack = 0.05;

// Projects p onto the line through a and b, clamps the parameter to the segment, and measures the
// distance to that point; a zero-length segment measures to a. Example: p=(1,1), a=(0,0), b=(2,0)
// gives t=0.5 and a distance of 1.
double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t =
        length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Casts a ray from p toward +x across all of the area's outlines together, so inner outlines can
// make holes. Being within kAreaSlack of any edge counts as inside whatever the fill rule.
// Example: for the square (0,0),(10,0),(10,10),(0,10) and p=(5,5), only the right edge crosses
// ahead of p, going upward, so odd is true and winding is 1.
bool area_holds(const ClipArea& area, Point p) {
    int winding = 0;
    bool odd = false;
    bool near_edge = false;
    for (const auto& outline : area.outlines) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const Point a = outline[i];
            const Point b = outline[(i + 1) % outline.size()];
            // The half-open test counts a vertex at p's height only once, skips horizontal edges,
            // and guarantees that b.y - a.y is nonzero for the division.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (p.x < x) {
                    odd = !odd;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
            near_edge = near_edge || distance_to_segment(p, a, b) <= kAreaSlack;
        }
    }
    return near_edge || (area.even_odd ? odd : winding != 0);
}

// Parameters along a→b where it meets an edge of the outline.
void crossings(Point a, Point b, const std::vector<Point>& outline, std::vector<double>& out) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Point p = outline[i];
        const Point q = outline[(i + 1) % outline.size()];
        if (std::max(p.x, q.x) < std::min(a.x, b.x) || std::min(p.x, q.x) > std::max(a.x, b.x) ||
            std::max(p.y, q.y) < std::min(a.y, b.y) || std::min(p.y, q.y) > std::max(a.y, b.y)) {
            continue;
        }
        const double ex = q.x - p.x;
        const double ey = q.y - p.y;
        const double denominator = dx * ey - dy * ex;
        if (denominator == 0) continue;
        const double t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / denominator;
        const double u = ((p.x - a.x) * dy - (p.y - a.y) * dx) / denominator;
        // t is strict because 0 and 1 are already cuts. u is inclusive so that a hit at an outline
        // vertex counts, possibly twice, once from each of its two edges.
        if (t > 0 && t < 1 && u >= 0 && u <= 1) out.push_back(t);
    }
}

// The segment crosses no edge between consecutive cuts, so one midpoint decides each interval, and
// that midpoint must lie inside every area. Visible neighbours are merged, so a segment wholly
// inside returns the single span (0, 1); with no areas, every segment does. Example: one crossing
// into a square at 0.4 gives cuts 0, 0.4, 1, midpoints 0.2 (outside) and 0.7 (inside), so the
// result is (0.4, 1).
std::vector<Span> area_spans(const std::vector<ClipArea>& areas, Point a, Point b) {
    std::vector<double> cuts{0, 1};
    for (const ClipArea& area : areas) {
        for (const auto& outline : area.outlines) crossings(a, b, outline, cuts);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<Span> spans;
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        // Skips repeated cuts, such as a vertex hit from two edges.
        if (cuts[i] - cuts[i - 1] <= 0) continue;
        const Point middle = lerp(a, b, (cuts[i - 1] + cuts[i]) / 2);
        const bool shown = std::all_of(areas.begin(), areas.end(), [&](const ClipArea& area) {
            return area_holds(area, middle);
        });
        if (!shown) continue;
        if (!spans.empty() && spans.back().second == cuts[i - 1]) {
            spans.back().second = cuts[i];
        } else {
            spans.emplace_back(cuts[i - 1], cuts[i]);
        }
    }
    return spans;
}

}  // namespace

// The placement flips y, so the mapped corners are reordered to keep x0 <= x1 and y0 <= y1.
ClipBox map_clip(const layout::Rect& clip, const PagePlacement& placement) {
    const Point a = placement.map({clip.x0, clip.y0});
    const Point b = placement.map({clip.x1, clip.y1});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::vector<Subpath> clip_subpaths(const std::vector<Subpath>& subpaths, const ClipBox& box,
                                   double max_error) {
    const ClipTest test{[&box](Point a, Point b) {
                            const auto span = line_inside(box, a, b);
                            return span ? std::vector<Span>{*span} : std::vector<Span>{};
                        },
                        [&box](Point p) { return inside(box, p); }};
    return cut_subpaths(subpaths, test, max_error);
}

std::vector<ClipArea> map_clip_paths(const layout::ClipPaths& paths,
                                     const PagePlacement& placement) {
    std::vector<ClipArea> areas;
    // With no areas, the area overload of clip_subpaths leaves every subpath uncut.
    if (!paths) return areas;
    for (const layout::ClipPath& path : *paths) {
        ClipArea area{{}, path.even_odd};
        for (const auto& outline : path.outlines) {
            auto& mapped = area.outlines.emplace_back();
            for (const Point p : outline) mapped.push_back(placement.map(p));
        }
        areas.push_back(std::move(area));
    }
    return areas;
}

std::vector<Subpath> clip_subpaths(const std::vector<Subpath>& subpaths,
                                   const std::vector<ClipArea>& areas, double max_error) {
    const ClipTest test{[&areas](Point a, Point b) { return area_spans(areas, a, b); },
                        [&areas](Point p) {
                            return std::all_of(areas.begin(), areas.end(),
                                               [p](const ClipArea& a) { return area_holds(a, p); });
                        }};
    return cut_subpaths(subpaths, test, max_error);
}

// Each pass keeps the outline's vertices on the inner side of one box edge and inserts a meeting
// point wherever an outline edge crosses it, wrapping from the last point to the first. No slack
// is used. Example: the triangle (-1,0),(1,0),(1,2) against x0=0 becomes (0,0),(1,0),(1,2),(0,1).
std::vector<Point> clip_outline(const std::vector<Point>& outline, const ClipBox& box) {
    // Sutherland–Hodgman, one box edge at a time.
    struct Edge {
        bool (*keeps)(const ClipBox&, Point);
        Point (*meet)(const ClipBox&, Point, Point);
    };
    static constexpr Edge kEdges[] = {
        {[](const ClipBox& b, Point p) { return p.x >= b.x0; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.x0 - p.x) / (q.x - p.x)); }},
        {[](const ClipBox& b, Point p) { return p.x <= b.x1; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.x1 - p.x) / (q.x - p.x)); }},
        {[](const ClipBox& b, Point p) { return p.y >= b.y0; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.y0 - p.y) / (q.y - p.y)); }},
        {[](const ClipBox& b, Point p) { return p.y <= b.y1; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.y1 - p.y) / (q.y - p.y)); }},
    };
    std::vector<Point> points = outline;
    for (const Edge& edge : kEdges) {
        if (points.empty()) break;
        std::vector<Point> kept;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point p = points[i];
            const Point q = points[(i + 1) % points.size()];
            const bool p_in = edge.keeps(box, p);
            const bool q_in = edge.keeps(box, q);
            if (p_in) kept.push_back(p);
            // p_in differs from q_in only when p and q differ in this edge's coordinate, so meet
            // never divides by zero.
            if (p_in != q_in) kept.push_back(edge.meet(box, p, q));
        }
        points = std::move(kept);
    }
    return points;
}

}  // namespace kestrova
