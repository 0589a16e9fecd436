/*
 * Tests run_cad2pdf end to end. Each case writes a DXF into a temporary directory and converts it
 * into out/nested. It checks the log, progress events and outputs, then parses the PDF content
 * stream into paths and text runs and compares their positions with millimetre targets. As the
 * expected numbers show, the drawing's box is scaled uniformly into a 15 mm margin and centred.
 * For example, a 100 by 100 box on A4 (210 x 297) becomes 180 mm square, with its bottom at (297 -
 * 180) / 2 = 58.5 mm.
 */
#include "core/cad/cad2pdf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "cad/dxf_fixtures.hpp"
#include "core/common/conversion_error.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_content.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using namespace testing;

// Expected positions are written in millimetres and multiplied by this to get PDF points; the
// rounding of 72 / 25.4 stays well inside kTol.
constexpr double kPt = 2.834646;  // points per millimetre
constexpr double kTol = 2e-3;     // points; coordinates pass through single precision

// One stroked path: the operands of its m, l and c operators in order, so each curve adds three
// pairs.
struct DrawnPath {
    std::vector<std::pair<double, double>> points;  // every operand pair, controls included
    int lines = 0;
    int curves = 0;
    bool closed = false;
};

struct DrawnText {
    double size = 0;
    double x = 0;
    double y = 0;
    std::string hex;
};

struct Drawing {
    std::vector<DrawnPath> paths;
    std::vector<DrawnText> texts;
};

// Collects m, l and c operands into the current path until S (stroke) or s (close and stroke) ends
// it, and Tf, Td and Tj values until ET. Other operators are ignored, and a path never stroked is
// dropped.
Drawing read_drawing(const std::string& pdf) {
    Drawing d;
    DrawnPath path;
    DrawnText text;
    for (const ContentOp& op : page_content_ops(pdf)) {
        if (op.op == "m" || op.op == "l" || op.op == "c") {
            // Reads operands in pairs; a trailing odd operand is skipped.
            for (std::size_t i = 0; i + 1 < op.operands.size(); i += 2) {
                path.points.emplace_back(op.number(i), op.number(i + 1));
            }
            path.lines += op.op == "l";
            path.curves += op.op == "c";
        } else if (op.op == "S" || op.op == "s") {
            path.closed = op.op == "s";
            d.paths.push_back(std::exchange(path, {}));
        } else if (op.op == "Tf") {
            text.size = op.number(1);
        } else if (op.op == "Td") {
            text.x = op.number(0);
            text.y = op.number(1);
        } else if (op.op == "Tj") {
            // The raw string token, hex or literal, as written in the stream.
            text.hex = op.operands.at(0);
        } else if (op.op == "ET") {
            d.texts.push_back(std::exchange(text, {}));
        }
    }
    return d;
}

void expect_point(const std::pair<double, double>& actual, double x_mm, double y_mm) {
    EXPECT_NEAR(actual.first, x_mm * kPt, kTol);
    EXPECT_NEAR(actual.second, y_mm * kPt, kTol);
}

class Cad2Pdf : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<ProgressEvent> events;
    // Records every progress event so that tests can compare the whole sequence.
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "cad2pdf"};

    std::string write_dxf(const std::string& name, const DxfPairs& entities) {
        const auto path = dir / name;
        write_file(path, ascii_dxf(dxf_drawing(entities, "AC1027")));  // UTF-8 text
        return path.string();
    }

    ConvertResult run(const std::vector<std::string>& inputs,
                      const std::optional<nlohmann::json>& page_size = std::nullopt) {
        ConvertRequest request;
        request.feature = "cad2pdf";
        request.input = inputs;
        // A nested directory the fixture never creates; a successful run shows that the converter
        // makes it.
        request.outputDir = (dir / "out" / "nested").string();
        if (page_size) request.options["page_size"] = *page_size;
        return run_cad2pdf(request, "cad2pdf", sink);
    }

    // The text of the error that run throws for these inputs.
    std::string error_of(const std::vector<std::string>& inputs) {
        return testing::error_text_of([&] { run(inputs); });
    }

    std::string out(const std::string& name) const {
        return (dir / "out" / "nested" / name).string();
    }
};

