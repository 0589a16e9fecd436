#pragma once

#include <variant>
#include <vector>

#include "core/cad/bezier_circle_fit.hpp"
#include "core/layout/page_model.hpp"

namespace kestrova {

inline constexpr double kMillimetresPerPoint = 25.4 / 72.0;

// Where one page sits in model space: millimetres, y up, the page's lower-left corner at
// (offset_x, 0).
struct PagePlacement {
    double offset_x = 0;
    double page_height_pt = 0;

    layout::Point map(layout::Point page_point) const {
        return {offset_x + page_point.x * kMillimetresPerPoint,
                (page_height_pt - page_point.y) * kMillimetresPerPoint};
    }
};

// One subpath in drawing coordinates; straight pieces are stored as Béziers with their
// controls on the end points.
struct DrawingPiece {
    bool curve = false;
    CubicBezier bezier;
};

struct Subpath {
    std::vector<DrawingPiece> pieces;
    bool closed = false;
};

std::vector<Subpath> to_subpaths(const layout::PathShape& path, const PagePlacement& placement);

struct DrawingLine {
    layout::Point start, end;
};
struct DrawingPolyline {
    std::vector<layout::Point> vertices;
    bool closed = false;
};
struct DrawingCircle {
    layout::Point centre;
    double radius = 0;
};
struct DrawingArc {
    layout::Point centre;
    double radius = 0;
    double start_angle = 0;  // degrees, counter-clockwise to end_angle
    double end_angle = 0;
};
// A chain of cubic Béziers: 3n + 1 control points, each segment's end starting the next.
struct DrawingSpline {
    std::vector<layout::Point> control_points;
};
using DrawingShape =
    std::variant<DrawingLine, DrawingPolyline, DrawingCircle, DrawingArc, DrawingSpline>;

// The entities that draw a stroked subpath: straight runs as one line or a polyline (closed
// when the whole subpath is straight and closes), circular curve runs as circles or arcs, other
// curve runs as splines.
std::vector<DrawingShape> stroke_shapes(const Subpath& subpath);

// The subpath's points in order, its curves flattened to within max_error; the subpath must
// have a piece.
std::vector<layout::Point> flatten_subpath(const Subpath& subpath, double max_error);

// Closed outlines of the subpaths, curves flattened to within max_error; outlines with fewer
// than three distinct points are left out.
std::vector<std::vector<layout::Point>> fill_outlines(const std::vector<Subpath>& subpaths,
                                                      double max_error);

}  // namespace kestrova
