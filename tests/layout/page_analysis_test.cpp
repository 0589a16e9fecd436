/*
 * Runs analyse_page end to end on pages built directly as data. PageSketch fills a PageModel with
 * word spans, stroked and filled paths and images at chosen coordinates, and analyse hands that
 * model to analyse_page. block_texts reduces the resulting blocks to strings, with tables and
 * figures as placeholders, so most tests compare one vector and then look into a single table,
 * figure or paragraph. The cases cover reading order across columns, paragraph breaks and
 * alignment, headings, list items, ruled and borderless tables, figures and charts, and running
 * headers and footers. list_marker and font_style are also checked on their own, and
 * RunningTextTracker is checked across three pages.
 */
#include "core/layout/page_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/layout/font_style.hpp"
#include "core/layout/paragraphs.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

// Pages made directly as data: glyphs half an em wide, word spaces a quarter em.
class PageSketch {
  public:
    // The defaults are 595 by 842 points, with page number 1 unless a test changes it through
    // model().
    PageSketch(double width = 595, double height = 842) {
        page_.number = 1;
        page_.width = width;
        page_.height = height;
    }

    // One line of words starting at x on the baseline; returns the x where it ends.
    double text(const std::string& line, double x, double baseline, double size = 10,
                bool bold = false) {
        // Each stretch between single spaces becomes its own span, so the analysis sees words as
        // separate spans with gaps between them.
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            TextSpan span;
            span.text = line.substr(start, end - start);
            span.font_name = bold ? "Helvetica-Bold" : "Helvetica";
            span.bold = bold;
            span.font_size = size;
            span.baseline = baseline;
            // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a multibyte
            // character counts as one glyph. "咨询服务" at size 11 is four glyphs and 22 points wide.
            const auto glyphs = std::count_if(span.text.begin(), span.text.end(),
                                              [](char c) { return (c & 0xC0) != 0x80; });
            const double width = 0.5 * size * static_cast<double>(glyphs);
            // The box runs from 0.75 em above the baseline to 0.25 em below it: size 10 on
            // baseline 100 gives y from 92.5 to 102.5.
            span.box = {x, baseline - 0.75 * size, x + width, baseline + 0.25 * size};
            // Only the last word of the line has no space after it.
            span.space_after = end < line.size();
            page_.spans.push_back(span);
            // Moves past the word and a quarter-em space; the return value takes back the final
            // space. For "2.3" at 72 in size 14, the width is 21, x ends at 96.5 and 93 is
            // returned.
            x += width + 0.25 * size;
            start = end + 1;
        }
        return x - 0.25 * size;
    }

    // A paragraph of lines of the given character counts, 12 points apart.
    double paragraph(const std::string& word, const std::vector<int>& lengths, double x,
                     double baseline, double size = 10) {
        for (int length : lengths) {
            std::string line;
            // Repeats the word, with spaces between, until the line holds at least length
            // characters, so a line can run over. "body" with 60 reaches 64 characters after 13
            // words.
            while (static_cast<int>(line.size()) < length) {
                if (!line.empty()) line += ' ';
                line += word;
            }
            text(line, x, baseline, size);
            // Lines step down by 1.2 em, which is 12 points at size 10. The baseline after the
            // last line is returned, so calls can be chained with a gap added in between.
            baseline += 1.2 * size;
        }
        return baseline;
    }

    // One stroked segment with the given width. A width of 0 is passed through as it is, for
    // hairlines.
    void line(double x0, double y0, double x1, double y1, double width = 1) {
        PathShape path;
        path.segments = {{PathSegment::Kind::Move, {x0, y0}, {}, {}},
                         {PathSegment::Kind::Line, {x1, y1}, {}, {}}};
        path.stroke = Rgb{0, 0, 0};
        path.line_width = width;
        path.bounds = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        page_.paths.push_back(path);
    }

    // A closed rectangle that is filled and not stroked; its bounds are the box itself.
    void fill(Rect box, Rgb colour) {
        PathShape path;
        path.segments = {{PathSegment::Kind::Move, {box.x0, box.y0}, {}, {}},
                         {PathSegment::Kind::Line, {box.x1, box.y0}, {}, {}},
                         {PathSegment::Kind::Line, {box.x1, box.y1}, {}, {}},
                         {PathSegment::Kind::Line, {box.x0, box.y1}, {}, {}},
                         {PathSegment::Kind::Close, {}, {}, {}}};
        path.fill = colour;
        path.bounds = box;
        page_.paths.push_back(path);
    }

    // One fill path of several rectangles: rules drawn as bars, a frame with bands.
    void fills(const std::vector<Rect>& boxes, Rgb colour, bool even_odd = false) {
        PathShape path;
        path.fill = colour;
        path.even_odd = even_odd;
        // Bounds start from the first box and grow by each box, so boxes must not be empty.
        path.bounds = boxes.front();
        for (const Rect& box : boxes) {
            path.segments.push_back({PathSegment::Kind::Move, {box.x0, box.y0}, {}, {}});
            path.segments.push_back({PathSegment::Kind::Line, {box.x1, box.y0}, {}, {}});
            path.segments.push_back({PathSegment::Kind::Line, {box.x1, box.y1}, {}, {}});
            path.segments.push_back({PathSegment::Kind::Line, {box.x0, box.y1}, {}, {}});
            path.segments.push_back({PathSegment::Kind::Close, {}, {}, {}});
            path.bounds = united(path.bounds, box);
        }
        page_.paths.push_back(path);
    }

    // A stroked line through the points: a plotted series, a diagonal.
    void polyline(const std::vector<Point>& points, Rgb colour = {200, 0, 0}) {
        PathShape path;
        path.stroke = colour;
        path.line_width = 1;
        // Needs at least one point. The first point moves the pen and every later point draws a
        // line to it.
        path.bounds = {points.front().x, points.front().y, points.front().x, points.front().y};
        for (const Point& p : points) {
            const auto kind =
                path.segments.empty() ? PathSegment::Kind::Move : PathSegment::Kind::Line;
            path.segments.push_back({kind, p, {}, {}});
            path.bounds = united(path.bounds, {p.x, p.y, p.x, p.y});
        }
        page_.paths.push_back(path);
    }

    // A filled box with an outline, as charts draw their bars.
    void bar(Rect box, Rgb colour) {
        // Depends on fill pushing its path last, so that the stroke goes onto that same path.
        fill(box, colour);
        page_.paths.back().stroke = Rgb{0, 0, 0};
        page_.paths.back().line_width = 0.5;
    }

    void image(Rect box) {
        ImageItem image;
        image.box = box;
        // A single black pixel stretched over the box.
        image.pixel_width = 1;
        image.pixel_height = 1;
        image.rgb = {0, 0, 0};
        page_.images.push_back(image);
    }

    // Lets a test change the page number or edit spans after drawing them.
    PageModel& model() { return page_; }
    PageLayout analyse() const { return analyse_page(page_); }

  private:
    PageModel page_;
};

// One string per block in reading order. Tables and figures become placeholders, and every other
// kind shows its paragraph text.
std::vector<std::string> block_texts(const PageLayout& layout) {
    std::vector<std::string> texts;
    for (const Block& block : layout.blocks) {
        if (block.kind == BlockKind::Table) {
            texts.push_back("[table]");
        } else if (block.kind == BlockKind::Figure) {
            texts.push_back("[figure]");
        } else {
            texts.push_back(block.paragraph.text());
        }
    }
    return texts;
}