// A box from (0,0) to (100,100) on A4 maps (x, y) to (15 + 1.8x, 58.5 + 1.8y) mm.
DxfPairs sample_drawing() {
    DxfPairs e = dxf_line(0, 0, 100, 100);
    e += dxf_circle(50, 50, 10);
    e += dxf_arc(50, 50, 20, 350, 10);
    e += dxf_unsupported();
    e += dxf_lwpolyline({{10, 10}, {20, 10}, {20, 20}});  // open in the file
    e += dxf_polyline({{80, 80}, {90, 90}});
    e += dxf_text(10, 90, 5, " H\u00e9\u4e2d ");
    return e;
}

TEST_F(Cad2Pdf, DrawsEachKindAndCountsEveryEntity) {
    const std::string input = write_dxf("drawing.dxf", sample_drawing());
    const ConvertResult result = run({input});

    // Eight entities are counted, more than the six drawn items checked below.
    EXPECT_EQ(result.log, "CAD→PDF 完成：8 个实体 → drawing.pdf（A4 页面）");
    ASSERT_EQ(result.outputs, std::vector<std::string>{out("drawing.pdf")});
    EXPECT_TRUE(qpdf_check_ok(out("drawing.pdf")));

    // Progress: parse, generate, one report per entity from 40 towards 95, done.
    std::vector<std::pair<int, std::string>> seen;
    for (const auto& e : events) seen.emplace_back(e.progress, e.message);
    std::vector<std::pair<int, std::string>> expected{{10, "正在解析 DXF"}, {40, "正在生成 PDF"}};
    // These match 40 + 55 * i / 8 truncated; i = 1 gives 46.875, so 46, and i = 8 gives 95.
    const int percents[] = {46, 53, 60, 67, 74, 81, 88, 95};
    for (int i = 1; i <= 8; ++i) {
        expected.emplace_back(percents[i - 1], "渲染 " + std::to_string(i) + "/8 个实体");
    }
    expected.emplace_back(100, "已生成 " + out("drawing.pdf"));
    EXPECT_EQ(seen, expected);

    QPDF pdf;
    pdf.processFile(out("drawing.pdf").c_str());
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(),
              "Kestrova CAD Export");
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 1u);

    const Drawing d = read_drawing(out("drawing.pdf"));
    // Line, circle, arc, LWPOLYLINE and POLYLINE; the text is not a path.
    ASSERT_EQ(d.paths.size(), 5u);
    {
        SCOPED_TRACE("line");
        const DrawnPath& p = d.paths[0];
        EXPECT_FALSE(p.closed);
        ASSERT_EQ(p.points.size(), 2u);
        // (0,0) maps to (15, 58.5) and (100,100) to (15 + 180, 58.5 + 180).
        expect_point(p.points[0], 15, 58.5);
        expect_point(p.points[1], 195, 238.5);
    }
    {
        // Centre (50,50) maps to (15 + 90, 58.5 + 90), and radius 10 times 1.8 gives 18.
        SCOPED_TRACE("circle: four quarters around (105, 148.5), radius 18");
        const DrawnPath& p = d.paths[1];
        EXPECT_TRUE(p.closed);
        EXPECT_EQ(p.curves, 4);
        // One move point plus three points for each of the four curves.
        ASSERT_EQ(p.points.size(), 13u);
        const double r = 18, k = 0.551915 * r;
        // The path starts at the top and runs clockwise: points 3, 6 and 9 are the right, bottom
        // and left ends.
        expect_point(p.points[0], 105, 148.5 + r);
        expect_point(p.points[1], 105 + k, 148.5 + r);
        expect_point(p.points[2], 105 + r, 148.5 + k);
        expect_point(p.points[3], 105 + r, 148.5);
        expect_point(p.points[6], 105, 148.5 - r);
        expect_point(p.points[9], 105 - r, 148.5);
        expect_point(p.points[11], 105 - k, 148.5 + r);
        expect_point(p.points[12], 105, 148.5 + r);
    }
    {
        SCOPED_TRACE("arc from 350 to 10 degrees: 20 degrees through 0, not 340");
        const DrawnPath& p = d.paths[2];
        EXPECT_FALSE(p.closed);
        // 65 points make 64 segments of 20/64 degrees, so point 32 lands at exactly 0 degrees.
        ASSERT_EQ(p.points.size(), 65u);
        const double rad = std::numbers::pi / 180;
        const auto at = [&](double deg) {
            return std::pair{15 + 1.8 * (50 + 20 * std::cos(deg * rad)),
                             58.5 + 1.8 * (50 + 20 * std::sin(deg * rad))};
        };
        expect_point(p.points[0], at(350).first, at(350).second);
        expect_point(p.points[32], at(0).first, at(0).second);
        expect_point(p.points[64], at(10).first, at(10).second);
        // Every point lies right of the 10-degree end; the 340-degree way round would swing far to
        // the left.
        for (const auto& point : p.points) EXPECT_GE(point.first, at(10).first * kPt - kTol);
    }
    {
        SCOPED_TRACE("open LWPOLYLINE drawn as a closed triangle");
        const DrawnPath& p = d.paths[3];
        EXPECT_TRUE(p.closed);
        ASSERT_EQ(p.points.size(), 3u);
        // The last vertex (20,20) maps to (15 + 36, 58.5 + 36).
        expect_point(p.points[2], 51, 94.5);
    }
    {
        SCOPED_TRACE("POLYLINE from its VERTEX records, closed");
        const DrawnPath& p = d.paths[4];
        EXPECT_TRUE(p.closed);
        ASSERT_EQ(p.points.size(), 2u);
        // (80,80) maps to (15 + 144, 58.5 + 144).
        expect_point(p.points[0], 159, 202.5);
    }
    ASSERT_EQ(d.texts.size(), 1u);
    // The text at (10,90) maps to (15 + 18, 58.5 + 162), which is 33 and 220.5 below.
    EXPECT_NEAR(d.texts[0].size, 9 * kPt, kTol);  // 5 units * 1.8 mm
    EXPECT_NEAR(d.texts[0].x, 33 * kPt, kTol);
    EXPECT_NEAR(d.texts[0].y, 220.5 * kPt, kTol);
    EXPECT_EQ(d.texts[0].hex, "<2048e920>");  // untrimmed; the CJK character has no WinAnsi code
}

