#pragma once

#include <cstddef>
#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

// Labels standing on one baseline (a drawn table's cells, a chart's tick labels), left to right.
struct LabelRow {
    std::vector<std::size_t> labels;  // indexes into the page's floating texts
    double baseline = 0;
    double x0 = 0;
    double x1 = 0;
    double pitch = 0;  // an exact line for the largest size, points

    // Where the row's exact line starts and ends, baseline about four fifths down it.
    double top() const { return baseline - 0.8 * pitch; }
    double bottom() const { return baseline + 0.2 * pitch; }
};

// Labels written as one text box: rows directly below each other, top to bottom. A turned
// label, or one without text, stands alone and has no rows.
struct LabelGroup {
    std::vector<LabelRow> rows;
    std::size_t first = 0;  // the earliest of its labels in the page's order
    double x0 = 0;
    double x1 = 0;

    bool alone() const { return rows.empty(); }
    // The space between a row's line and the line of the row above it, points.
    double space_above(std::size_t row) const;
};

// The page's floating labels grouped so that hundreds of labels become a few dozen boxes, in
// the order the page drew their first text (the order a reader's text follows).
std::vector<LabelGroup> group_labels(const std::vector<FloatingText>& labels);

}  // namespace kestrova::layout
