#pragma once

#include <vector>

#include "core/cad/drawing_clip.hpp"

namespace kestrova {

// The part of a filled area inside every clipping area, as the loops that bound it: outer
// loops counter-clockwise, holes clockwise, no two crossing, so the even-odd fill of the loops
// is the part itself. Any outlines work on either side: concave, crossing themselves, several
// at once (text-shaped clips), nonzero or even-odd. Empty when nothing is inside.
std::vector<std::vector<layout::Point>> clip_region(
    const std::vector<std::vector<layout::Point>>& outlines, bool even_odd,
    const std::vector<ClipArea>& areas);

// Loops as clip_region gives them, as polygons of one outline each: every outer loop with its
// holes joined to it along a slit of no width, for a boundary that takes a single outline.
std::vector<std::vector<layout::Point>> bridge_holes(
    const std::vector<std::vector<layout::Point>>& loops);

}  // namespace kestrova