TEST_F(Cad2Pdf, EdgeDrawings) {
    struct Case {
        const char* name;
        DxfPairs entities;
        std::size_t paths;
        // Where the first path's points land, in millimetres.
        std::pair<double, double> first;
        std::pair<double, double> second;
    };
    DxfPairs one_vertex = dxf_line(0, 0, 10, 0);
    one_vertex += dxf_lwpolyline({{10, 10}});
    DxfPairs blank_text = dxf_line(0, 0, 10, 0);
    blank_text += dxf_text(0, 0, 10, "   ");
    const Case cases[] = {
        // Scaled by its height alone (267 / 100) and centred across the page.
        {"single vertical line", dxf_line(5, 0, 5, 100), 1, {105, 15}, {105, 282}},
        // The vertex widens the box to 10 x 10 (scale 18) but draws nothing.
        {"one-vertex polyline", one_vertex, 1, {15, 58.5}, {195, 58.5}},
        // Three spaces at height 10 make the box 18 x 10 (scale 10) and draw nothing.
        {"text of spaces", blank_text, 1, {15, 98.5}, {115, 98.5}},
    };
    // Each case writes over edge.dxf and edge.pdf.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = write_dxf("edge.dxf", c.entities);
        run({input});
        const Drawing d = read_drawing(out("edge.pdf"));
        EXPECT_TRUE(d.texts.empty());
        ASSERT_EQ(d.paths.size(), c.paths);
        ASSERT_EQ(d.paths[0].points.size(), 2u);
        // A looser tolerance than kTol, because these cases use other scales.
        EXPECT_NEAR(d.paths[0].points[0].first, c.first.first * kPt, 1e-2);
        EXPECT_NEAR(d.paths[0].points[0].second, c.first.second * kPt, 1e-2);
        EXPECT_NEAR(d.paths[0].points[1].first, c.second.first * kPt, 1e-2);
        EXPECT_NEAR(d.paths[0].points[1].second, c.second.second * kPt, 1e-2);
    }
}

