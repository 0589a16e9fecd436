#pragma once

#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Vector drawings on a page: paths other than the rules and shading of the given tables,
// gathered into groups that touch one another. A group counts as a drawing when it is at least
// two lines of body text tall and wide and is more than one plain rectangle (a shaded box
// behind a paragraph is not a drawing); boxes of the drawings, top to bottom.
std::vector<Rect> find_drawings(const std::vector<PathShape>& paths,
                                const std::vector<Table>& tables, double body_size);

// True when the path belongs to one of the tables: it lies inside a table's box.
bool part_of_table(const PathShape& path, const std::vector<Table>& tables);

}  // namespace kestrova::layout