TEST(PageAnalysis, TwoColumnsAreReadColumnByColumn) {
    PageSketch page;
    // A 20-point title placed across both columns, above the columns' first baseline at 130.
    page.text("A Title Across", 200, 80, 20);
    // Two columns whose paragraph breaks fall level with each other.
    for (const auto& [x, word] : {std::pair{72.0, "left"}, {310.0, "right"}}) {
        // The four lines run from 130 to 166, and the returned 178 plus 10 starts the next
        // paragraph, with the same steps on both sides.
        double y = page.paragraph(std::string(word) + "1", {40, 40, 40, 20}, x, 130);
        y = page.paragraph(std::string(word) + "2", {40, 40, 30}, x, y + 10);
        page.paragraph(std::string(word) + "3", {40, 15}, x, y + 10);
    }
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    // One heading block plus three paragraphs per column.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "A Title Across");
    EXPECT_EQ(layout.blocks[0].kind, BlockKind::Heading);
    EXPECT_EQ(layout.blocks[0].paragraph.heading_level, 1);
    for (int i = 0; i < 3; ++i) {
        // All left-column paragraphs must come before any right-column paragraph, each in its own
        // order.
        EXPECT_TRUE(texts[1 + i].starts_with("left" + std::to_string(i + 1))) << texts[1 + i];
        EXPECT_TRUE(texts[4 + i].starts_with("right" + std::to_string(i + 1))) << texts[4 + i];
    }
    // Two bands are expected, and the second one holds two columns.
    ASSERT_EQ(layout.bands.size(), 2u);
    EXPECT_EQ(layout.bands[1].size(), 2u);
    EXPECT_NE(layout.blocks[1].column, layout.blocks[4].column);
    // The first paragraphs of the two columns sit in one band but in different columns.
    EXPECT_EQ(layout.blocks[1].band, layout.blocks[4].band);
}

TEST(PageAnalysis, ParagraphBreaksAlignmentAndIndents) {
    PageSketch page;
    // Justified: every line but the last reaches the right edge of the column.
    page.text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii", 72, 100);
    page.text("jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr", 72, 112);
    page.text("ssss tttt", 72, 124);
    // A first-line indent starts the next paragraph without a gap.
    page.text("uuuu vvvv wwww xxxx yyyy zzzz aaaa bbbb", 92, 136);
    page.text("cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 72, 148);
    page.text("llll", 72, 160);
    // "Centred line" is 35 + 2.5 + 20 = 57.5 wide, and 172 - 28.75 = 143.25 centres it on 172.
    page.text("Centred line", 143.25, 200);  // the column runs from 72 to 272
    // "Right line" is 25 + 2.5 + 20 = 47.5 wide, so starting at 224.5 makes it end at 272.
    page.text("Right line", 224.5, 230);
    // A line that fills the column but stands on its own is expected to be left-aligned, not
    // justified.
    page.text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii", 72, 260);
    const PageLayout layout = page.analyse();
    ASSERT_EQ(layout.blocks.size(), 5u) << ::testing::PrintToString(block_texts(layout));
    const Paragraph& first = layout.blocks[0].paragraph;
    EXPECT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(first.alignment, Alignment::Justified);
    EXPECT_NEAR(first.line_pitch, 12, 1e-9);
    const Paragraph& indented = layout.blocks[1].paragraph;
    EXPECT_EQ(indented.lines.size(), 3u);
    EXPECT_NEAR(indented.first_indent, 20, 1e-9);
    EXPECT_EQ(layout.blocks[2].paragraph.alignment, Alignment::Centre);
    EXPECT_EQ(layout.blocks[3].paragraph.alignment, Alignment::Right);
    EXPECT_EQ(layout.blocks[4].paragraph.alignment, Alignment::Left);
    // The centred line is 40 points below the previous baseline at 160, far more than the 12-point
    // step.
    EXPECT_GT(layout.blocks[2].paragraph.space_before, 20);
}

TEST(PageAnalysis, HeadingsFromSizeAndWeight) {
    struct Case {
        const char* text;
        double size;
        bool bold;
        int level;
    };
    // Body text is 10 points. Larger sizes give levels 1 to 3 by size, and a short bold 10-point
    // line counts as level 3, but a bold line ending in a full stop stays body text.
    const std::vector<Case> cases = {
        {"Big title", 20, false, 1},
        {"Section heading", 14, false, 2},
        {"Sub heading", 12, false, 3},
        {"Bold run-in heading", 10, true, 3},
        {"A bold sentence that ends like body text.", 10, true, 0},
        {"Small print", 8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PageSketch page;
        // Seven lines of body text above and below give the page a body size of 10 for the
        // candidate to be compared against.
        page.paragraph("body", {60, 60, 60, 60, 60, 60, 30}, 72, 100);
        page.text(c.text, 72, 300, c.size, c.bold);
        page.paragraph("body", {60, 60, 60, 60, 60, 60, 30}, 72, 340);
        const PageLayout layout = page.analyse();
        EXPECT_EQ(layout.body_font_size, 10);
        const auto texts = block_texts(layout);
        // Exact matching also checks that the candidate became a block of its own, not merged with
        // a neighbour.
        const auto it = std::find(texts.begin(), texts.end(), c.text);
        ASSERT_NE(it, texts.end()) << ::testing::PrintToString(texts);
        const Block& block = layout.blocks[it - texts.begin()];
        EXPECT_EQ(block.paragraph.heading_level, c.level);
        EXPECT_EQ(block.kind == BlockKind::Heading, c.level > 0);
    }
}

TEST(PageAnalysis, ListMarkers) {
    struct Case {
        const char* line;
        const char* marker;  // null: not a list item
        bool ordered;
        const char* rest;
    };
    // Marker lengths count bytes and include the space after the marker: "• Apples" gives 4 (3
    // bytes for the bullet and 1 space), while "一、总则" gives 6, with no space.
    const std::vector<Case> cases = {
        {"• Apples", "•", false, "Apples"},
        {"- dash item", "-", false, "dash item"},
        {"1. First", "1.", true, "First"},
        {"12) Twelfth", "12)", true, "Twelfth"},
        {"(a) lettered", "(a)", true, "lettered"},
        {"iv. roman", "iv.", true, "roman"},
        {"一、总则", "一、", true, "总则"},
        {"（二）细则", "（二）", true, "细则"},
        {"3.5 million people", nullptr, false, ""},
        {"2024 was a year", nullptr, false, ""},
        {"1.", nullptr, false, ""},
        {"e.g. something", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto marker = list_marker(c.line);
        ASSERT_EQ(marker.has_value(), c.marker != nullptr);
        if (!marker) continue;
        EXPECT_EQ(marker->marker, c.marker);
        EXPECT_EQ(marker->ordered, c.ordered);
        EXPECT_EQ(std::string(c.line).substr(marker->length), c.rest);
    }

    // Items, a continuation line under an item's text, and a nested level.
    PageSketch page;
    // The bullet is 5 points wide and is followed by a 2.5-point space, so the item's text starts
    // at 79.5.
    page.text("• First item that runs on", 72, 100);
    // Starts at 82, under the item's text, so it continues the item and does not become a
    // paragraph of its own.
    page.text("onto a second line", 82, 112);
    page.text("• Second item", 72, 124);
    // Indented to 92, deeper than the bullets, so the test expects list level 1.
    page.text("1. Nested one", 92, 136);
    page.text("2. Nested two", 92, 148);
    page.text("• Third item", 72, 160);
    const PageLayout layout = page.analyse();
    // Three bullet items and two nested items; the continuation line adds no block.
    ASSERT_EQ(layout.blocks.size(), 5u) << ::testing::PrintToString(block_texts(layout));
    EXPECT_EQ(layout.blocks[0].kind, BlockKind::ListItem);
    EXPECT_EQ(layout.blocks[0].paragraph.text(), "First item that runs on onto a second line");
    EXPECT_EQ(layout.blocks[0].paragraph.list_level, 0);
    EXPECT_EQ(layout.blocks[2].paragraph.list_marker, "1.");
    EXPECT_TRUE(layout.blocks[2].paragraph.ordered);
    EXPECT_EQ(layout.blocks[2].paragraph.list_level, 1);
    // The third bullet goes back to level 0 after the nested items.
    EXPECT_EQ(layout.blocks[4].paragraph.list_level, 0);
}

TEST(PageAnalysis, ParagraphSpacingSeparatesParagraphsThatFillTheirLastLine) {
    PageSketch page;
    // Two justified paragraphs whose last lines reach the margin; only the wider step between
    // them (16 points instead of 12) tells them apart.
    double y = 100;
    for (const char* word : {"first", "second"}) {
        for (int line = 0; line < 3; ++line) {
            page.text(std::string(word) + " aaaa bbbb cccc dddd eeee ffff", 72, y);
            y += 12;
        }
        // Together with the 12 already added, the first paragraph's last baseline at 124 and the
        // second paragraph's first baseline at 140 are 16 apart.
        y += 4;
    }
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(texts[0].starts_with("first")) << texts[0];
    EXPECT_TRUE(texts[1].starts_with("second")) << texts[1];
    // The wider gap between the paragraphs must not change either paragraph's own line pitch.
    EXPECT_NEAR(layout.blocks[0].paragraph.line_pitch, 12, 1e-9);
    EXPECT_NEAR(layout.blocks[1].paragraph.line_pitch, 12, 1e-9);
}

TEST(PageAnalysis, MarkersATabAwayFromTheirText) {
    struct Case {
        const char* marker;
        double text_x;  // the marker stands at 72
        bool list;      // false: the rows are a table
    };
    // Each text_x is the start of the item text. Rows are 18 points apart, so they are not one
    // paragraph.
    const std::vector<Case> cases = {
        {"•", 90, true},
        {"•", 160, true},
        {"1.", 95, true},
        {"1.", 200, false},  // a number far from its text is a table's first column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " text at " + std::to_string(c.text_x));
        PageSketch page;
        for (int row = 0; row < 4; ++row) {
            page.text(c.marker, 72, 100 + 18 * row);
            page.text("Item number " + std::to_string(row + 1), c.text_x, 100 + 18 * row);
        }
        const PageLayout layout = page.analyse();
        const auto texts = block_texts(layout);
        if (!c.list) {
            // When the numbers stand 128 points from their text, the four rows become a single
            // table and no list items are made.
            EXPECT_EQ(texts, std::vector<std::string>{"[table]"});
            continue;
        }
        ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
        for (const Block& block : layout.blocks) {
            EXPECT_EQ(block.kind, BlockKind::ListItem);
            EXPECT_EQ(block.paragraph.list_marker, c.marker);
            EXPECT_TRUE(block.paragraph.text().starts_with("Item number"));
            // The paragraph box starts at the item text, while the marker keeps its own x, so both
            // positions stay available.
            EXPECT_NEAR(block.paragraph.box.x0, c.text_x, 1e-9);
            EXPECT_NEAR(block.paragraph.marker_x0, 72, 1e-9);
        }
    }
}

TEST(PageAnalysis, NumberedHeadingStaysOneHeading) {
    struct Case {
        double gap_ems;  // between the number and the title
        bool bold;
        bool joined;
    };
    // The number "2.3" at size 14 ends at 93. A gap of 1.5 em puts the title at 114, and a gap of
    // 4 em puts it at 149.
    const std::vector<Case> cases = {
        {1.5, true, true},
        {4, true, false},     // that far apart, a number column beside text
        {1.5, false, false},  // plain text: a number column as likely as a heading
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap_ems) + (c.bold ? " bold" : " plain"));
        PageSketch page;
        page.paragraph("body", {60, 60, 60, 60, 60, 60, 30}, 72, 100);
        const double end = page.text("2.3", 72, 300, 14, c.bold);
        page.text("Related work", end + c.gap_ems * 14, 300, 14, c.bold);
        page.paragraph("body", {60, 60, 60, 60, 60, 60, 30}, 72, 340);
        // Only the joined cases must yield one block reading "2.3 Related work".
        const auto texts = block_texts(page.analyse());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "2.3 Related work") != texts.end(),
                  c.joined)
            << ::testing::PrintToString(texts);
    }
}

