#pragma once

#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Tables drawn with ruling lines: strokes and thin filled bars that meet in a grid of at least
// two cells. Cells that no rule separates are merged; each cell knows which of its sides are
// ruled, and a filled box behind a cell becomes its shading. Cells come without text; the
// page's text only tells underlines from rules.
std::vector<Table> find_ruled_tables(const std::vector<PathShape>& paths,
                                     const std::vector<TextSpan>& spans = {});

// The bounding box of each subpath: one fill path often draws all the rules of a table, or a
// frame and the row bands inside it.
std::vector<Rect> subpath_boxes(const PathShape& path);

}  // namespace kestrova::layout
