#pragma once

#include <string_view>
#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Groups horizontal spans into lines: spans on one baseline, split where the gap between two
// neighbours is wide enough to be a gutter or a table column rather than a word space. Lines
// come out top to bottom, left to right; runs merge neighbouring spans of one style.
std::vector<TextLine> build_lines(const std::vector<const TextSpan*>& spans);

// Box around a and b.
Rect united(const Rect& a, const Rect& b);
// Overlap of the x ranges (negative when apart).
double x_overlap(const Rect& a, const Rect& b);
double y_overlap(const Rect& a, const Rect& b);
bool contains_point(const Rect& box, double x, double y, double tolerance = 0);
// Digits with only the signs and separators figures carry ("3,375", "(0.2)", "12.6%", "$5").
bool is_figure(std::string_view text);

}  // namespace kestrova::layout
