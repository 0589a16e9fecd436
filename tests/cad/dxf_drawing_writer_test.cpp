/*
 * Checks build_drawing_dxf, which writes page models as one DXF drawing in millimetres. A sample
 * drawing with one path or text of each kind is written once, read back by ezdxf through
 * dump_with_ezdxf, and the dumped records are checked for positions, layers, colours, text
 * placement and font styles. Other tests read the text with parse_dxf or search the raw DXF text.
 * Page coordinates are in points with y running down, so each expected value is scaled by kMm and
 * flipped against its page height.
 */
#include "core/cad/dxf_drawing_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "cad/ezdxf_dump.hpp"
#include "core/cad/dxf_reader.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

using namespace testing;
using layout::PageModel;
using layout::PathSegment;
using layout::PathShape;
using layout::Point;
using layout::Rgb;
using layout::TextSpan;
using Kind = PathSegment::Kind;

// Millimetres per point: 25.4 / 72, about 0.3528.
constexpr double kMm = 25.4 / 72;
constexpr double kTolerance = 0.01;  // millimetres

PathSegment move(double x, double y) {
    return {Kind::Move, {x, y}, {}, {}};
}
PathSegment line(double x, double y) {
    return {Kind::Line, {x, y}, {}, {}};
}
PathSegment curve(Point c1, Point c2, Point p) {
    return {Kind::Curve, p, c1, c2};
}
PathSegment close() {
    return {Kind::Close, {}, {}, {}};
}

PathShape stroked(std::vector<PathSegment> segments, Rgb colour, double width) {
    PathShape path;
    path.segments = std::move(segments);
    path.stroke = colour;
    path.line_width = width;
    return path;
}

PathShape filled(std::vector<PathSegment> segments, Rgb colour) {
    PathShape path;
    path.segments = std::move(segments);
    path.fill = colour;
    return path;
}

// The usual four-Bézier circle, clockwise on the page.
std::vector<PathSegment> circle(double cx, double cy, double r) {
    // The handle length for each quarter is 0.5523 times the radius.
    const double k = 0.5523 * r;
    return {move(cx, cy - r),
            curve({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}),
            curve({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}),
            curve({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}),
            curve({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}),
            close()};
}

TextSpan span(std::string text, double x, double baseline, double size, double width,
              std::string font = "Helvetica") {
    TextSpan s;
    s.text = std::move(text);
    // The box reaches 0.8 of the size above the baseline and 0.2 below it, with y growing down the
    // page.
    s.box = {x, baseline - 0.8 * size, x + width, baseline + 0.2 * size};
    s.baseline = baseline;
    s.font_name = std::move(font);
    s.font_size = size;
    return s;
}

// A drawing with one of each kind on a 200 x 100 pt page and a line on a second, smaller page.
std::vector<PageModel> drawing() {
    PageModel one;
    one.number = 1;
    one.width = 200;
    one.height = 100;
    // The white full-page fill is expected on BACKGROUND as a closed outline, not as a hatch.
    one.paths.push_back(
        filled({move(0, 0), line(200, 0), line(200, 100), line(0, 100), close()}, {255, 255, 255}));
    one.paths.push_back(stroked({move(10, 10), line(110, 10)}, {0, 0, 0}, 1.0));
    one.paths.push_back(stroked({move(20, 20), line(60, 20), line(60, 50), line(20, 50), close()},
                                {255, 0, 0}, 0.5));
    one.paths.push_back(stroked(circle(150, 50, 20), {0, 0, 255}, 0.25));
    // A quarter arc from the circle's lowest point (on the page) to its rightmost.
    const double k = 0.5523 * 15;
    one.paths.push_back(stroked({move(100, 85), curve({100 + k, 85}, {115, 70 + k}, {115, 70})},
                                {0, 128, 0}, 0.25));
    // Its handles do not lie on any one circle, so it must come out as a spline.
    one.paths.push_back(
        stroked({move(120, 90), curve({130, 80}, {140, 99}, {150, 90})}, {0, 128, 0}, 0.25));
    one.paths.push_back(
        filled({move(170, 80), line(190, 80), line(180, 95), close()}, {255, 128, 0}));

    one.spans.push_back(span("Label", 30, 80, 10, 25));
    one.spans.push_back(span("50%", 100, 80, 10, 15));  // far away: its own entity
    TextSpan up = span("Up", 0, 0, 8, 0);
    up.rotation = 90;
    up.angle = 90;
    up.box = {5, 60, 13, 70};  // reads upward, baseline at x = 12
    up.baseline = 12;
    one.spans.push_back(up);
    TextSpan cjk = span("图纸", 30, 95, 6, 12, "SimSun");
    cjk.colour = {200, 0, 0};
    one.spans.push_back(cjk);
    // "first", with space_after set, and "line" share one baseline and join into "first line";
    // "second line", 6 pt lower, becomes the next line. These three spans make the one MTEXT.
    one.spans.push_back(span("first", 120, 20, 5, 10));
    one.spans.back().space_after = true;
    one.spans.push_back(span("line", 131, 20, 5, 8));
    one.spans.push_back(span("second line", 120, 26, 5, 22));

    PageModel two;
    two.number = 2;
    two.width = 100;
    two.height = 50;
    two.paths.push_back(stroked({move(0, 50), line(100, 0)}, {0, 0, 0}, 2.0));
    return {one, two};
}

