#pragma once

#include <string>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova {

// A run of spans on one baseline in one font, size and colour.
struct DrawingTextLine {
    std::string text;  // UTF-8, spans joined with single spaces where the page has a gap
    const layout::TextSpan* first = nullptr;  // font, size, colour and direction of the line
    layout::Point origin;                     // start of the baseline, page points
    double advance = 0;                       // length along the baseline, page points
    double angle = 0;                         // degrees counter-clockwise
};

// Lines that read as one block: same font, left edge and even line spacing. A block of one
// line is plain text.
struct DrawingTextBlock {
    std::vector<DrawingTextLine> lines;
};

std::vector<DrawingTextBlock> group_text(const std::vector<layout::TextSpan>& spans);

}  // namespace kestrova
