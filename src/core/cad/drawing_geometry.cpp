/*
 * Turns page path segments into subpaths in drawing millimetres, then turns those subpaths into
 * either stroke entities or flat fill outlines. to_subpaths maps every point through the
 * PagePlacement and stores each segment as a Bézier piece. stroke_shapes splits a subpath into
 * runs of straight and curved pieces: a straight run becomes a line or polyline, and a curve run
 * becomes circles or arcs found by fit_circle, plus splines. fill_outlines flattens each subpath
 * and removes repeated points.
 */
#include "core/cad/drawing_geometry.hpp"

#include <cmath>

namespace kestrova {
namespace {

using layout::PathSegment;
using layout::Point;

// Millimetres below which two points are the same.
constexpr double kSamePoint = 1e-6;
// Longest run of curves tried as one circle; real circles use four to eight segments.
constexpr std::size_t kLongestCircleRun = 16;

bool same_point(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= kSamePoint;
}

DrawingPiece straight(Point a, Point b) {
    return {false, {a, a, b, b}};
}

// The pieces must join end to start, because the polyline takes the first start and then each end;
// n pieces therefore give n + 1 vertices.
void append_shape_for_straight_run(std::span<const DrawingPiece> run,
                                   std::vector<DrawingShape>& out) {
    if (run.empty()) return;
    if (run.size() == 1) {
        out.push_back(DrawingLine{run[0].bezier.p0, run[0].bezier.p1});
        return;
    }
    DrawingPolyline polyline;
    polyline.vertices.push_back(run[0].bezier.p0);
    for (const auto& piece : run) polyline.vertices.push_back(piece.bezier.p1);
    out.push_back(std::move(polyline));
}

// The start is written once, then both controls and the end of each curve, so two curves give
// seven control points.
void append_spline(std::span<const CubicBezier> run, std::vector<DrawingShape>& out) {
    if (run.empty()) return;
    DrawingSpline spline;
    spline.control_points.push_back(run[0].p0);
    for (const auto& c : run) {
        spline.control_points.push_back(c.c1);
        spline.control_points.push_back(c.c2);
        spline.control_points.push_back(c.p1);
    }
    out.push_back(std::move(spline));
}

DrawingShape circular_shape(const CircularFit& fit) {
    if (fit.full_circle) return DrawingCircle{fit.centre, fit.radius};
    return DrawingArc{fit.centre, fit.radius, fit.start_angle, fit.end_angle};
}

// Curves: the longest circular groups first, whatever is not circular joined into splines.
void append_shapes_for_curve_run(std::span<const CubicBezier> run, std::vector<DrawingShape>& out) {
    // From i, a group grows one curve at a time until fit_circle fails or the group reaches
    // kLongestCircleRun. Curves that start no group stay pending from spline_start and are flushed
    // as a spline before the next circle. Example: of six curves, the last four fit a circle:
    // curves 0 and 1 fail, so they become a spline, then one circle or arc follows, and the final
    // spline is empty.
    std::size_t i = 0;
    std::size_t spline_start = 0;
    while (i < run.size()) {
        std::optional<CircularFit> best;
        std::size_t best_end = i;
        for (std::size_t end = i + 1; end <= run.size() && end - i <= kLongestCircleRun; ++end) {
            auto fit = fit_circle(run.subspan(i, end - i));
            // The search stops at the first failure and does not try longer groups.
            if (!fit) break;
            best = fit;
            best_end = end;
        }
        if (!best) {
            ++i;
            continue;
        }
        append_spline(run.subspan(spline_start, i - spline_start), out);
        out.push_back(circular_shape(*best));
        i = best_end;
        spline_start = i;
    }
    append_spline(run.subspan(spline_start), out);
}

}  // namespace

// start holds the subpath's first point and at holds the pen position. A subpath counts as closed
// on an explicit Close, or when its last end lies within kSamePoint of start. A subpath with no
// pieces, as from a lone Move, is dropped.
std::vector<Subpath> to_subpaths(const layout::PathShape& path, const PagePlacement& placement) {
    std::vector<Subpath> subpaths;
    Subpath current;
    Point start{};
    Point at{};
    bool started = false;
    const auto finish = [&](bool closed) {
        if (!current.pieces.empty()) {
            current.closed = closed || same_point(current.pieces.back().bezier.p1, start);
            subpaths.push_back(std::move(current));
        }
        current = Subpath{};
    };
    for (const PathSegment& segment : path.segments) {
        switch (segment.kind) {
            case PathSegment::Kind::Move:
                finish(false);
                start = at = placement.map(segment.p);
                started = true;
                break;
            case PathSegment::Kind::Line: {
                const Point p = placement.map(segment.p);
                // A Line before any Move only sets the starting point.
                if (!started) {
                    start = at = p;
                    started = true;
                    break;
                }
                current.pieces.push_back(straight(at, p));
                at = p;
                break;
            }
            case PathSegment::Kind::Curve: {
                const Point p = placement.map(segment.p);
                if (!started) {
                    start = at = p;
                    started = true;
                    break;
                }
                current.pieces.push_back(
                    {true, {at, placement.map(segment.c1), placement.map(segment.c2), p}});
                at = p;
                break;
            }
            case PathSegment::Kind::Close:
                // The closing line is added only when the pen is away from start. Afterwards,
                // drawing resumes from start in a new subpath.
                if (!current.pieces.empty() && !same_point(at, start)) {
                    current.pieces.push_back(straight(at, start));
                }
                finish(true);
                at = start;
                break;
        }
    }
    finish(false);
    return subpaths;
}

std::vector<DrawingShape> stroke_shapes(const Subpath& subpath) {
    std::vector<DrawingPiece> pieces;
    bool any_curve = false;
    for (const auto& piece : subpath.pieces) {
        // Zero-length straight pieces are dropped; curves are always kept.
        if (!piece.curve && same_point(piece.bezier.p0, piece.bezier.p1)) continue;
        any_curve = any_curve || piece.curve;
        pieces.push_back(piece);
    }
    std::vector<DrawingShape> out;
    if (pieces.empty()) return out;

    if (!any_curve) {
        // The last piece ends at the first piece's start, so taking each piece's start lists every
        // vertex once. A closed subpath of two pieces falls through to an open polyline of three
        // vertices.
        if (subpath.closed && pieces.size() >= 3) {
            DrawingPolyline polyline{{}, true};
            for (const auto& piece : pieces) polyline.vertices.push_back(piece.bezier.p0);
            out.push_back(std::move(polyline));
        } else {
            append_shape_for_straight_run(pieces, out);
        }
        return out;
    }

    std::size_t i = 0;
    while (i < pieces.size()) {
        std::size_t j = i;
        while (j < pieces.size() && pieces[j].curve == pieces[i].curve) ++j;
        const std::span<const DrawingPiece> run(pieces.data() + i, j - i);
        if (run.front().curve) {
            std::vector<CubicBezier> curves;
            // The Béziers are copied into a contiguous vector because the curve routine takes a
            // span of CubicBezier.
            for (const auto& piece : run) curves.push_back(piece.bezier);
            append_shapes_for_curve_run(curves, out);
        } else {
            append_shape_for_straight_run(run, out);
        }
        i = j;
    }
    return out;
}

// Requires at least one piece. A straight piece adds only its end.
std::vector<Point> flatten_subpath(const Subpath& subpath, double max_error) {
    std::vector<Point> points{subpath.pieces.front().bezier.p0};
    for (const auto& piece : subpath.pieces) {
        if (piece.curve) {
            flatten_bezier(piece.bezier, max_error, points);
        } else {
            points.push_back(piece.bezier.p1);
        }
    }
    return points;
}

// Every subpath is treated as closed, whatever its flag. Example: a square flattened to five
// points whose last equals its first becomes four points.
std::vector<std::vector<Point>> fill_outlines(const std::vector<Subpath>& subpaths,
                                              double max_error) {
    std::vector<std::vector<Point>> outlines;
    for (const auto& subpath : subpaths) {
        const std::vector<Point> points = flatten_subpath(subpath, max_error);
        std::vector<Point> outline;
        for (const Point p : points) {
            if (outline.empty() || !same_point(outline.back(), p)) outline.push_back(p);
        }
        // Drops trailing points that repeat the first, since the outline wraps back to it
        // implicitly.
        while (outline.size() > 1 && same_point(outline.back(), outline.front())) {
            outline.pop_back();
        }
        if (outline.size() >= 3) outlines.push_back(std::move(outline));
    }
    return outlines;
}

}  // namespace kestrova