TEST(FontStyle, TexFacesSayTheirWeightAndSlantInTheirFirstLetters) {
    struct Case {
        const char* name;
        bool bold;
        bool italic;
    };
    // Each name is checked for its bold and italic flags, nothing more.
    for (const Case& c : std::vector<Case>{{"PHGXPC+CMBX12", true, false},
                                           {"CMTI10", false, true},
                                           {"SFBX1200", true, false},
                                           {"CMR10", false, false},
                                           {"Helvetica-BoldOblique", true, true}}) {
        const FontStyle style = font_style(c.name);
        EXPECT_EQ(style.bold, c.bold) << c.name;
        EXPECT_EQ(style.italic, c.italic) << c.name;
    }
}

TEST(PageAnalysis, RuledTableWithMergedHeaderAndShading) {
    PageSketch page;
    page.text("Before the table", 72, 80);
    // Three columns at 72, 172, 272, 372; four rules down at 100, 120, 140, 160.
    page.fill({72, 100, 372, 120}, Rgb{200, 200, 200});
    // A heavy rule over the header, a bar under it; hairlines elsewhere.
    page.line(72, 100, 372, 100, 2.5);
    // A black bar 1.5 points tall centred on 120; it is expected to count as a rule with width
    // 1.5.
    page.fill({72, 119.25, 372, 120.75}, Rgb{0, 0, 0});
    // Width 0 is kept as given, and the bottom border of the last row reports 0.
    for (double y : {140.0, 160.0}) page.line(72, y, 372, y, 0);
    page.line(72, 100, 72, 160);
    page.line(372, 100, 372, 160);
    page.line(172, 100, 172, 160);
    // The divider at 272 starts at 120, so in the top row columns 1 and 2 form one cell.
    page.line(272, 120, 272, 160);  // the top row's right two cells are one
    page.text("Name", 80, 114, 10, true);
    page.text("Figures", 180, 114, 10, true);
    page.text("Alpha", 80, 134);
    page.text("1", 180, 134);
    page.text("2", 280, 134);
    page.text("Beta", 80, 154);
    page.text("3", 180, 154);
    page.text("After the table", 72, 190);
    const PageLayout layout = page.analyse();
    ASSERT_EQ(block_texts(layout),
              (std::vector<std::string>{"Before the table", "[table]", "After the table"}));
    const Table& table = layout.blocks[1].table;
    EXPECT_TRUE(table.ruled);
    EXPECT_EQ(table.rows(), 3);
    EXPECT_EQ(table.columns(), 3);
    EXPECT_EQ(table.x_edges, (std::vector<double>{72, 172, 272, 372}));
    // The top row has two cells, and the two rows below have three each: 2 + 3 + 3 = 8.
    ASSERT_EQ(table.cells.size(), 8u);
    // Column 2 of the top row falls inside the merged cell, so cell_at returns that cell, which
    // starts at column 1 and spans 2.
    const TableCell* header = table.cell_at(0, 2);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->column, 1);
    EXPECT_EQ(header->column_span, 2);
    EXPECT_EQ(header->text(), "Figures");
    EXPECT_TRUE(header->bold());
    EXPECT_EQ(header->shading, (Rgb{200, 200, 200}));
    EXPECT_TRUE(header->borders.top && header->borders.bottom && header->borders.right);
    EXPECT_EQ(header->borders.top_width, 2.5);
    // The header's top border comes from the 2.5-wide line, its bottom from the 1.5-point bar, and
    // its right from the default 1-wide line at 372.
    EXPECT_EQ(header->borders.bottom_width, 1.5);
    EXPECT_EQ(header->borders.right_width, 1);
    const CellBorders& last = table.cell_at(2, 0)->borders;
    EXPECT_TRUE(last.bottom);
    EXPECT_EQ(last.bottom_width, 0);
    EXPECT_EQ(table.cell_at(1, 0)->text(), "Alpha");
    EXPECT_FALSE(table.cell_at(1, 0)->shading);
    EXPECT_EQ(table.cell_at(2, 1)->text(), "3");
    // The cell under the merged header in the last row exists even with no text in it.
    EXPECT_EQ(table.cell_at(2, 2)->text(), "");
}

TEST(PageAnalysis, RowsMergeWhereNoRuleSeparatesThem) {
    PageSketch page;
    for (double y : {100.0, 140.0, 160.0}) page.line(72, y, 272, y);
    // The rule at 120 crosses only the left column, so on the right rows 0 and 1 stay together.
    page.line(72, 120, 172, 120);  // the right column's first two rows are one cell
    for (double x : {72.0, 172.0, 272.0}) page.line(x, 100, x, 160);
    // Rules alone, with no text at all, are enough to make a table block.
    const PageLayout layout = page.analyse();
    ASSERT_EQ(layout.blocks.size(), 1u);
    const Table& table = layout.blocks[0].table;
    EXPECT_EQ(table.rows(), 3);
    // Row 1 of the right column lies inside the tall cell, so cell_at returns the cell that starts
    // at row 0 and spans 2 rows.
    const TableCell* tall = table.cell_at(1, 1);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->row, 0);
    EXPECT_EQ(tall->row_span, 2);
}

