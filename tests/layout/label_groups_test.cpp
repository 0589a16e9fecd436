/*
 * Checks that group_labels gathers floating labels into groups of rows and measures those rows.
 * floating builds FloatingText records from a text, a left edge, a baseline and a rotation. shapes
 * turns the returned groups into strings, so a whole case is compared in one expectation. The
 * groups hold indices into the vector that was passed in, so shapes must be given that same
 * vector.
 */
#include "core/layout/label_groups.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::layout {
namespace {

// The test gives only the left edge and the baseline; floating works out the rest of the box from
// the length of the text.
struct Label {
    std::string text;
    double x0 = 0;
    double baseline = 0;
    int rotation = 0;
};

std::vector<FloatingText> floating(const std::vector<Label>& labels) {
    std::vector<FloatingText> out;
    for (const Label& l : labels) {
        FloatingText f;
        f.rotation = l.rotation;
        // Each character is 5 points wide, and the box runs from 7 above the baseline to 2 below
        // it. "long label" at 100 on baseline 100 gets {100, 93, 150, 102}, so "x" at 110 overlaps
        // it across.
        f.box = {l.x0, l.baseline - 7, l.x0 + 5.0 * static_cast<double>(l.text.size()),
                 l.baseline + 2};
        f.line.box = f.box;
        f.line.baseline = l.baseline;
        // One 8-point run holds the text, and line.text() in shapes reads it back.
        f.line.runs.push_back({});
        f.line.runs.back().text = l.text;
        f.line.runs.back().font_size = 8;
        out.push_back(f);
    }
    return out;
}

// Each group as its rows' texts, a row's labels joined by '|', rows by '/'; a label standing
// alone in brackets.
std::vector<std::string> shapes(const std::vector<FloatingText>& labels,
                                const std::vector<LabelGroup>& groups) {
    std::vector<std::string> out;
    for (const LabelGroup& g : groups) {
        if (g.alone()) {
            // g.first is an index into the labels given to group_labels, not into groups.
            out.push_back("[" + labels[g.first].line.text() + "]");
            continue;
        }
        std::string text;
        for (const LabelRow& row : g.rows) {
            if (!text.empty()) text += "/";
            for (std::size_t k = 0; k < row.labels.size(); ++k) {
                text += (k ? "|" : "") + labels[row.labels[k]].line.text();
            }
        }
        out.push_back(text);
    }
    return out;
}

// Labels are listed out of reading order on purpose: the first case gives "b" before "a", yet the
// expected group reads left to right and then top to bottom.
TEST(LabelGroups, RowsBelowEachOtherShareAGroupInThePagesOrder) {
    const struct {
        const char* name;
        std::vector<Label> labels;
        std::vector<std::string> groups;
    } cases[] = {
        {"a grid drawn right to left, baselines a little uneven",
         {{"b", 140, 100.3}, {"a", 100, 100}, {"d", 140, 110}, {"c", 100, 110.2}},
         {"a|b/c|d"}},
        {"a turned label stands alone, first as the page drew it",
         {{"up", 60, 120, 90}, {"a", 100, 100}, {"b", 100, 110}},
         {"[up]", "a/b"}},
        {"rows far apart are boxes of their own", {{"a", 100, 100}, {"b", 100, 300}}, {"a", "b"}},
        {"rows side by side without overlap across stay apart",
         {{"a", 100, 100}, {"b", 300, 110}},
         {"a", "b"}},
        {"labels overlapping across on one line go to rows of their own",
         {{"long label", 100, 100}, {"x", 110, 100}},
         {"long label", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FloatingText> labels = floating(c.labels);
        EXPECT_EQ(shapes(labels, group_labels(labels)), c.groups);
    }
}

TEST(LabelGroups, RowsKeepTheirBaselinesAndSpacing) {
    const std::vector<FloatingText> labels =
        floating({{"a", 100, 100}, {"b", 130, 100}, {"c", 98, 115}});
    const std::vector<LabelGroup> groups = group_labels(labels);
    ASSERT_EQ(groups.size(), 1u);
    const LabelGroup& g = groups[0];
    ASSERT_EQ(g.rows.size(), 2u);
    // x0 comes from "c" at 98. x1 is "b" at 130 plus one 5-point character.
    EXPECT_DOUBLE_EQ(g.x0, 98);
    EXPECT_DOUBLE_EQ(g.x1, 135);
    // 8-point labels: lines 9.6 points, baselines 15 apart.
    EXPECT_NEAR(g.rows[0].pitch, 9.6, 1e-9);
    EXPECT_NEAR(g.rows[1].top() - g.rows[0].top(), 15, 1e-9);
    EXPECT_DOUBLE_EQ(g.space_above(0), 0);
    // The first row has nothing above it. The second row keeps the step between baselines minus
    // the row pitch: 15 - 9.6 = 5.4.
    EXPECT_NEAR(g.space_above(1), 15 - 9.6, 1e-9);
}

}  // namespace
}  // namespace kestrova::layout