TEST_F(Cad2Pdf, TinyTextIsSetAtOneMillimetre) {
    DxfPairs e = dxf_line(0, 0, 100, 100);
    // Height 0.01 would scale to 0.018 mm on this 100-unit box; 1 mm is expected instead.
    e += dxf_text(0, 0, 0.01, "x");
    run({write_dxf("tiny.dxf", e)});
    const Drawing d = read_drawing(out("tiny.pdf"));
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_NEAR(d.texts[0].size, kPt, 1e-5);
}

TEST_F(Cad2Pdf, NonFiniteGeometryIsNotDrawn) {
    {
        SCOPED_TRACE("a NaN coordinate: that entity is skipped, the others drawn");
        DxfPairs e = dxf_line(0, 0, 100, 100);
        // A LINE with a NaN start x, and below it a CIRCLE with a NaN radius. Both are counted in
        // the log's 3 but not drawn.
        e += DxfPairs{{0, "LINE"}, {10, "nan"}, {20, "0"}, {11, "5"}, {21, "5"}};
        e += DxfPairs{{0, "CIRCLE"}, {10, "50"}, {20, "50"}, {40, "nan"}};
        const ConvertResult result = run({write_dxf("nan.dxf", e)});
        EXPECT_EQ(result.log, "CAD→PDF 完成：3 个实体 → nan.pdf（A4 页面）");
        EXPECT_TRUE(qpdf_check_ok(out("nan.pdf")));
        const Drawing d = read_drawing(out("nan.pdf"));
        ASSERT_EQ(d.paths.size(), 1u);
        // The end still lands at (195, 238.5), so the skipped entities did not change the fitted
        // box.
        expect_point(d.paths[0].points[1], 195, 238.5);
    }
    {
        SCOPED_TRACE("overflowing entities are left out; the rest is fitted and drawn");
        DxfPairs e = dxf_line(0, 0, 100, 100);
        e += dxf_text(0, 0, 1, "x");
        e += DxfPairs{{0, "LINE"}, {10, "inf"}, {20, "0"}};
        // Both ends are finite, but the 2e308 width overflows a double, so the line is left out.
        e += dxf_line(-1e308, 0, 1e308, 0);
        e += dxf_text(0, 0, std::numeric_limits<double>::infinity(), "big");
        const ConvertResult result = run({write_dxf("inf.dxf", e)});
        EXPECT_EQ(result.log, "CAD→PDF 完成：5 个实体 → inf.pdf（A4 页面）");
        EXPECT_TRUE(qpdf_check_ok(out("inf.pdf")));
        const Drawing d = read_drawing(out("inf.pdf"));
        ASSERT_EQ(d.paths.size(), 1u);
        expect_point(d.paths[0].points[0], 15, 58.5);
        expect_point(d.paths[0].points[1], 195, 238.5);
        ASSERT_EQ(d.texts.size(), 1u);
        // The ASCII-only text is written as a literal string, where the sample drawing's text was
        // hex.
        EXPECT_EQ(d.texts[0].hex, "(x)");
    }
    {
        SCOPED_TRACE("nothing finite remains: no geometry");
        DxfPairs e = dxf_line(-1e308, 0, 1e308, 0);
        e += dxf_text(0, 0, std::numeric_limits<double>::infinity(), "big");
        EXPECT_EQ(error_of({write_dxf("allinf.dxf", e)}),
                  "DXF 中没有可识别的几何实体（仅支持 Line/Circle/Polyline/LwPolyline/Arc/Text）");
        // The conversion fails before writing any file.
        EXPECT_FALSE(std::filesystem::exists(out("allinf.pdf")));
    }
}