TEST(PageAnalysis, AlignedTextWithoutRulesIsATable) {
    PageSketch page;
    page.paragraph("intro", {60, 30}, 72, 80);
    const std::vector<std::vector<std::string>> rows = {{"Region", "Q1", "Q2"},
                                                        {"North", "120", "135"},
                                                        {"South", "98", "101"},
                                                        {"East", "77", "80"}};
    double y = 130;
    // Three columns at 72, 200 and 300 with rows 14 points apart, and no paths on the page.
    for (const auto& row : rows) {
        page.text(row[0], 72, y);
        page.text(row[1], 200, y);
        page.text(row[2], 300, y);
        y += 14;
    }
    // y is 186 after four rows, so the closing paragraph starts 20 points lower, at 206.
    page.paragraph("outro", {60, 30}, 72, y + 20);
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    ASSERT_EQ(texts[1], "[table]");
    const Table& table = layout.blocks[1].table;
    EXPECT_FALSE(table.ruled);
    EXPECT_EQ(table.rows(), 4);
    EXPECT_EQ(table.columns(), 3);
    EXPECT_EQ(table.cell_at(2, 0)->text(), "South");
    EXPECT_EQ(table.cell_at(3, 2)->text(), "80");
}

// Office exports draw all the rules of a table as thin bars in one fill path.
TEST(PageAnalysis, RulesDrawnAsBarsInOneFillPath) {
    PageSketch page;
    page.text("Before the table", 72, 80);
    const std::vector<double> xs = {72, 172, 272, 372, 472};
    const std::vector<double> ys = {100, 120, 140, 160, 180};
    std::vector<Rect> bars;
    // Bars 0.5 points thick, one centred on each rule position, all in the one path that fills
    // adds.
    for (double y : ys) bars.push_back({72, y - 0.25, 472, y + 0.25});
    for (double x : xs) bars.push_back({x - 0.25, 100, x + 0.25, 180});
    page.fills(bars, Rgb{0, 0, 0});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The text of cell (r, c) is 10 * r + c, set 8 points in from the left and 14 points
            // down from the row's top.
            page.text(std::to_string(10 * r + c), xs[c] + 8, ys[r] + 14);
        }
    }
    page.text("After the table", 72, 210);
    const PageLayout layout = page.analyse();
    ASSERT_EQ(block_texts(layout),
              (std::vector<std::string>{"Before the table", "[table]", "After the table"}));
    // No text may be left over as floating labels when the bars are read as rules.
    EXPECT_TRUE(layout.floating.empty());
    const Table& table = layout.blocks[1].table;
    EXPECT_TRUE(table.ruled);
    ASSERT_EQ(table.rows(), 4);
    ASSERT_EQ(table.columns(), 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(table.cell_at(r, c)->text(), std::to_string(10 * r + c));
            // Every cell gets a left border, including those in column 0, from the bar at 72.
            EXPECT_TRUE(table.cell_at(r, c)->borders.left);
        }
    }
}

// A frame and shaded row bands in one fill path are no drawing: the text inside stays a table
// in its place, not labels after the page's text.
TEST(PageAnalysis, FrameWithRowBandsInOneFillPath) {
    PageSketch page;
    page.text("Before the table", 72, 80);
    // With even-odd filling, the outer box minus the inner box, 0.75 points in on each side,
    // leaves a thin ring as the frame.
    std::vector<Rect> boxes = {{70, 96, 374, 164}, {70.75, 96.75, 373.25, 163.25}};
    // Bands from 112 to 128 and from 144 to 160 shade the rows whose baselines are 124 and 156.
    for (double y : {112.0, 144.0}) boxes.push_back({70.75, y, 373.25, y + 16});
    page.fills(boxes, Rgb{200, 200, 200}, true);
    const std::vector<std::vector<std::string>> rows = {{"Region", "Q1", "Q2"},
                                                        {"North", "120", "135"},
                                                        {"South", "98", "101"},
                                                        {"East", "77", "80"}};
    double y = 108;
    for (const auto& row : rows) {
        for (int c = 0; c < 3; ++c) page.text(row[c], 80 + 100 * c, y);
        y += 16;
    }
    page.text("After the table", 72, 200);
    const PageLayout layout = page.analyse();
    ASSERT_EQ(block_texts(layout),
              (std::vector<std::string>{"Before the table", "[table]", "After the table"}));
    EXPECT_TRUE(layout.floating.empty());
    const Table& table = layout.blocks[1].table;
    ASSERT_EQ(table.rows(), 4);
    ASSERT_EQ(table.columns(), 3);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table.cell_at(r, c)->text(), rows[r][c]);
    }
}

// Column separators drawn in the header only: the body's columns come from the header's
// rules and the text; with no rules between body rows, from the text's lines.
TEST(PageAnalysis, InnerRulesInTheHeaderOnly) {
    const std::vector<std::vector<std::string>> rows = {
        {"Country", "Domestic", "Imported", "Total"},
        {"Austria", "86.2", "13.8", "3,375"},
        {"Belgium", "0", "100.0", "38"},
        {"Cyprus", "100.0", "(X)", "17"},
        {"Denmark", "10.0", "12.1", "3,868"}};
    const std::vector<double> xs = {72, 172, 272, 372, 472};
    enum class Body { RowRules, NoRules, ColumnRules };
    for (const Body body : {Body::RowRules, Body::NoRules, Body::ColumnRules}) {
        SCOPED_TRACE(body == Body::RowRules  ? "rules under each row"
                     : body == Body::NoRules ? "no rules between body rows"
                                             : "column rules to the bottom, none between rows");
        PageSketch page;
        const double top = 100;
        // Rows are 20 points apart from 100 down to 200. The rules under the header and at the
        // bottom are drawn in every case; the rules under the other body rows are drawn only in
        // the RowRules case.
        for (int r = 0; r <= 5; ++r) {
            if (body == Body::RowRules || r <= 1 || r == 5) {
                page.line(72, top + 20 * r, 472, top + 20 * r);
            }
        }
        page.line(72, top, 72, top + 100);
        page.line(472, top, 472, top + 100);
        for (int c = 1; c < 4; ++c) {
            // Inner column rules go down to 120, the header only, except in the ColumnRules case,
            // where they reach the bottom.
            page.line(xs[c], top, xs[c], body == Body::ColumnRules ? top + 100 : top + 20);
        }
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                // "(X)" ends just left of a rule and "17" starts just right of it: one line
                // of text across the rule.
                const double x = r == 3 && c == 2   ? xs[3] - 2 - 15
                                 : r == 3 && c == 3 ? xs[3] + 2
                                                    : xs[c] + 8;
                // "(X)" is three 5-point glyphs set at 372 - 2 - 15 = 355, so it ends at 370, and
                // "17" starts at 374.
                page.text(rows[r][c], x, top + 20 * r + 14);
            }
        }
        const PageLayout layout = page.analyse();
        ASSERT_EQ(block_texts(layout), std::vector<std::string>{"[table]"});
        const Table& table = layout.blocks[0].table;
        ASSERT_EQ(table.rows(), 5);
        ASSERT_EQ(table.columns(), 4);
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                const TableCell* cell = table.cell_at(r, c);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->column_span, 1);
                EXPECT_EQ(cell->text(), rows[r][c]) << r << "," << c;
            }
        }
        // The frame stays drawn; no rule is made up between body columns.
        EXPECT_TRUE(table.cell_at(2, 0)->borders.left);
        // A body cell in column 1 has a left border only when a column rule is actually drawn
        // there.
        EXPECT_EQ(table.cell_at(2, 1)->borders.left, body == Body::ColumnRules);
        // The header's own short rules give the header cell in column 1 its left border in every
        // case.
        EXPECT_TRUE(table.cell_at(0, 1)->borders.left);
    }
}

