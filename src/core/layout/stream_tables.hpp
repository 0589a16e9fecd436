#pragma once

#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Tables without rulings: three or more consecutive rows whose pieces of text (separated by
// gaps wider than a word space) line up in the same columns. Prose in columns does not count:
// its pieces are long and its columns wide. The lines taken into a table leave `lines`.
std::vector<Table> find_stream_tables(std::vector<TextLine>& lines);

}  // namespace kestrova::layout
