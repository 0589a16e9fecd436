/*
 * Turns curve definitions into polylines for drawing. sample_spline evaluates a rational B-spline
 * at evenly spaced parameters with de Boor's algorithm in homogeneous coordinates.
 * curve_through_points draws a centripetal Catmull-Rom curve through fit points. The two functions
 * share no state.
 */
#include "core/cad/faithful/spline_curve.hpp"

#include <algorithm>
#include <cmath>

namespace kestrova {

std::optional<std::vector<Vec2>> sample_spline(std::size_t degree, const std::vector<double>& knots,
                                               const std::vector<Vec2>& control,
                                               std::vector<double> weights) {
    // The knot count must equal control points plus degree plus one; for example, a cubic with 4
    // control points needs 8 knots.
    if (degree < 1 || control.size() <= degree || knots.size() != control.size() + degree + 1) {
        return std::nullopt;
    }
    // Missing or mismatched weights make the curve non-rational, with every weight set to 1.
    if (weights.size() != control.size()) weights.assign(control.size(), 1.0);
    // The drawable domain runs from knots[degree] to knots[n]; for degree 3 with 4 points, that is
    // knots[3] to knots[4].
    const double lo = knots[degree], hi = knots[control.size()];
    if (!(hi > lo)) return std::nullopt;
    // Eight samples per control point, clamped to 16..2000; 4 points give 32 samples and 33
    // points.
    const std::size_t samples = std::clamp<std::size_t>(control.size() * 8, 16, 2000);
    std::vector<Vec2> pts;
    pts.reserve(samples + 1);
    std::vector<double> wx, wy, ww;
    for (std::size_t s = 0; s <= samples; ++s) {
        const double t = lo + (hi - lo) * static_cast<double>(s) / static_cast<double>(samples);
        // de Boor on the span holding t, in homogeneous coordinates.
        std::size_t k = degree;
        while (k + 1 < control.size() && knots[k + 1] <= t) ++k;
        wx.assign(degree + 1, 0);
        wy.assign(degree + 1, 0);
        ww.assign(degree + 1, 0);
        for (std::size_t j = 0; j <= degree; ++j) {
            const std::size_t i = k - degree + j;
            ww[j] = weights[i];
            wx[j] = control[i].x * weights[i];
            wy[j] = control[i].y * weights[i];
        }
        for (std::size_t r = 1; r <= degree; ++r) {
            for (std::size_t j = degree; j >= r; --j) {
                const std::size_t i = k - degree + j;
                const double den = knots[i + degree - r + 1] - knots[i];
                // A zero-width span from repeated knots gives a weight of 0 instead of dividing by
                // zero.
                const double a = den == 0 ? 0 : (t - knots[i]) / den;
                wx[j] = (1 - a) * wx[j - 1] + a * wx[j];
                wy[j] = (1 - a) * wy[j - 1] + a * wy[j];
                ww[j] = (1 - a) * ww[j - 1] + a * ww[j];
            }
        }
        // Zero-weight points are dropped, so the result may hold fewer than samples+1 points.
        if (ww[degree] != 0) pts.push_back({wx[degree] / ww[degree], wy[degree] / ww[degree]});
    }
    return pts;
}

std::vector<Vec2> curve_through_points(const std::vector<Vec2>& pts) {
    if (pts.size() < 3) return pts;
    std::vector<Vec2> out{pts[0]};
    constexpr int kSteps = 16;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec2 p1 = pts[i], p2 = pts[i + 1];
        // An end segment gets a phantom neighbour mirrored through its endpoint, 2*p1 - p2.
        const Vec2 p0 = i > 0 ? pts[i - 1] : p1 * 2 - p2 * 1;
        const Vec2 p3 = i + 2 < pts.size() ? pts[i + 2] : p2 * 2 - p1 * 1;
        const auto knot = [](Vec2 a, Vec2 b) {
            // The square root of the chord length gives centripetal spacing, and the floor keeps
            // coincident points from dividing by zero.
            return std::max(std::sqrt(std::hypot(b.x - a.x, b.y - a.y)), 1e-12);
        };
        const double t0 = 0, t1 = knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        // s starts at 1 because the segment's start point is already in out, so n points yield 1 +
        // 16(n-1) points.
        for (int s = 1; s <= kSteps; ++s) {
            const double t = t1 + (t2 - t1) * s / kSteps;
            const Vec2 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
            const Vec2 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
            const Vec2 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
            const Vec2 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
            const Vec2 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
            out.push_back(b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1)));
        }
    }
    return out;
}

}  // namespace kestrova
