#pragma once

#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Ruled tables often draw their inner rules in the header only, or none between body rows:
// a cell then holds the text of several columns or rows. The text's own columns (pieces side
// by side in several lines) and lines (several lines whose pieces fall in different columns)
// split such cells; the table's rules stay where they are. `spans` are the table's text.
void split_cells_by_text(Table& table, const std::vector<const TextSpan*>& spans);

}  // namespace kestrova::layout
