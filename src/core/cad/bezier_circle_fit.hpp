#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova {

// One cubic Bézier segment in drawing coordinates (y up).
struct CubicBezier {
    layout::Point p0, c1, c2, p1;
    layout::Point at(double t) const;
};

// A circle, or the arc of one, that a run of Bézier segments traces.
struct CircularFit {
    layout::Point centre;
    double radius = 0;
    // Counter-clockwise from start to end in degrees, both in [0, 360).
    double start_angle = 0;
    double end_angle = 0;
    bool full_circle = false;
};

// How far, relative to the radius, a curve may stray from the circle and still count as it.
// The usual four-segment circle strays about 0.03 %.
inline constexpr double kCircleTolerance = 1e-3;

// The circle all segments lie on within the tolerance, when they run continuously one way
// around it; nullopt for anything else (straight or wavy curves, reversals, more than one turn).
std::optional<CircularFit> fit_circle(std::span<const CubicBezier> run,
                                      double tolerance = kCircleTolerance);

// Points along the segment (p0 excluded), spaced so that the chord strays at most max_error.
void flatten_bezier(const CubicBezier& curve, double max_error, std::vector<layout::Point>& out);

}  // namespace kestrova