std::vector<DumpedRecord> records_of(const std::vector<DumpedRecord>& all, const std::string& kind,
                                     const std::string& layer = {}) {
    std::vector<DumpedRecord> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const DumpedRecord& r) {
        // An empty layer matches records on any layer.
        return r.kind == kind && (layer.empty() || r.layer == layer);
    });
    return out;
}

void expect_numbers(const DumpedRecord& record, const std::vector<double>& expected,
                    const std::string& what) {
    ASSERT_EQ(record.numbers.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(record.numbers[i], expected[i], kTolerance) << what << " number " << i;
    }
}

// The drawing is written and read by ezdxf once for all cases.
class DrawingDxf : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Runs once for the whole suite; without ezdxf it returns early and leaves records empty,
        // and SetUp then skips every test.
        if (!have_ezdxf()) return;
        doc = build_drawing_dxf(drawing());
        TempDir dir;
        write_file(dir / "drawing.dxf", doc.text);
        records = dump_with_ezdxf((dir / "drawing.dxf").string());
    }

    void SetUp() override {
        if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
        // Only reached when ezdxf is present, so an empty dump here means the file could not be
        // read.
        ASSERT_FALSE(records.empty()) << "ezdxf could not read the drawing";
    }

    // Shared by all the tests in the suite and filled only by SetUpTestSuite.
    static inline DxfDrawingDocument doc;
    static inline std::vector<DumpedRecord> records;
};

TEST_F(DrawingDxf, GeometryLandsInMillimetresOnColourLayers) {
    expect_numbers(records_of(records, "HEADER").at(0), {4}, "$INSUNITS millimetres");

    const auto lines = records_of(records, "LINE", "RGB_000000");
    ASSERT_EQ(lines.size(), 2u);
    // Page y 10 flips to 100 - 10 = 90. The last number is the line weight: 1 pt is 0.353 mm,
    // written as 35 hundredths of a millimetre, and the 2 pt line below gets 70.
    expect_numbers(lines[0], {10 * kMm, 90 * kMm, 110 * kMm, 90 * kMm, 35}, "black line");
    // Page two sits to the right of page one, after a gap; its point (0, 50) flips to y 0 against
    // its own height of 50.
    const double page_two = 200 * kMm + kPageGapMm;
    expect_numbers(lines[1], {page_two, 0, page_two + 100 * kMm, 50 * kMm, 70}, "second page");

    const auto rectangles = records_of(records, "LWPOLYLINE", "RGB_FF0000");
    ASSERT_EQ(rectangles.size(), 1u);
    // After the closed flag and the weight 18 for 0.5 pt come the corners (20,20), (60,20),
    // (60,50), (20,50), with y flipped to 80, 80, 50, 50.
    expect_numbers(
        rectangles[0],
        {1, 18, 20 * kMm, 80 * kMm, 60 * kMm, 80 * kMm, 60 * kMm, 50 * kMm, 20 * kMm, 50 * kMm},
        "closed rectangle");

    const auto circles = records_of(records, "CIRCLE", "RGB_0000FF");
    ASSERT_EQ(circles.size(), 1u);
    expect_numbers(circles[0], {150 * kMm, 50 * kMm, 20 * kMm}, "circle");

    const auto arcs = records_of(records, "ARC", "RGB_008000");
    ASSERT_EQ(arcs.size(), 1u);
    // Centre (100, 70) on the page; the arc runs from 270 to 360 degrees with y up.
    expect_numbers(arcs[0], {100 * kMm, 30 * kMm, 15 * kMm, 270, 0}, "arc");

    const auto splines = records_of(records, "SPLINE", "RGB_008000");
    ASSERT_EQ(splines.size(), 1u);
    // Degree 3, then the four control points, with page y 90, 80, 99, 90 flipped to 10, 20, 1, 10.
    expect_numbers(
        splines[0],
        {3, 120 * kMm, 10 * kMm, 130 * kMm, 20 * kMm, 140 * kMm, 1 * kMm, 150 * kMm, 10 * kMm},
        "spline");

    const auto hatches = records_of(records, "HATCH", "RGB_FF8000");
    ASSERT_EQ(hatches.size(), 1u);
    // The triangle's page y values 80, 80 and 95 flip to 20, 20 and 5.
    expect_numbers(hatches[0], {1, 1, 170 * kMm, 20 * kMm, 190 * kMm, 20 * kMm, 180 * kMm, 5 * kMm},
                   "solid hatch");

    const auto background = records_of(records, "LWPOLYLINE", "BACKGROUND");
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].numbers.at(0), 1) << "white fill as a closed outline";

    const auto borders = records_of(records, "LWPOLYLINE", "PAGE_BORDER");
    ASSERT_EQ(borders.size(), 2u);
    expect_numbers(borders[1],
                   {1, -1, page_two, 0, page_two + 100 * kMm, 0, page_two + 100 * kMm, 50 * kMm,
                    page_two, 50 * kMm},
                   "second page border");

    // Two lines plus the rectangle, circle, arc, spline, hatch and background make 8; four TEXT
    // entities and one MTEXT make the 5 text entities.
    EXPECT_EQ(doc.geometry_entities, 8u);  // borders not counted
    EXPECT_EQ(doc.text_entities, 5u);
}

