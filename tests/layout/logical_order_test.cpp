#include "core/layout/logical_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

// Visual text as a page draws it, left to right, and the text as it is read.
TEST(LayoutLogicalOrder, VisualTextReadsInLogicalOrder) {
    struct Case {
        const char* visual;
        const char* logical;
    };
    const Case cases[] = {
        // Nothing right to left: untouched, brackets included.
        {"Total (2024): 3,375", "Total (2024): 3,375"},
        {"\u05DD\u05D5\u05DC\u05E9", "\u05E9\u05DC\u05D5\u05DD"},
        // Two words: the right one is read first.
        {"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9",
         "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        // Brackets of an aside are drawn mirrored.
        {"(\u05D0\u05DC\u05DC) \u05D4\u05D9\u05D9\u05E9\u05E2\u05EA",
         "\u05EA\u05E2\u05E9\u05D9\u05D9\u05D4 (\u05DC\u05DC\u05D0)"},
        {"(2)\u05E9\u05E4\u05E0\u05DC", "\u05DC\u05E0\u05E4\u05E9(2)"},
        // Figures keep their own order, separators and signs with them.
        {"\u05DF\u05D5\u05D9\u05DC\u05D9\u05DE 3,375.5 \u05DA\u05E1",
         "\u05E1\u05DA 3,375.5 \u05DE\u05D9\u05DC\u05D9\u05D5\u05DF"},
        {"12.5% \u05DC\u05D3\u05D2", "\u05D2\u05D3\u05DC 12.5%"},
        // A left-to-right line with a right-to-left word inside.
        {"Total: \u05DD\u05D5\u05DC\u05E9, done", "Total: \u05E9\u05DC\u05D5\u05DD, done"},
        // A right-to-left line with a left-to-right name and its number inside.
        {"PDF 2 \u05E5\u05D1\u05D5\u05E7 \u05DA\u05D5\u05EA\u05D1",
         "\u05D1\u05EA\u05D5\u05DA \u05E7\u05D5\u05D1\u05E5 PDF 2"},
        // Arabic, with Arabic-Indic digits.
        {"\u0661\u0662 \u0645\u0627\u0644\u0633", "\u0633\u0644\u0627\u0645 \u0661\u0662"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visual);
        EXPECT_EQ(logical_text(c.visual), c.logical);
    }
}

TEST(LayoutLogicalOrder, RunsAndWordBoxesFollowTheirCharacters) {
    TextLine line;
    TextRun bold;
    bold.text = "\u05DD\u05D5\u05DC\u05E9 ";  // drawn on the left
    bold.bold = true;
    TextRun plain;
    plain.text = "\u05DD\u05DC\u05D5\u05E2";  // drawn on the right
    line.runs = {bold, plain};
    line.words = {{0, 0, 20, 10}, {25, 0, 45, 10}};

    put_in_logical_order(line);

    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].text, "\u05E2\u05D5\u05DC\u05DD");
    EXPECT_FALSE(line.runs[0].bold);
    EXPECT_EQ(line.runs[1].text, " \u05E9\u05DC\u05D5\u05DD");
    EXPECT_TRUE(line.runs[1].bold);
    ASSERT_EQ(line.words.size(), 2u);
    EXPECT_EQ(line.words[0].x0, 25);
    EXPECT_EQ(line.words[1].x0, 0);
}

// Lines are built from positioned spans; a right-to-left label comes out readable and a Latin
// one as it was.
TEST(LayoutLogicalOrder, BuiltLinesAreInLogicalOrder) {
    auto span = [](const std::string& text, double x0, double x1) {
        TextSpan s;
        s.text = text;
        s.box = {x0, 90, x1, 100};
        s.baseline = 98;
        s.font_size = 10;
        s.space_after = true;
        return s;
    };
    const TextSpan left = span("\u05DC\u05DB\u05D4", 100, 115);
    const TextSpan right = span("\u05DA\u05E1", 118, 128);
    const TextSpan latin = span("Total", 300, 325);
    const std::vector<TextLine> lines = build_lines({&left, &right, &latin});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text(), "\u05E1\u05DA \u05D4\u05DB\u05DC");
    ASSERT_EQ(lines[0].words.size(), 2u);
    EXPECT_EQ(lines[0].words[0].x0, 118);
    EXPECT_EQ(lines[1].text(), "Total");
}

}  // namespace
}  // namespace kestrova::layout
