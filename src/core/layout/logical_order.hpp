#pragma once

// Most producers draw right-to-left script (Hebrew, Arabic) glyph by glyph from left to right,
// so the text read off the page comes in visual order, each word reversed. These turn a line of
// it back into the order it is read in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// A strong right-to-left character (Hebrew, Arabic, Syriac, Thaana and their kin).
bool is_right_to_left(char32_t c);

// Where the k-th character of the logical text stands in the visual text, and whether it is a
// bracket drawn mirrored (a visual "(" that opens a right-to-left aside reads as ")").
struct LogicalPosition {
    std::size_t visual = 0;
    bool mirrored = false;
};
// Empty when the text holds no right-to-left character (it is in logical order as it is).
// Figures inside right-to-left text keep their left-to-right order; a line mostly in a
// right-to-left script reads from its right end, one mostly in a left-to-right script from its
// left end.
std::vector<LogicalPosition> logical_positions(std::u32string_view visual);

// UTF-8 text in visual order into logical order.
std::string logical_text(std::string_view visual);

// The line's runs, and its word boxes with them, in logical order; lines without
// right-to-left text are left as they are.
void put_in_logical_order(TextLine& line);

}  // namespace kestrova::layout