TEST_F(DrawingDxf, LayersKeepTrueColours) {
    struct Case {
        std::string layer;
        double colour_index;
        double true_colour;
    };
    // Black, red and blue must have these exact colour indices; a 0 here means the index only has
    // to be positive. Black, border and text layers expect -1 where the others carry their exact
    // colour value.
    const Case cases[] = {
        {"RGB_000000", 7, -1},
        {"RGB_FF0000", 1, 0xFF0000},
        {"RGB_0000FF", 5, 0x0000FF},
        {"RGB_008000", 0, 0x008000},
        {"RGB_FF8000", 0, 0xFF8000},
        {"PAGE_BORDER", 8, -1},
        {"TEXT", 7, -1},
    };
    const auto layers = records_of(records, "LAYER");
    for (const auto& c : cases) {
        const auto it = std::find_if(layers.begin(), layers.end(),
                                     [&](const DumpedRecord& r) { return r.layer == c.layer; });
        ASSERT_NE(it, layers.end()) << c.layer;
        if (c.colour_index != 0) {
            EXPECT_EQ(it->numbers.at(0), c.colour_index) << c.layer;
        }
        EXPECT_GT(it->numbers.at(0), 0) << c.layer;
        EXPECT_EQ(it->numbers.at(1), c.true_colour) << c.layer;
    }
}

TEST_F(DrawingDxf, TextKeepsPositionHeightRotationAndFont) {
    // Heights are capital heights: the font size times arial's capital height, in millimetres.
    constexpr double kCaps = 0.716 * kMm;
    // Each single-line span becomes a TEXT, in the order the spans were added; the multi-line
    // block is an MTEXT, checked further down.
    const auto texts = records_of(records, "TEXT", "TEXT");
    ASSERT_EQ(texts.size(), 4u);
    struct Case {
        std::string value;
        std::string style;
        std::vector<double> numbers;  // x y height rotation halign ax ay true-colour
    };
    const Case cases[] = {
        {"Label", "Helvetica", {30 * kMm, 20 * kMm, 10 * kCaps, 0, 5, 55 * kMm, 20 * kMm, -1}},
        {"50%%%", "Helvetica", {100 * kMm, 20 * kMm, 10 * kCaps, 0, 5, 115 * kMm, 20 * kMm, -1}},
        {"Up", "Helvetica", {12 * kMm, 30 * kMm, 8 * kCaps, 90, 5, 12 * kMm, 40 * kMm, -1}},
        {"图纸",
         "SimSun_CJK",
         {30 * kMm, 5 * kMm, 6 * 0.7 * kMm, 0, 5, 42 * kMm, 5 * kMm, 0xC80000}},
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, cases[i].value);
        EXPECT_EQ(texts[i].style, cases[i].style) << cases[i].value;
        expect_numbers(texts[i], cases[i].numbers, cases[i].value);
    }

    const auto blocks = records_of(records, "MTEXT", "TEXT");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, "first line\\nsecond line");
    // Attached at the top left: the first baseline lies one text height below.
    expect_numbers(blocks[0], {120 * kMm, 80 * kMm + 5 * kCaps, 5 * kCaps}, "text block");

    const auto styles = records_of(records, "STYLE");
    // In STYLE records the dump puts the style name in layer and the font file in text.
    const auto cjk = std::find_if(styles.begin(), styles.end(),
                                  [](const DumpedRecord& r) { return r.layer == "SimSun_CJK"; });
    ASSERT_NE(cjk, styles.end());
    EXPECT_EQ(cjk->text, "simsun.ttc");
}