// Section labels, a label wrapped onto a second line and a row of one value stay inside a
// borderless table; a heading over two columns covers them.
TEST(PageAnalysis, BorderlessTableKeepsRowsOfOnePiece) {
    PageSketch page;
    page.paragraph("intro", {60, 30}, 72, 60);
    const std::vector<double> xs = {72, 200, 250, 340, 390};
    // Columns start at 72, 200, 250, 340 and 390. Row 0 puts its headings over the columns that
    // come in pairs, and rows 5 and 6 are one label wrapped onto two lines.
    const std::vector<std::vector<std::string>> rows = {
        {"", "Heart disease", "", "Stroke deaths", ""},
        {"Characteristic", "No.", "Rate", "No.", "Rate"},
        {"Sex", "", "", "", ""},
        {"Female", "200", "103.1", "82", "42.6"},
        {"Male", "224", "176.5", "54", "43.9"},
        {"Net increase in cash", "", "", "", ""},
        {"and equivalents", "12", "13.0", "5", "6.1"},
        {"", "", "7.5", "", ""},
        {"Total", "436", "140.2", "141", "43.6"}};
    double y = 110;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Empty entries draw nothing, so section rows hold text only in the first column.
            if (!row[c].empty()) page.text(row[c], xs[c], y);
        }
        y += 14;
    }
    page.paragraph("outro", {60, 30}, 72, y + 30);
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    ASSERT_EQ(std::count(texts.begin(), texts.end(), "[table]"), 1)
        << ::testing::PrintToString(texts);
    const Table& table = std::find_if(layout.blocks.begin(), layout.blocks.end(), [](auto& b) {
                             return b.kind == BlockKind::Table;
                         })->table;
    ASSERT_EQ(table.columns(), 5);
    // The nine source rows become eight table rows, because the wrapped label counts as one.
    ASSERT_EQ(table.rows(), 8);  // the wrapped label is one cell
    for (int r = 1; r < 8; ++r) {
        // Table rows from 5 on are one source row further down, because the wrapped label used two
        // source rows. Row 5 has the numbers of "and equivalents" and the label joined in column
        // 0.
        const auto& row = rows[r < 5 ? r : r + 1];
        for (int c = 0; c < 5; ++c) {
            const std::string want =
                r == 5 && c == 0 ? "Net increase in cash and equivalents" : row[c];
            EXPECT_EQ(table.cell_at(r, c)->text(), want) << r << "," << c;
        }
    }
    // The headings cover the two columns under each.
    for (int c : {1, 3}) {
        // Column c + 1 falls inside the heading that starts at column c, so cell_at returns that
        // heading.
        const TableCell* heading = table.cell_at(0, c + 1);
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->column, c);
        EXPECT_EQ(heading->column_span, 2);
        EXPECT_EQ(heading->text(), rows[0][c]);
    }
}

// Figures a word space apart are cells of their own, a space between thousands and a note
// number kept with their figure; a header over such columns is split at them; running text
// beside the table stays out of it.
TEST(PageAnalysis, FiguresAWordSpaceApartAndTextBeside) {
    PageSketch page;
    struct Row {
        std::string label, rate, interval, count;
    };
    const std::vector<Row> rows = {{"Columbia", "193.5", "(182.2-204.8)", "1,144"},
                                   {"New York", "181.2", "(179.4-183.0)", "39,385"},
                                   {"Oklahoma", "177.4", "(173.2-181.6)", "100 000"},
                                   {"Tennessee", "167.8", "(164.6-171.0)", "602 (2)"}};
    const std::string prose = "have heart disease or have experienced a stroke often";
    // Counts end at 330, a word space after the widest interval; one line with it, as a
    // report sets it.
    auto count_at = [](const std::string& count) {
        const auto spaces = static_cast<double>(std::count(count.begin(), count.end(), ' '));
        // Sets the count flush right at 330, with each glyph 5 points wide and each space 2.5.
        // "100 000" becomes 330 - 30 - 2.5 = 297.5, just past the intervals, which end at 230 + 65
        // = 295.
        return 330 - 5.0 * (static_cast<double>(count.size()) - spaces) - 2.5 * spaces;
    };
    double y = 110;
    page.text("State", 72, y);
    page.text("Rate", 200, y);
    page.text("(95% CI)", 230, y);
    page.text("no.", count_at("no."), y);
    // Running text starts at 345, 15 points right of the counts, on the same baselines as the
    // rows.
    page.text(prose, 345, y);
    for (const Row& row : rows) {
        y += 14;
        page.text(row.label, 72, y);
        page.text(row.rate, 200, y);
        page.text(row.interval, 230, y);
        page.text(row.count, count_at(row.count), y);
        page.text(prose, 345, y);
    }
    const PageLayout layout = page.analyse();
    const auto table_block = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                                          [](auto& b) { return b.kind == BlockKind::Table; });
    ASSERT_NE(table_block, layout.blocks.end()) << ::testing::PrintToString(block_texts(layout));
    const Table& table = table_block->table;
    // Four columns: the thousands space and the "(2)" note stay in their count cells instead of
    // adding columns.
    ASSERT_EQ(table.columns(), 4);
    ASSERT_EQ(table.rows(), 5);
    const std::vector<std::string> header = {"State", "Rate", "(95% CI)", "no."};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table.cell_at(0, c)->text(), header[c]) << c;
    for (int r = 1; r < 5; ++r) {
        const Row& row = rows[r - 1];
        const std::vector<std::string> want = {row.label, row.rate, row.interval, row.count};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(table.cell_at(r, c)->text(), want[c]) << r << c;
    }
    // The running text is paragraphs, not a column.
    EXPECT_LE(table.box.x1, 340);
    const auto texts = block_texts(layout);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.starts_with(prose);
    })) << ::testing::PrintToString(texts);
}

// A header set on two lines closer than the rows stand apart is one row, whichever line
// holds the first column's heading.
TEST(PageAnalysis, WrappedHeaderIsOneRow) {
    PageSketch page;
    page.paragraph("intro", {60, 30}, 72, 60);
    double y = 110;
    page.text("Number", 250, y);
    page.text("Percent", 330, y);
    // The header's two lines are 11 points apart, closer than the 14-point step between the rows.
    y += 11;
    // The heading of the first column sits only on the second header line.
    page.text("Item format", 72, y);
    page.text("of items", 250, y);
    page.text("of items", 330, y);
    const std::vector<std::vector<std::string>> body = {
        {"Total", "135", "100"}, {"Multiple choice", "74", "55"}, {"Constructed", "61", "45"}};
    for (const auto& row : body) {
        y += 14;
        page.text(row[0], 72, y);
        page.text(row[1], 250, y);
        page.text(row[2], 330, y);
    }
    const PageLayout layout = page.analyse();
    const auto table_block = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                                          [](auto& b) { return b.kind == BlockKind::Table; });
    ASSERT_NE(table_block, layout.blocks.end());
    const Table& table = table_block->table;
    ASSERT_EQ(table.rows(), 4);
    ASSERT_EQ(table.columns(), 3);
    EXPECT_EQ(table.cell_at(0, 0)->text(), "Item format");
    // The two header lines join into one cell per column, top line first.
    EXPECT_EQ(table.cell_at(0, 1)->text(), "Number of items");
    EXPECT_EQ(table.cell_at(0, 2)->text(), "Percent of items");
    EXPECT_EQ(table.cell_at(1, 0)->text(), "Total");
    EXPECT_EQ(table.cell_at(3, 2)->text(), "45");
}

