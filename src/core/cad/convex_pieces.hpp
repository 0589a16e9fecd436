#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova {

// Outlines with more points than this are not split: the work grows with the cube of it.
inline constexpr std::size_t kMaxSplitOutline = 64;

// A simple closed outline split into convex pieces that cover it without overlapping, each
// counter-clockwise. Nullopt when the outline crosses itself or has more than kMaxSplitOutline
// points; no pieces when it encloses no area.
std::optional<std::vector<std::vector<layout::Point>>> convex_pieces(
    const std::vector<layout::Point>& outline);

}  // namespace kestrova
