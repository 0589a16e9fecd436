/*
 * Recognises runs of cubic Béziers that trace a circle or arc, and flattens a single cubic into
 * points. fit_circle first guesses a centre from three on-curve points, or for one segment from
 * where its end normals meet, and takes the radius from the first point. It then samples every
 * segment to check the distance from the centre, the joins between segments, a single turning
 * direction and a total sweep of at most one turn. A run that closes on itself is a full circle;
 * an open run becomes an arc whose angles read counter-clockwise.
 */
#include "core/cad/bezier_circle_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {
namespace {

using layout::Point;

Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}
double length(Point a) {
    return std::hypot(a.x, a.y);
}

// Centre of the circle through three points; nullopt when they are (nearly) on one line.
std::optional<Point> circumcentre(Point a, Point b, Point c) {
    const Point ab = b - a;
    const Point ac = c - a;
    const double d = 2 * cross(ab, ac);
    const double scale = std::max(length(ab), length(ac));
    // The threshold scales with the squared side length, so the collinearity test does not depend
    // on the drawing's units.
    if (scale == 0 || std::fabs(d) < 1e-9 * scale * scale) return std::nullopt;
    const double ab2 = ab.x * ab.x + ab.y * ab.y;
    const double ac2 = ac.x * ac.x + ac.y * ac.y;
    return Point{a.x + (ac.y * ab2 - ab.y * ac2) / d, a.y + (ab.x * ac2 - ac.x * ab2) / d};
}

// Where the normals at both ends meet: exact for an arc drawn with tangent handles, whereas the
// curve's midpoint is itself slightly off the circle.
std::optional<Point> normals_meet(const CubicBezier& c) {
    const Point t0 = c.c1 - c.p0;
    const Point t1 = c.p1 - c.c2;
    const double d = cross(t0, t1);
    if (length(t0) == 0 || length(t1) == 0 || std::fabs(d) < 1e-9 * length(t0) * length(t1)) {
        return std::nullopt;
    }
    // Solve p0 + s*n0 = p1 + u*n1 with n = (-t.y, t.x).
    const Point n0{-t0.y, t0.x};
    const Point n1{-t1.y, t1.x};
    const Point w = c.p1 - c.p0;
    // Crossing both sides with n1 removes the u term. The divisor equals d, which was checked to
    // be nonzero above.
    const double s = cross(w, n1) / cross(n0, n1);
    return Point{c.p0.x + s * n0.x, c.p0.y + s * n0.y};
}

double degrees_in_turn(double radians) {
    double deg = radians * 180.0 / std::numbers::pi;
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    // Adding 360 to a tiny negative remainder can round to exactly 360; this maps that back to 0
    // so the result stays in [0, 360).
    if (deg >= 360.0) deg -= 360.0;
    return deg;
}

}  // namespace

Point CubicBezier::at(double t) const {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

std::optional<CircularFit> fit_circle(std::span<const CubicBezier> run, double tolerance) {
    if (run.empty()) return std::nullopt;
    std::optional<Point> centre;
    if (run.size() >= 2) {
        // With two or more segments, the three points are the first two segment starts and the
        // second segment's end, all of them on the curve.
        centre = circumcentre(run[0].p0, run[1].p0, run[1].p1);
    } else {
        centre = normals_meet(run[0]);
        // Parallel end tangents, as on a half circle drawn as one segment, have no meeting
        // normals, so the point at t 0.5 is used instead.
        if (!centre) centre = circumcentre(run[0].p0, run[0].at(0.5), run[0].p1);
    }
    if (!centre) return std::nullopt;
    const double radius = length(run[0].p0 - *centre);
    // Written as !(radius > 0) so that NaN is rejected too.
    if (!(radius > 0) || !std::isfinite(radius)) return std::nullopt;
    const double allowed = tolerance * radius;

    constexpr int kSamples = 16;
    double sweep = 0;
    int direction = 0;
    double previous = std::atan2(run[0].p0.y - centre->y, run[0].p0.x - centre->x);
    for (std::size_t i = 0; i < run.size(); ++i) {
        // Each segment must start within the allowed gap of where the previous one ended.
        if (i > 0 && length(run[i].p0 - run[i - 1].p1) > allowed) return std::nullopt;
        for (int k = 1; k <= kSamples; ++k) {
            const Point p = run[i].at(static_cast<double>(k) / kSamples);
            const Point v = p - *centre;
            if (std::fabs(length(v) - radius) > allowed) return std::nullopt;
            const double angle = std::atan2(v.y, v.x);
            double delta = angle - previous;
            if (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
            // Wrapping the step into (-pi, pi] makes crossing the atan2 seam at 180 degrees count
            // as a small step.
            if (delta <= -std::numbers::pi) delta += 2 * std::numbers::pi;
            previous = angle;
            // Each sample step covers far less than a quarter turn on a real arc.
            if (std::fabs(delta) > std::numbers::pi / 4) return std::nullopt;
            const int sign = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
            if (sign != 0) {
                // A zero step leaves the direction unchanged; a step the other way ends the fit.
                if (direction != 0 && sign != direction) return std::nullopt;
                direction = sign;
            }
            sweep += delta;
        }
    }
    if (direction == 0) return std::nullopt;
    const double turn = 2 * std::numbers::pi;
    const double total = std::fabs(sweep);
    const bool closes = length(run.back().p1 - run.front().p0) <= allowed;
    // Sampling lets a whole turn read slightly over 2*pi, and the slack of 4*tolerance allows for
    // that while a second lap is rejected.
    if (total > turn + 4 * tolerance) return std::nullopt;

    CircularFit fit;
    fit.centre = *centre;
    fit.radius = radius;
    // For example, four quarter segments sum to about 2*pi and close, giving full_circle with both
    // angles left at 0.
    if (closes && total > std::numbers::pi) {
        fit.full_circle = true;
        return fit;
    }
    if (closes) return std::nullopt;  // a closed run that is not a whole turn is no arc
    const double a0 = std::atan2(run.front().p0.y - centre->y, run.front().p0.x - centre->x);
    const double a1 = std::atan2(run.back().p1.y - centre->y, run.back().p1.x - centre->x);
    // For a clockwise run the two ends swap, so going from start_angle to end_angle is
    // counter-clockwise either way.
    fit.start_angle = degrees_in_turn(direction > 0 ? a0 : a1);
    fit.end_angle = degrees_in_turn(direction > 0 ? a1 : a0);
    return fit;
}

void flatten_bezier(const CubicBezier& curve, double max_error, std::vector<Point>& out) {
    // Wang's bound on the subdivisions a cubic needs for a given flatness.
    const Point d1{curve.p0.x - 2 * curve.c1.x + curve.c2.x,
                   curve.p0.y - 2 * curve.c1.y + curve.c2.y};
    const Point d2{curve.c1.x - 2 * curve.c2.x + curve.p1.x,
                   curve.c1.y - 2 * curve.c2.y + curve.p1.y};
    // For example, m = 12 with max_error 0.25 gives ceil(sqrt(36)) = 6 steps.
    const double m = std::max(length(d1), length(d2));
    int steps = 1;
    if (max_error > 0 && m > 0) {
        steps = static_cast<int>(std::ceil(std::sqrt(0.75 * m / max_error)));
    }
    // A max_error of zero or below, or a segment whose second differences are zero, gives one step
    // (the end point only). 256 caps the step count for very tight tolerances.
    steps = std::clamp(steps, 1, 256);
    for (int k = 1; k <= steps; ++k) out.push_back(curve.at(static_cast<double>(k) / steps));
}

}  // namespace kestrova