// Groups of rows a blank line apart, with or without a section label in the gap, are one
// table when their columns stand over each other; a table in other columns below is another.
// The caption above stays out.
TEST(PageAnalysis, BorderlessTableGoesOnAcrossABlankLine) {
    const std::vector<double> xs = {72, 200, 280, 360};
    struct Case {
        const char* name;
        std::vector<double> lower_xs;  // columns of the rows after the gap
        const char* label;             // in the gap; empty: a blank line only
        double label_x;
        int tables;
    };
    for (const Case& c : {Case{"label in the gap", xs, "Projected", 72, 1},
                          Case{"label left of the columns", xs, "Female", 50, 1},
                          Case{"blank line only", xs, "", 72, 1},
                          Case{"other columns below", {72, 150, 430, 500}, "", 72, 2}}) {
        SCOPED_TRACE(c.name);
        PageSketch page;
        // A caption set as number and title apart is no row of the table.
        page.text("Table 2.", xs[0], 96);
        page.text("Enrolment by year and control of school", xs[1], 96);
        double y = 110;
        const std::vector<std::string> header = {"Year", "Total", "Public", "Private"};
        for (int k = 0; k < 4; ++k) page.text(header[k], xs[k], y);
        // The header is at 110 and three numbered rows follow at 124, 138 and 152; the figures in
        // the other columns are only distinct numbers.
        for (int year = 2008; year <= 2010; ++year) {
            y += 14;
            page.text(std::to_string(year), xs[0], y);
            for (int k = 1; k < 4; ++k) page.text(std::to_string(year * k % 997), xs[k], y);
        }
        // One skipped 14-point step leaves a blank line, and a label adds one more row after it.
        y += 14;  // the blank line
        if (*c.label) {
            y += 14;
            // In the label-left case the label starts at 50, left of the first column at 72.
            page.text(c.label, c.label_x, y);
        }
        for (int year = 2011; year <= 2013; ++year) {
            y += 14;
            page.text(std::to_string(year), c.lower_xs[0], y);
            for (int k = 1; k < 4; ++k) {
                page.text(std::to_string(year * k % 991), c.lower_xs[k], y);
            }
        }
        const PageLayout layout = page.analyse();
        const auto texts = block_texts(layout);
        ASSERT_EQ(std::count(texts.begin(), texts.end(), "[table]"), c.tables)
            << ::testing::PrintToString(texts);
        if (c.tables != 1) continue;
        const Table& table = std::find_if(layout.blocks.begin(), layout.blocks.end(), [](auto& b) {
                                 return b.kind == BlockKind::Table;
                             })->table;
        ASSERT_EQ(table.columns(), 4);
        // Header, three rows, an optional label row and three more rows: 8 rows with the label, 7
        // without.
        ASSERT_EQ(table.rows(), *c.label ? 8 : 7);
        EXPECT_EQ(table.cell_at(0, 0)->text(), "Year");
        EXPECT_EQ(table.cell_at(0, 3)->text(), "Private");
        if (*c.label) {
            // The label sits in row 4, right after the first three numbered rows.
            EXPECT_EQ(table.cell_at(4, 0)->text(), c.label);
        }
        EXPECT_EQ(table.cell_at(table.rows() - 1, 0)->text(), "2013");
        EXPECT_EQ(table.cell_at(table.rows() - 1, 3)->text(), std::to_string(2013 * 3 % 991));
    }
}

// A cell set in another font sits a little lower than its neighbours (Chinese text next to
// figures): the row still holds together.
TEST(PageAnalysis, CellsOfARowNeedNotShareABaseline) {
    PageSketch page;
    const std::vector<std::vector<std::string>> rows = {{"2024-01-05", "咨询服务", "1,234.50"},
                                                        {"2024-02-12", "软件许可", "8,800.00"},
                                                        {"2024-03-20", "培训课程", "2,460.00"}};
    double y = 130;
    for (const auto& row : rows) {
        page.text(row[0], 72, y, 11);
        // The middle cell's baseline is 3 points lower than its neighbours', while the rows are 20
        // points apart.
        page.text(row[1], 200, y + 3, 11);
        page.text(row[2], 300, y, 11);
        y += 20;
    }
    const PageLayout layout = page.analyse();
    ASSERT_EQ(block_texts(layout), std::vector<std::string>{"[table]"});
    const Table& table = layout.blocks[0].table;
    ASSERT_EQ(table.rows(), 3);
    ASSERT_EQ(table.columns(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table.cell_at(r, c)->text(), rows[r][c]);
    }
}

TEST(PageAnalysis, FiguresKeepCaptionsAndLabelsFloat) {
    PageSketch page;
    page.paragraph("body", {60, 60, 30}, 72, 80);
    // The image covers 150 to 450 across and 150 to 350 down.
    page.image({150, 150, 450, 350});
    // This label lies inside the image box, so it must not become a block in the body.
    page.text("label", 200, 200);  // drawn over the picture
    // The caption's baseline at 368 is 18 points below the image.
    page.text("Figure 1: A picture", 250, 368);
    page.paragraph("more", {60, 60, 30}, 72, 420);
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    ASSERT_EQ(texts[1], "[figure]");
    const Figure& figure = layout.blocks[1].figure;
    // The figure refers to images by their index in the page's images, and this is the only image.
    EXPECT_EQ(figure.images, (std::vector<int>{0}));
    ASSERT_TRUE(figure.caption);
    EXPECT_EQ(figure.caption->text(), "Figure 1: A picture");
    ASSERT_EQ(layout.floating.size(), 1u);
    EXPECT_EQ(layout.floating[0].line.text(), "label");
}

// What lies behind a page's text is no figure or drawing: a background cut into strips, and
// a table painted as white cell backgrounds and thin bars for rules (no vertical rules).
TEST(PageAnalysis, BackgroundsAndPaintedTablesHoldNoLabels) {
    PageSketch page;
    // Five strips 168.4 points tall cover the page from 0 to 842.
    for (int strip = 0; strip < 5; ++strip)
        page.image({0, 168.4 * strip, 595, 168.4 * (strip + 1)});
    page.paragraph("body", {60, 60, 30}, 72, 80);
    const std::vector<double> xs = {72, 200, 280, 360, 440};
    const std::vector<std::vector<std::string>> rows = {{"Country", "2008", "2009", "2010"},
                                                        {"Portugal", "0.33", "0.51", "0.31"},
                                                        {"Greece", "-0.01", "0.45", "0.21"},
                                                        {"Spain", "0.17", "0.70", "0.26"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double top = 200 + 16.0 * static_cast<double>(r);
        for (std::size_t c = 0; c < 4; ++c) {
            // Each cell is a white fill 16 points tall, with its text 4 points in and 12 points
            // down.
            page.fill({xs[c], top, xs[c + 1], top + 16}, {255, 255, 255});
            page.text(rows[r][c], xs[c] + 4, top + 12);
        }
    }
    // Bars at 200, 216 and 264 mark the top, the line under the header and the bottom of the four
    // 16-point rows.
    for (const double y : {200.0, 216.0, 264.0}) page.fill({72, y - 0.5, 440, y + 0.5}, {0, 0, 0});
    page.paragraph("more", {60, 60, 30}, 72, 320);
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    // Neither the strips nor the white cells may turn the text into floating labels or drawings.
    EXPECT_TRUE(layout.floating.empty());
    EXPECT_TRUE(layout.drawings.empty());
    ASSERT_EQ(std::count(texts.begin(), texts.end(), "[table]"), 1)
        << ::testing::PrintToString(texts);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "[figure]"), 0);
    const Table& table = std::find_if(layout.blocks.begin(), layout.blocks.end(), [](auto& b) {
                             return b.kind == BlockKind::Table;
                         })->table;
    ASSERT_EQ(table.rows(), 4);
    ASSERT_EQ(table.columns(), 4);
    EXPECT_EQ(table.cell_at(3, 2)->text(), "0.70");
}

// Returns the first table block, or nullptr when there is none. The pointer points into layout and
// is valid only while layout lives.
const Table* first_table(const PageLayout& layout) {
    for (const Block& block : layout.blocks) {
        if (block.kind == BlockKind::Table) return &block.table;
    }
    return nullptr;
}

// A grid of three columns and three rows at (x, y), 60 by 20 points a cell, with text.
void small_table(PageSketch& page, double x, double y) {
    // Four rules down and four across make three rows and three columns of 60 by 20 points. Each
    // cell's text is set 4 points in and 14 points down.
    for (int r = 0; r <= 3; ++r) page.line(x, y + 20 * r, x + 180, y + 20 * r);
    for (int c = 0; c <= 3; ++c) page.line(x + 60 * c, y, x + 60 * c, y + 60);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            page.text("r" + std::to_string(r) + "c" + std::to_string(c), x + 60 * c + 4,
                      y + 20 * r + 14);
        }
    }
}

