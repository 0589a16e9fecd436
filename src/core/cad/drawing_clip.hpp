#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/cad/drawing_geometry.hpp"

namespace kestrova {

// An axis-aligned clipping box in drawing coordinates.
struct ClipBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1
};

// The page's clipping box (page points) in drawing coordinates.
ClipBox map_clip(const layout::Rect& clip, const PagePlacement& placement);

// The parts of the subpaths inside the box. Pieces wholly inside are kept as they are, pieces
// wholly outside dropped; a line crossing the edge is cut at it, a curve crossing it is
// flattened to within max_error first. A cut subpath comes back as its open runs.
std::vector<Subpath> clip_subpaths(const std::vector<Subpath>& subpaths, const ClipBox& box,
                                   double max_error);

// A closed outline cut to the box; fewer than three points when nothing of it is inside.
std::vector<layout::Point> clip_outline(const std::vector<layout::Point>& outline,
                                        const ClipBox& box);

// A clipping path in drawing coordinates: closed outlines and their fill rule.
struct ClipArea {
    std::vector<std::vector<layout::Point>> outlines;
    bool even_odd = false;
};

std::vector<ClipArea> map_clip_paths(const layout::ClipPaths& paths,
                                     const PagePlacement& placement);

// The parts of the subpaths inside every area, cut as with a box. Points within a hair of an
// area's edge count as inside, so a stroke along its own clipping path stays whole.
std::vector<Subpath> clip_subpaths(const std::vector<Subpath>& subpaths,
                                   const std::vector<ClipArea>& areas, double max_error);

}  // namespace kestrova