TEST(DrawingDxfText, OurOwnReaderReadsItBack) {
    const DxfDrawingDocument doc = build_drawing_dxf(drawing());
    // Reads the text back with parse_dxf, without ezdxf, so this test always runs.
    const DxfDrawing read = parse_dxf(doc.text);
    std::size_t lines = 0, circles = 0, arcs = 0, polylines = 0, texts = 0;
    for (const auto& e : read.entities) {
        lines += std::holds_alternative<DxfLine>(e);
        circles += std::holds_alternative<DxfCircle>(e);
        arcs += std::holds_alternative<DxfArc>(e);
        polylines += std::holds_alternative<DxfPolyline>(e);
        if (const auto* t = std::get_if<DxfText>(&e)) {
            ++texts;
            EXPECT_GT(t->height, 0);
        }
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(circles, 1u);
    EXPECT_EQ(arcs, 1u);
    EXPECT_EQ(polylines, 4u);  // rectangle, background, two page borders
    EXPECT_EQ(texts, 4u);
}

TEST(DrawingDxfText, TextAPageDrawsInvisiblyStaysOnALayerThatIsOff) {
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // The words over a scan are drawn in an invisible mode; the page beside it is ordinary.
    PageModel scan;
    // Both pages carry one span at the same place; only text_invisible and the words differ.
    scan.width = scan.height = 100;
    scan.text_invisible = true;
    scan.spans.push_back(span("hidden", 10, 20, 10, 30));
    PageModel plain = scan;
    plain.text_invisible = false;
    plain.spans.front().text = "shown";
    TempDir dir;
    write_file(dir / "scan.dxf", build_drawing_dxf({scan, plain}).text);
    const auto records = dump_with_ezdxf((dir / "scan.dxf").string());

    const auto hidden = records_of(records, "TEXT", "TEXT_HIDDEN");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].text, "hidden");
    const auto shown = records_of(records, "TEXT", "TEXT");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "shown");
    const auto layers = records_of(records, "LAYER");
    const auto off = std::find_if(layers.begin(), layers.end(),
                                  [](const DumpedRecord& r) { return r.layer == "TEXT_HIDDEN"; });
    ASSERT_NE(off, layers.end());
    EXPECT_LT(off->numbers.at(0), 0) << "a layer with a negative colour is off";
}

TEST(DrawingDxfText, LongTextBlocksSplitOnCharacterBoundaries) {
    PageModel page;
    page.width = page.height = 500;
    std::string long_line;
    // Each of the two characters takes 3 bytes in UTF-8: 100 * 2 * 3 = 600.
    for (int i = 0; i < 100; ++i) long_line += "墨衡";  // 600 bytes
    page.spans.push_back(span(long_line, 10, 20, 5, 400));
    // Braces and a backslash, which the block must escape; on the next baseline this span joins
    // the same MTEXT.
    page.spans.push_back(span("{x}\\y", 10, 26, 5, 20));
    const std::string text = build_drawing_dxf({page}).text;
    const std::size_t mtext = text.find("\nMTEXT\n");
    ASSERT_NE(mtext, std::string::npos);
    // Pieces under group 3 hold whole characters; the escaped braces and backslash end it.
    std::size_t pieces = 0;
    // Walks the group-3 pieces between the MTEXT and its group 7. Each must be at most 250 bytes
    // and a multiple of 3 bytes long, so no 3-byte character is split.
    for (std::size_t at = text.find("\n3\n", mtext);
         at != std::string::npos && at < text.find("\n7\n", mtext);
         at = text.find("\n3\n", at + 1)) {
        const std::size_t start = at + 3, end = text.find('\n', start);
        EXPECT_LE(end - start, 250u);
        EXPECT_EQ((end - start) % 3, 0u) << "a character was cut";
        ++pieces;
    }
    EXPECT_EQ(pieces, 2u);
    EXPECT_NE(text.find("\\P\\{x\\}\\\\y\n7\n"), std::string::npos);
}

TEST(DrawingDxfText, PagesWithoutGeometryListTheirLinesDownThePage) {
    // The text fallback gives lines without box or size.
    PageModel page;
    page.width = 200;
    page.height = 100;
    page.geometry = false;
    for (const char* text : {"first", "second"}) {
        TextSpan s;
        s.text = text;
        page.spans.push_back(s);
    }
    const std::string text = build_drawing_dxf({page}).text;
    // One block of 10 pt type, its first baseline 36 pt from the top-left corner: capitals
    // 7.16 pt high.
    EXPECT_NE(text.find("\n10\n12.7\n20\n25.103667\n30\n0.0\n40\n2.525889\n"), std::string::npos);
    // The two lines are joined by the paragraph code \P into one block.
    EXPECT_NE(text.find("\n1\nfirst\\Psecond\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