// A link underlined by a thin bar in a cell is no rule of the table: the row stays one row.
// A bar further below the words is a rule and parts the row.
TEST(PageAnalysis, UnderlinedLinkInACellIsNoRule) {
    struct Case {
        const char* name;
        double below_baseline;
        int rows;
    };
    for (const Case& c : {Case{"underline", 1.3, 2}, Case{"rule under the words", 4.5, 3}}) {
        SCOPED_TRACE(c.name);
        PageSketch page;
        // Two rows, 100 to 130 and 130 to 160, split at 222 into two columns.
        for (double y : {100.0, 130.0, 160.0}) page.line(72, y, 372, y);
        for (double x : {72.0, 222.0, 372.0}) page.line(x, 100, x, 160);
        page.text("Iowa", 80, 114);
        // "Iowa Ethanol" at 313 is 20 + 2.5 + 35 wide and ends at 370.5, 1.5 points before the
        // rule at 372.
        const double end = page.text("Iowa Ethanol", 313, 114);  // flush against the right rule
        for (auto& span : page.model().spans) {
            // Marks both words of the right cell as a link: the spans on baseline 114 that start
            // at 313 or later.
            if (span.baseline == 114 && span.box.x0 >= 313) span.link = "https://example.org/";
        }
        // The word boxes reach 116.5. A bar centred at 115.3 lies inside them; one centred at
        // 118.5 lies below them and is expected to split the row.
        page.fill({313, 114 + c.below_baseline - 0.25, end, 114 + c.below_baseline + 0.25},
                  {0, 0, 255});
        page.text("Straw", 80, 144);
        page.text("93.33", 250, 144);
        const PageLayout layout = page.analyse();
        ASSERT_NE(first_table(layout), nullptr);
        EXPECT_EQ(first_table(layout)->rows(), c.rows);
    }
}

// White bars show nothing on a white page: a frame of them around a whole form (paragraphs
// and a table inside) is no table. Between shaded cells white bars are the rules.
TEST(PageAnalysis, WhiteBarsRuleOnlyBetweenShadedCells) {
    const Rgb white{255, 255, 255};
    PageSketch framed;
    // White bars 1 point thick frame the page from 28 to 567 across and from 28 to 814 down.
    framed.fills({{28, 28, 567, 29}, {28, 813, 567, 814}, {28, 28, 29, 814}, {566, 28, 567, 814}},
                 white);
    // Grey rules across the form from frame to frame, as section dividers.
    for (double y : {180.0, 300.0}) framed.fill({29, y, 566, y + 0.8}, {223, 223, 223});
    framed.paragraph("intro", {60, 60, 30}, 72, 80);
    small_table(framed, 72, 200);
    framed.paragraph("notes", {60, 60, 30}, 72, 400);
    const PageLayout form = framed.analyse();
    const auto texts = block_texts(form);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(texts[0].starts_with("intro"));
    EXPECT_EQ(texts[1], "[table]");
    EXPECT_TRUE(texts[2].starts_with("notes"));
    ASSERT_NE(first_table(form), nullptr);
    EXPECT_EQ(first_table(form)->rows(), 3);
    // The table is only the small grid at 72, not the frame or the dividers.
    EXPECT_EQ(first_table(form)->box.x0, 72);

    PageSketch shaded;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Cells are 100 by 20 points set on steps of 101 and 21, so a 1-point gap stays
            // between them.
            const double x = 72 + 101.0 * c;
            const double y = 100 + 21.0 * r;
            shaded.fill({x, y, x + 100, y + 20}, {79, 130, 189});
            shaded.text("v" + std::to_string(r) + std::to_string(c), x + 4, y + 14);
        }
    }
    // Each white bar fills one gap: the bar at x 172 covers the gap between the first cell, ending
    // at 172, and the second, starting at 173.
    for (double y : {99.0, 120.0, 141.0}) shaded.fill({71, y, 376, y + 1}, white);
    for (double x : {71.0, 172.0, 273.0, 374.0}) shaded.fill({x, 99, x + 1, 142}, white);
    const PageLayout cells = shaded.analyse();
    ASSERT_EQ(block_texts(cells), (std::vector<std::string>{"[table]"}));
    const Table& table = *first_table(cells);
    EXPECT_TRUE(table.ruled);
    EXPECT_EQ(table.rows(), 2);
    EXPECT_EQ(table.columns(), 3);
    EXPECT_EQ(table.cell_at(1, 2)->text(), "v12");
}

