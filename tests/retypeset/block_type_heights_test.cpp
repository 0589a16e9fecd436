// The heights recognised lines are placed with: one size for the lines of a block of text,
// whose per-line estimates scatter, so that readers of the text layer keep its paragraphs whole.
#include "core/retypeset/block_type_heights.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

TEST(OcrBlockTypeHeights, LinesOfABlockShareOneSizeAndHeadingsKeepTheirOwn) {
    using Heights = std::optional<TypeHeights>;
    // The cases' expected heights are lower medians of a block's other lines: in the first case
    // the second values 27, 28, 26, 27 sort to 26, 27, 27, 28 giving 27, and the third values 7,
    // 6, 7, 5 sort to 5, 6, 7, 7 giving 6, the lower of the middle pair.
    const struct {
        const char* what;
        std::vector<LineType> lines;
        std::vector<Heights> expected;
    } cases[] = {
        {"a paragraph whose estimates scatter takes their medians",
         {{0, 27, 7}, {0, 28, 6}, {0, 26, 7}, {0, 27, 5}},
         {TypeHeights{27, 6}, TypeHeights{27, 6}, TypeHeights{27, 6}, TypeHeights{27, 6}}},
        {"a heading set larger keeps its own; the body lines agree without it",
         {{3, 33, 9}, {3, 27, 7}, {3, 28, 6}, {3, 27, 7}},
         {std::nullopt, TypeHeights{27, 7}, TypeHeights{27, 7}, TypeHeights{27, 7}}},
        {"blocks are sized each on its own, and a block of one line keeps its own",
         {{0, 26, 8}, {0, 27, 7}, {1, 40, 10}, {2, 30, 8}, {2, 31, 8}},
         {TypeHeights{26, 7}, TypeHeights{26, 7}, std::nullopt, TypeHeights{30, 8},
          TypeHeights{30, 8}}},
        {"a line without an estimate keeps its own box",
         {{0, 0, 0}, {0, 27, 7}, {0, 27, 6}},
         {std::nullopt, TypeHeights{27, 6}, TypeHeights{27, 6}}},
        {"lines of a block that all differ keep their own",
         {{0, 20, 5}, {0, 40, 10}},
         {std::nullopt, std::nullopt}},
    };
    // Lines are grouped by their first value; in the third case block 0 has 26, 27 and 8, 7, whose
    // lower middles are 26 and 7, while the one-line block 1 gets no shared size.
    for (const auto& [what, lines, expected] : cases) {
        SCOPED_TRACE(what);
        const std::vector<Heights> got = block_type_heights(lines);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            // Presence is checked first and fatally, so a missing value is never dereferenced in
            // the comparisons below.
            ASSERT_EQ(got[i].has_value(), expected[i].has_value());
            if (!got[i]) continue;
            EXPECT_EQ(got[i]->above, expected[i]->above);
            EXPECT_EQ(got[i]->below, expected[i]->below);
        }
    }
}

}  // namespace
}  // namespace kestrova
