#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/cad/faithful/cad_scene.hpp"

namespace kestrova {

// Points along a (rational) B-spline from its degree, knots, control points and weights
// (weights may be empty: all 1). Nothing when the data do not make a curve (too few control
// points, a knot vector of the wrong length, an empty parameter range).
std::optional<std::vector<Vec2>> sample_spline(std::size_t degree, const std::vector<double>& knots,
                                               const std::vector<Vec2>& control,
                                               std::vector<double> weights);

// A smooth curve through the points (centripetal Catmull-Rom), for splines given by their fit
// points alone.
std::vector<Vec2> curve_through_points(const std::vector<Vec2>& pts);

}  // namespace kestrova