// A chart's frame and gridlines make a grid, but a series drawn across them makes it a
// drawing whose labels float with it. A diagonal kept within one cell leaves a table a table.
TEST(PageAnalysis, GridCrossedByLineArtIsAChart) {
    struct Case {
        const char* name;
        std::vector<Point> art;
        bool table;
    };
    const std::vector<Case> cases = {
        {"series across the gridlines",
         {{100, 290}, {140, 262}, {180, 248}, {220, 230}, {260, 221}, {300, 214}, {340, 205}},
         false},
        {"diagonal inside the first cell", {{100, 200}, {160, 220}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSketch page;
        page.paragraph("body", {60, 60, 30}, 72, 80);
        // Gridlines 20 points apart from 200 to 300 with sides at 100 and 340 make one column of
        // five rows.
        for (double y : {200.0, 220.0, 240.0, 260.0, 280.0, 300.0}) page.line(100, y, 340, y, 0.5);
        page.line(100, 200, 100, 300);
        page.line(340, 200, 340, 300);
        for (int tick = 0; tick <= 5; ++tick) {
            const std::string label = std::to_string(100 - 20 * tick);  // set flush right
            // Tick labels are 8 points in size with 4-point glyphs, set to end at 96: "100" starts
            // at 84.
            page.text(label, 96 - 4.0 * static_cast<double>(label.size()), 204 + 20.0 * tick, 8);
        }
        page.polyline(c.art);
        page.paragraph("after", {60, 60, 30}, 72, 360);
        const PageLayout layout = page.analyse();
        const Table* table = first_table(layout);
        EXPECT_EQ(table != nullptr, c.table);
        if (c.table) {
            EXPECT_TRUE(layout.drawings.empty());
            continue;
        }
        ASSERT_EQ(layout.drawings.size(), 1u);
        EXPECT_NEAR(layout.drawings[0].x0, 100, 1);
        EXPECT_NEAR(layout.drawings[0].x1, 340, 1);
        // Every tick label contains a '0' and no body word does, so this checks that no tick label
        // ended up in a block.
        EXPECT_FALSE(std::any_of(layout.blocks.begin(), layout.blocks.end(), [](const Block& b) {
            return b.paragraph.text().find('0') != std::string::npos;
        }));
        // All six tick labels float with the drawing instead.
        EXPECT_EQ(layout.floating.size(), 6u);
    }
}

// Bars from one baseline with differing ends outline a staircase of cells: a bar chart.
// Shaded rows of one length in a ruled frame are a table's bands.
TEST(PageAnalysis, BarsOfDifferentLengthsAreAChart) {
    struct Case {
        const char* name;
        std::vector<double> ends;
        bool table;
    };
    const std::vector<Case> cases = {
        {"bars", {400, 330, 260, 210, 150}, false},
        {"bands", {400, 400, 400, 400, 400}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSketch page;
        page.paragraph("body", {60, 60, 30}, 72, 80);
        for (std::size_t i = 0; i < c.ends.size(); ++i) {
            const double top = 200 + 20.0 * static_cast<double>(i);
            // Outlined bars start at 120 and are 20 points tall. Each item label sits left of its
            // bar and each value 4 points inside it.
            page.bar({120, top, c.ends[i], top + 20}, {90, 150, 200});
            page.text("item" + std::to_string(i), 72, top + 14);
            page.text(std::to_string(static_cast<int>(c.ends[i])), 124, top + 14);
        }
        const PageLayout layout = page.analyse();
        const Table* table = first_table(layout);
        // Bars of equal length form a ruled table, while bars of different lengths leave no ruled
        // table and instead give one drawing that ends at the longest bar.
        EXPECT_EQ(table != nullptr && table->ruled, c.table);
        if (!c.table) {
            ASSERT_EQ(layout.drawings.size(), 1u);
            EXPECT_NEAR(layout.drawings[0].x1, 400, 1);
        }
    }
}

// One frame around a table and the chart beside it, a rule between them from top to bottom:
// the table keeps its rows and columns, the chart stays a drawing.
TEST(PageAnalysis, FrameAroundATableAndAChartKeepsTheTable) {
    PageSketch page(792, 612);
    // A landscape page whose frame bars are 2 points thick, with a divider from 542 to 544 between
    // the table and the chart.
    page.fills({{24, 30, 769, 32},
                {24, 580, 769, 582},
                {24, 30, 26, 582},
                {767, 30, 769, 582},
                {542, 30, 544, 582}},
               {0, 0, 0});
    // Row rules 110 points apart cross only the table side, from 26 to 542.
    for (int r = 1; r < 5; ++r) page.fill({26, 30 + 110.0 * r, 542, 31 + 110.0 * r}, {0, 0, 0});
    for (int r = 0; r < 5; ++r) {
        page.text("Region" + std::to_string(r), 30, 50 + 110.0 * r);
        page.text(std::to_string(10 * r) + ".5", 300, 50 + 110.0 * r);
    }
    // The chart: its own frame, gridlines and a series across them.
    page.line(560, 60, 750, 60, 0.3);
    page.line(560, 250, 750, 250, 0.3);
    page.line(560, 60, 560, 250, 0.3);
    page.line(750, 60, 750, 250, 0.3);
    // Gridlines of the chart stay inside its own frame, from 560 to 750 across and 60 to 250 down.
    for (double y : {100.0, 140.0, 180.0, 220.0}) page.line(590, y, 740, y, 0.2);
    page.polyline(
        {{590, 230}, {615, 200}, {640, 185}, {665, 150}, {690, 135}, {715, 120}, {740, 90}});
    page.text("Prices", 620, 80);
    const PageLayout layout = page.analyse();
    const auto texts = block_texts(layout);
    ASSERT_EQ(std::count(texts.begin(), texts.end(), "[table]"), 1)
        << ::testing::PrintToString(texts);
    const Table& table = *first_table(layout);
    // The table's box follows the middle of the frame bars, about 25 and 543.
    EXPECT_NEAR(table.box.x0, 25, 1);
    EXPECT_NEAR(table.box.x1, 543, 1);
    EXPECT_EQ(table.rows(), 5);
    // Only the first seven characters of the cell are checked.
    EXPECT_EQ(table.cell_at(4, 0)->text().substr(0, 7), "Region4");
    ASSERT_EQ(layout.drawings.size(), 1u);
    // The drawing starts right of the divider, so none of the table's side is taken into the
    // chart.
    EXPECT_GE(layout.drawings[0].x0, 544);
}

TEST(PageAnalysis, HeadersFootersAndRunningText) {
    // The tracker is kept across the loop and applied page by page, so what it knows grows with
    // each page.
    RunningTextTracker tracker;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        PageSketch page;
        page.model().number = number;
        page.text("Annual report", 72, 40, 9);      // top zone
        // On the first page this line is body text; from the second page on it is also expected in
        // the header, once it has repeated.
        page.text("Chapter one notes", 72, 90, 9);  // body zone, but repeated on every page
        page.paragraph("body", {60, 60, 60, 30}, 72, 130);
        // "1" at size 9 is 4.5 wide, from 295 to 299.5, centred near the middle of the 595-point
        // page.
        page.text(std::to_string(number), 295, 810, 9);  // page number
        PageLayout layout = page.analyse();
        tracker.apply(layout);
        ASSERT_EQ(layout.header.size(), number == 1 ? 1u : 2u);
        EXPECT_EQ(layout.header[0].text(), "Annual report");
        ASSERT_EQ(layout.footer.size(), 1u);
        EXPECT_EQ(layout.footer[0].text(), std::to_string(number));
        EXPECT_EQ(layout.footer[0].alignment, Alignment::Centre);
        // The repeated line leaves the body from page 2 on, which drops the block count from 2 to
        // 1.
        EXPECT_EQ(layout.blocks.size(), number == 1 ? 2u : 1u);
    }
}

// Lines near the page edges are running text only when they stand apart from the body: the
// figures of a borderless table close to the top or bottom stay in the table.
TEST(PageAnalysis, MarginTextStandsApartFromTheBody) {
    using Rows = std::vector<std::vector<std::string>>;
    const Rows stock = {{"Name", "Qty", "Total"},
                        {"Bolts", "120", "1,440.00"},
                        {"Nuts", "80", "960.00"},
                        {"Washers", "45", "90.50"}};
    const Rows sums = {{"Item", "Count", "Sum"},
                       {"Bolts", "12", "144"},
                       {"Nuts", "8", "96"},
                       {"All", "20", "240"}};
    struct Margin {
        std::string text;
        double x;
        double baseline;
    };
    struct Case {
        const char* name;
        const Rows& rows;
        double first_baseline;  // rows 16 points apart, columns 150 points apart
        std::vector<Margin> margins;
        std::vector<std::string> header;
        std::vector<std::string> footer;
    };
    // In the first three cases the table's rows come right up to a page edge, and no line of it
    // may become a header or footer. In the last two cases lines set apart in the margins are
    // expected as running text.
    const Case cases[] = {
        {"table right under the top edge", stock, 60, {}, {}, {}},
        {"table a line further down", stock, 84, {}, {}, {}},
        {"table right above the bottom edge",
         sums,
         770,
         {{"Totals by item, as counted in the spring", 72, 730}},
         {},
         {}},
        {"running header over a table",
         stock,
         100,
         {{"Annual report", 72, 40}},
         {"Annual report"},
         {}},
        {"page numbers in the margins",
         stock,
         300,
         {{"7", 520, 95}, {"Page 7", 280, 815}},
         {"7"},
         {"Page 7"}},
    };
    // Header and footer paragraphs reduced to their texts, in order.
    auto texts = [](const std::vector<Paragraph>& paragraphs) {
        std::vector<std::string> out;
        for (const Paragraph& p : paragraphs) out.push_back(p.text());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSketch page;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (std::size_t col = 0; col < c.rows[r].size(); ++col) {
                // Columns stand 150 points apart from 72, and rows are 16 points apart from
                // first_baseline.
                page.text(c.rows[r][col], 72 + 150 * static_cast<double>(col),
                          c.first_baseline + 16 * static_cast<double>(r));
            }
        }
        for (const Margin& m : c.margins) page.text(m.text, m.x, m.baseline);
        const PageLayout layout = page.analyse();
        EXPECT_EQ(texts(layout.header), c.header);
        EXPECT_EQ(texts(layout.footer), c.footer);
        const auto blocks = block_texts(layout);
        const auto at = std::find(blocks.begin(), blocks.end(), "[table]");
        // Whatever the margins hold, the table must remain with all four rows and three columns.
        ASSERT_NE(at, blocks.end()) << ::testing::PrintToString(blocks);
        const Table& table = layout.blocks[static_cast<std::size_t>(at - blocks.begin())].table;
        ASSERT_EQ(table.rows(), 4);
        ASSERT_EQ(table.columns(), 3);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(table.cell_at(r, col)->text(), c.rows[r][col]) << r << "," << col;
            }
        }
    }
}

TEST(PageAnalysis, PagesWithoutGeometryKeepTheirLines) {
    PageModel page;
    // Spans here have no boxes or baselines; the test expects each one as a block of its own, in
    // the order given.
    page.geometry = false;
    page.width = 595;
    page.height = 842;
    for (const char* line : {"First line", "Second line"}) {
        TextSpan span;
        span.text = line;
        page.spans.push_back(span);
    }
    const PageLayout layout = analyse_page(page);
    EXPECT_EQ(block_texts(layout), (std::vector<std::string>{"First line", "Second line"}));
}

}  // namespace
}  // namespace kestrova::layout
