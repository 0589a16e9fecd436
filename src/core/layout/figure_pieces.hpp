#pragma once

// Table rows whose figures stand closer than the gap that ends a line: the words of a line
// and the line cut into pieces at them.

#include <string>
#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// The line's words as its text writes them, split at spaces.
std::vector<std::string> words_of(const std::string& text);

// The line cut before each of `starts` (indexes into `words`, the first 0), each part
// keeping the style of the run it starts in. The line's word boxes must match `words`.
std::vector<TextLine> cut_line(const TextLine& line, const std::vector<std::string>& words,
                               const std::vector<std::size_t>& starts);

// A line of figures only ("1,144 193.5 (182.2–204.8)") cut into one piece per figure, a
// space between thousands ("100 000") kept within its number; empty when the line holds
// anything else or a single figure.
std::vector<TextLine> figure_pieces(const TextLine& line);

}  // namespace kestrova::layout
