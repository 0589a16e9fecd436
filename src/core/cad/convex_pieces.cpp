/*
 * Splits one polygon outline into convex counter-clockwise pieces. corners drops repeated and
 * nearly collinear points, and simple rejects outlines whose edges meet. The outline is then
 * turned counter-clockwise and ear-clipped into triangles. Neighbouring pieces are merged while
 * their union stays convex. nullopt means the outline is too long, crosses itself or has no ear to
 * clip; an empty list means fewer than three corners were left.
 */
#include "core/cad/convex_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova {
namespace {

using layout::Point;

// Positive when a→b→c turns left (counter-clockwise), negative for a right turn, and zero when the
// points are collinear.
double cross(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

// Drops repeated points and points on a straight run, so every corner turns.
std::vector<Point> corners(const std::vector<Point>& outline, double tolerance) {
    std::vector<Point> points;
    for (const Point p : outline) {
        if (points.empty() || !same(points.back(), p)) points.push_back(p);
    }
    while (points.size() > 1 && same(points.front(), points.back())) points.pop_back();
    bool changed = true;
    // Runs again until a pass removes nothing, because removing one point can leave its neighbour
    // collinear. Back-and-forth spikes also give a zero cross and are removed.
    while (changed && points.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < points.size() && points.size() >= 3; ++i) {
            const Point prev = points[(i + points.size() - 1) % points.size()];
            const Point next = points[(i + 1) % points.size()];
            if (std::abs(cross(prev, points[i], next)) <= tolerance) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    return points;
}

// Tests only the bounding box; callers use it after a zero cross product has already shown that p
// is collinear.
bool on_segment(Point a, Point b, Point p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool segments_meet(Point a, Point b, Point c, Point d) {
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // A proper crossing needs strict opposite signs on both segments; touching and collinear
    // overlap are caught below by a zero cross plus the box test.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return true;
    }
    return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) ||
           (d3 == 0 && on_segment(a, b, c)) || (d4 == 0 && on_segment(a, b, d));
}

bool simple(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            // Adjacent edges share a point and would always meet. j starts at i + 2, and this line
            // skips the pair joined through the closing edge; the check is quadratic in the number
            // of corners.
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (segments_meet(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n])) {
                return false;
            }
        }
    }
    return true;
}

// Ear clipping of a counter-clockwise simple outline; nullopt when rounding leaves no ear.
std::optional<std::vector<std::vector<Point>>> triangles(std::vector<Point> points,
                                                         double tolerance) {
    std::vector<std::vector<Point>> out;
    while (points.size() > 3) {
        const std::size_t n = points.size();
        bool clipped = false;
        for (std::size_t i = 0; i < n && !clipped; ++i) {
            const Point a = points[(i + n - 1) % n];
            const Point b = points[i];
            const Point c = points[(i + 1) % n];
            // Only a left turn larger than tolerance can be an ear at b.
            if (cross(a, b, c) <= tolerance) continue;
            const bool empty = std::none_of(points.begin(), points.end(), [&](Point p) {
                if (same(p, a) || same(p, b) || same(p, c)) return false;
                // Using >= 0 means a point on the triangle's border also blocks the ear.
                return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
            });
            if (!empty) continue;
            out.push_back({a, b, c});
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        // A full pass with no ear returns nullopt instead of looping forever.
        if (!clipped) return std::nullopt;
    }
    // The last three points are the final triangle.
    out.push_back(std::move(points));
    return out;
}

bool convex_ccw(const std::vector<Point>& piece) {
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Collinear corners (cross of 0) still count as convex.
        if (cross(piece[i], piece[(i + 1) % n], piece[(i + 2) % n]) < 0) return false;
    }
    return true;
}

// The two pieces as one when they share an edge and their union stays convex.
std::optional<std::vector<Point>> merged(const std::vector<Point>& p, const std::vector<Point>& q) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point a = p[i];
        const Point b = p[(i + 1) % p.size()];
        for (std::size_t j = 0; j < q.size(); ++j) {
            // Counter-clockwise neighbours run their shared edge in opposite directions.
            if (!same(q[j], b) || !same(q[(j + 1) % q.size()], a)) continue;
            std::vector<Point> joined;
            for (std::size_t k = 1; k <= p.size(); ++k) joined.push_back(p[(i + k) % p.size()]);
            // For triangles p = (A,B,C) and q = (B,A,D), joined is B, C, A, D. The shared edge is
            // dropped, and q adds the points that are not in p.
            for (std::size_t k = 2; k < q.size(); ++k) joined.push_back(q[(j + k) % q.size()]);
            if (convex_ccw(joined)) return joined;
            // The first shared edge decides the result; no other shared edge is tried.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::vector<Point>>> convex_pieces(const std::vector<Point>& outline) {
    if (outline.size() > kMaxSplitOutline) return std::nullopt;
    double extent = 0;
    for (const Point p : outline) extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
    // Turns smaller than this are rounding, not corners.
    const double tolerance = 1e-12 * std::max(extent * extent, 1.0);
    std::vector<Point> points = corners(outline, tolerance);
    if (points.size() < 3) return std::vector<std::vector<Point>>{};
    if (!simple(points)) return std::nullopt;
    double twice_area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point p = points[i];
        const Point q = points[(i + 1) % points.size()];
        twice_area += p.x * q.y - q.x * p.y;
    }
    // A negative area means the outline is clockwise. Reversing it lets the ear test's positive
    // cross find convex corners.
    if (twice_area < 0) std::reverse(points.begin(), points.end());
    auto pieces = triangles(std::move(points), tolerance);
    if (!pieces) return std::nullopt;
    // Fewer, larger pieces: join neighbours while the union stays convex.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < pieces->size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < pieces->size() && !joined; ++j) {
                if (auto both = merged((*pieces)[i], (*pieces)[j])) {
                    (*pieces)[i] = std::move(*both);
                    pieces->erase(pieces->begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
        }
    }
    return pieces;
}

}  // namespace kestrova