TEST_F(Cad2Pdf, PageSizeOption) {
    struct Case {
        std::optional<nlohmann::json> option;
        double width_mm;
        double height_mm;
        const char* page;
    };
    const Case cases[] = {
        {std::nullopt, 210, 297, "A4"},
        {"a4", 210, 297, "A4"},
        {"a3", 297, 420, "A3"},
        {"a2", 420, 594, "A2"},
        {"A3", 210, 297, "A4"},  // matched case-sensitively; the
                                 // log names the page used
        {"letter", 210, 297, "A4"},
        {3, 210, 297, "A4"},  // not text: absent
    };
    // A unit circle gives every page size the same small drawing; only the MediaBox and log are
    // checked.
    const std::string input = write_dxf("sheet.dxf", dxf_circle(0, 0, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option->dump() : "absent");
        const ConvertResult result = run({input}, c.option);
        EXPECT_EQ(result.log,
                  std::string("CAD→PDF 完成：1 个实体 → sheet.pdf（") + c.page + " 页面）");
        QPDF pdf;
        pdf.processFile(out("sheet.pdf").c_str());
        auto box =
            QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/MediaBox");
        // MediaBox items 2 and 3 are the page width and height in points.
        EXPECT_NEAR(box.getArrayItem(2).getNumericValue(), c.width_mm * kPt, kTol);
        EXPECT_NEAR(box.getArrayItem(3).getNumericValue(), c.height_mm * kPt, kTol);
    }
}

TEST_F(Cad2Pdf, InputChecks) {
    const DxfPairs circle = dxf_circle(0, 0, 1);
    EXPECT_EQ(error_of({}), "未提供输入文件");
    const std::string missing = (dir / "missing.dxf").string();
    // The message carries the full path as given.
    EXPECT_EQ(error_of({missing}), "文件不存在：" + missing);

    struct Case {
        const char* name;
        const char* ext;  // in the message; nullptr: accepted
    };
    const Case cases[] = {
        {"PLAN.DXF", nullptr}, {"plan.dwg", "dwg"}, {"plan", ""}, {"plan.DXF.bak", "bak"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = write_dxf(c.name, circle);
        if (!c.ext) {
            // The output keeps the input stem's case and takes .pdf in place of the extension.
            EXPECT_EQ(run({input}).outputs, std::vector<std::string>{out("PLAN.pdf")});
        } else {
            EXPECT_EQ(error_of({input}), std::string("暂仅支持 .dxf 格式的 CAD 文件（当前：.") +
                                             c.ext + "）。DWG 解码需原生库，超出 v1 范围。");
        }
    }

    // Only the first input is converted.
    const std::string second = write_dxf("second.dxf", circle);
    events.clear();
    EXPECT_EQ(run({write_dxf("first.dxf", circle), second}).outputs,
              std::vector<std::string>{out("first.pdf")});
    // No output appears for the second input.
    EXPECT_FALSE(std::filesystem::exists(out("second.pdf")));
}

TEST_F(Cad2Pdf, DrawingsThatCannotBeConverted) {
    events.clear();
    EXPECT_EQ(error_of({write_dxf("blocks.dxf", dxf_unsupported())}),
              "DXF 中没有可识别的几何实体（仅支持 Line/Circle/Polyline/LwPolyline/Arc/Text）");
    // Only the 10 percent parsing event comes before the failure; no generation event is sent.
    ASSERT_EQ(events.size(), 1u);  // stops after parsing
    EXPECT_EQ(events[0].progress, 10);

    const auto garbage = dir / "garbage.dxf";
    write_file(garbage, "just some text\n");
    EXPECT_EQ(error_of({garbage.string()}),
              "DXF 解析失败：not a DXF file (it does not begin with a SECTION)");
    EXPECT_FALSE(std::filesystem::exists(out("garbage.pdf")));
}

}  // namespace
}  // namespace kestrova
