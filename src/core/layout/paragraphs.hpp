#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// A list marker at the start of a line: "•", "1.", "(a)", "iv)", "一、", "（二）".
struct ListMarker {
    std::string marker;  // as printed
    bool ordered = false;
    std::size_t length = 0;  // bytes of the line text the marker and its space take
};
std::optional<ListMarker> list_marker(std::string_view line_text);

// Splits the lines of one text block (top to bottom) into paragraphs: at wider gaps, at a
// change of size or weight, at list markers, after a short last line and before an indented
// first line. Fills alignment, indents and line pitch against the column box; headings are
// paragraphs of one to three lines set larger than body_size, or bold on their own.
std::vector<Paragraph> split_paragraphs(std::vector<TextLine> lines, const Rect& column,
                                        double body_size);

}  // namespace kestrova::layout
