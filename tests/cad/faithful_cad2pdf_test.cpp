/*
 * Runs run_cad2pdf on DXF files written into a temporary directory and checks the PDFs with qpdf,
 * the content-operator parser and pdftotext. The FaithfulCad2Pdf fixture owns the directory and a
 * progress sink. write saves a DxfParts drawing and returns its path, run converts it with the
 * given JSON options into dir/out, and out names a result there. stable_bytes and ops_with_dashes
 * read a result back: the first for byte comparison between runs, the second to see each stroke's
 * dash pattern even when it comes through a named graphics state. The tests cover the layout
 * switch, stroke styling, dash sharing and limits, embedded CJK fonts, text alignment, page size
 * and orientation, and error and log text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <sstream>

#include "cad/faithful_fixtures.hpp"
#include "core/cad/cad2pdf.hpp"
#include "core/cad/faithful/faithful_page.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_content.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using namespace testing;

// Points per millimetre: A4's 210 mm becomes 210 × 2.834646 ≈ 595.28 in the MediaBox.
constexpr double kPt = 2.834646;

class FaithfulCad2Pdf : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<ProgressEvent> events;
    // Every progress event that run_cad2pdf reports is appended to events.
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "cad2pdf"};

    // Writes dxf_file(parts) under dir and returns the full path as a string for request.input.
    std::string write(const std::string& name, const DxfParts& parts) {
        const auto path = dir / name;
        write_file(path, dxf_file(parts));
        return path.string();
    }

    // Each request has one input and a fixed output directory, so each result lands at out(stem +
    // ".pdf"), and a later run of the same input writes to the same name. Each top-level JSON
    // option is copied into request.options by key.
    ConvertResult run(const std::string& input, const nlohmann::json& options) {
        ConvertRequest request;
        request.feature = "cad2pdf";
        request.input = {input};
        request.outputDir = (dir / "out").string();
        for (const auto& [key, value] : options.items()) request.options[key] = value;
        return run_cad2pdf(request, "cad2pdf", sink);
    }

    std::string out(const std::string& name) const { return (dir / "out" / name).string(); }
};

// The document without what changes from run to run (dates and file identifier).
std::string stable_bytes(const std::string& path) {
    // Only the page sizes, each font resource fully resolved under its resource name, and the
    // fully decoded content streams are gathered, page by page. Nothing else in the file enters
    // the comparison.
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::string text;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        text += page.getObjectHandle().getKey("/MediaBox").unparse();
        auto fonts = page.getObjectHandle().getKey("/Resources").getKey("/Font");
        for (const std::string& key : fonts.getKeys()) {
            text += key + fonts.getKey(key).unparseResolved();
        }
        for (auto& stream : page.getPageContents()) {
            const auto data = stream.getStreamData(qpdf_dl_all);
            text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    return text;
}

// The first page's operations, each "/Dn gs" replaced by the "d" its graphics state stands for.
std::vector<ContentOp> ops_with_dashes(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto states = QPDFPageDocumentHelper(pdf)
                      .getAllPages()
                      .at(0)
                      .getObjectHandle()
                      .getKey("/Resources")
                      .getKey("/ExtGState");
    std::vector<ContentOp> ops = page_content_ops(path);
    // Every gs operand is looked up in the first page's ExtGState and read as a dash state. /D
    // item 0 is the dash array and item 1 the phase, both kept as PDF text, e.g. "[10 5]" and "0".
    for (ContentOp& op : ops) {
        if (op.op != "gs") continue;
        auto dash = states.getKey(op.operands.at(0)).getKey("/D");
        op = {"d", {dash.getArrayItem(0).unparse(), dash.getArrayItem(1).unparse()}};
    }
    return ops;
}

// The option-free run is the baseline. "basic", an unknown value and the upper-case spelling must
// all give the same pages as no option at all.
TEST_F(FaithfulCad2Pdf, BasicLayoutIsTodaysOutput) {
    DxfParts parts;
    parts.entities = dxf_line(0, 0, 10, 10) + dxf_circle(5, 5, 2) + dxf_text(0, 0, 1, "Hi");
    const std::string input = write("plain.dxf", parts);
    run(input, nlohmann::json::object());
    const std::string absent = stable_bytes(out("plain.pdf"));
    for (const char* layout : {"basic", "unknown", "FAITHFUL"}) {
        SCOPED_TRACE(layout);
        run(input, {{"layout", layout}});
        EXPECT_EQ(stable_bytes(out("plain.pdf")), absent);
    }
    EXPECT_NE(absent.find("/Helvetica"), std::string::npos);  // the plain path's own font
}

TEST_F(FaithfulCad2Pdf, ColoursWeightsAndDashesInTheContent) {
    DxfParts parts;
    parts.tables = dxf_ltype("DASHED", {10, -5});
    parts.tables += dxf_layer("RED", 1, 0, "DASHED", 50);
    // The first line sets nothing but its layer, so its red colour, 0.5 mm weight and dashes must
    // come from layer RED and its line type DASHED.
    DxfPairs on_red = dxf_line(0, 0, 100, 0);
    on_red[1].second = "RED";
    parts.entities = on_red;
    // Group 62 colour 5 and 370 weight 100 are set on the entity itself. Weights are hundredths of
    // a millimetre, so 100 is 1.0 mm, about 2.83 pt.
    parts.entities += with(dxf_line(0, 50, 100, 50), {{62, "5"}, {370, "100"}});
    // True colour 0x00FF80 is red 0, green 255 and blue 128, and 128 / 255 gives the 0.5019608
    // expected below.
    parts.entities += with(dxf_circle(50, 25, 10), {{420, std::to_string(0x00FF80)}});
    const ConvertResult result = run(write("style.dxf", parts), {{"layout", "faithful"}});
    // The log must count all three entities and name the output file and the A4 page.
    EXPECT_EQ(result.log, "CAD→PDF 完成：3 个实体 → style.pdf（A4 页面）");
    EXPECT_TRUE(qpdf_check_ok(out("style.pdf")));

    // Collect the state each stroke is made with.
    struct Drawn {
        std::string colour;
        // 1 is the PDF default line width, which holds until a w operator appears.
        double width = 1;
        std::vector<double> dashes;
    };
    std::vector<Drawn> strokes;
    Drawn state;
    for (const ContentOp& op : ops_with_dashes(out("style.pdf"))) {
        if (op.op == "RG")
            state.colour = op.operands[0] + " " + op.operands[1] + " " + op.operands[2];
        if (op.op == "w") state.width = op.number(0);
        if (op.op == "d") {
            state.dashes.clear();
            // The operand is the array text, e.g. "[51.02 25.51]"; dropping the brackets leaves
            // the numbers to stream.
            std::istringstream in(op.operands[0].substr(1, op.operands[0].size() - 2));
            for (double v; in >> v;) state.dashes.push_back(v);
        }
        // Each stroke operator, open (S) or closing (s), records the colour, width and dashes in
        // force at that point.
        if (op.op == "S" || op.op == "s") strokes.push_back(state);
    }
    ASSERT_EQ(strokes.size(), 3u);
    // The drawing is 100 units wide on 180 mm: 1.8 mm per unit.
    EXPECT_EQ(strokes[0].colour, "1 0 0");
    EXPECT_NEAR(strokes[0].width, 0.5 * kPt, 1e-3);
    ASSERT_EQ(strokes[0].dashes.size(), 2u);
    EXPECT_NEAR(strokes[0].dashes[0], 10 * 1.8 * kPt, 1e-2);
    EXPECT_NEAR(strokes[0].dashes[1], 5 * 1.8 * kPt, 1e-2);
    EXPECT_EQ(strokes[1].colour, "0 0 1");
    EXPECT_NEAR(strokes[1].width, 1.0 * kPt, 1e-3);
    EXPECT_TRUE(strokes[1].dashes.empty());
    // The circle sets no weight, so it gets the 0.25 mm default checked next.
    EXPECT_EQ(strokes[2].colour, "0 1 0.5019608");
    EXPECT_NEAR(strokes[2].width, 0.25 * kPt, 1e-3);
}

// Switching line type at every entity once rewrote the whole pattern each time.
TEST_F(FaithfulCad2Pdf, EachDashPatternIsWrittenOnce) {
    DxfParts parts;
    std::vector<double> long_pattern;
    // The 40 entries alternate dash 2 and gap 1; negative values are gaps in a DXF line type.
    for (int i = 0; i < 40; ++i) long_pattern.push_back(i % 2 == 0 ? 2 : -1);
    parts.tables = dxf_ltype("LONG", long_pattern) + dxf_ltype("SHORT", {4, -2});
    for (int i = 0; i < 30; ++i) {
        const double y = i * 3;
        // Group 6 picks the line type per entity, alternating so that the pattern changes at every
        // line.
        parts.entities += with(dxf_line(0, y, 100, y), {{6, i % 2 == 0 ? "LONG" : "SHORT"}});
    }
    run(write("switching.dxf", parts), {{"layout", "faithful"}});
    const std::string pdf = out("switching.pdf");
    EXPECT_TRUE(qpdf_check_ok(pdf));
    int inline_dashes = 0;
    std::set<std::string> named;
    for (const ContentOp& op : page_content_ops(pdf)) {
        inline_dashes += op.op == "d";
        if (op.op == "gs") named.insert(op.operands.at(0));
    }
    // Patterns must reach the content only as named graphics states, one per line type however
    // often it switches.
    EXPECT_EQ(inline_dashes, 0);
    EXPECT_EQ(named.size(), 2u);
    std::vector<double> runs;
    for (const ContentOp& op : ops_with_dashes(pdf)) {
        // Only the LONG array's text can reach 40 characters, and it must keep all 40 runs, none
        // dropped or merged.
        if (op.op != "d" || op.operands[0].size() < 40) continue;
        std::istringstream in(op.operands[0].substr(1, op.operands[0].size() - 2));
        for (double v; in >> v;) runs.push_back(v);
        break;
    }
    EXPECT_EQ(runs.size(), 40u);
}

// Extreme scales once gave an all-zero dash array (invalid) or dashes that hid the line.
TEST_F(FaithfulCad2Pdf, ExtremeDashesStayValidAndVisible) {
    struct Case {
        const char* what;
        DxfPairs header;
        std::vector<double> pattern;
    };
    // The four cases push a pattern until its runs would overflow or vanish: a huge $LTSCALE, huge
    // runs, a tiny $LTSCALE, and zero-length dots with near-zero gaps.
    const std::vector<Case> cases = {
        {"$LTSCALE 1e300", {{9, "$LTSCALE"}, {40, "1e300"}}, {10, -5}},
        {"dashes of 1e300", {}, {1e300, -1e300}},
        {"$LTSCALE 1e-300", {{9, "$LTSCALE"}, {40, "1e-300"}}, {10, -5}},
        {"dots with vanishing gaps", {}, {0, -1e-300}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxfParts parts;
        parts.header = c.header;
        parts.tables = dxf_ltype("ODD", c.pattern);
        // One line uses ODD and one is solid, so each file must stroke exactly two paths.
        parts.entities = with(dxf_line(0, 0, 100, 0), {{6, "ODD"}});
        parts.entities += dxf_line(0, 50, 100, 50);
        const std::string name = "odd" + std::to_string(k++);
        run(write(name + ".dxf", parts), {{"layout", "faithful"}});
        const std::string pdf = out(name + ".pdf");
        EXPECT_TRUE(qpdf_check_ok(pdf));
        int strokes = 0;
        for (const ContentOp& op : ops_with_dashes(pdf)) {
            strokes += op.op == "S";
            if (op.op != "d") continue;
            std::istringstream in(op.operands[0].substr(1, op.operands[0].size() - 2));
            std::vector<double> runs;
            for (double v; in >> v;) runs.push_back(v);
            if (runs.empty()) continue;  // solid
            bool any_gap = false;
            bool any_dash = false;
            // Even indexes are dashes and odd ones gaps; at least one of each must be positive,
            // and every value finite.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_TRUE(std::isfinite(runs[i]));
                if (i % 2 == 0) {
                    any_dash = any_dash || runs[i] > 0;
                } else {
                    any_gap = any_gap || runs[i] > 0;
                }
            }
            EXPECT_TRUE(any_gap) << op.operands[0];
            // A dash longer than the page's diagonal draws the line from its start.
            EXPECT_TRUE(any_dash) << op.operands[0];
        }
        EXPECT_EQ(strokes, 2);
    }
}

TEST_F(FaithfulCad2Pdf, ChineseAndLatinTextIsEmbeddedAndSearchable) {
    if (!testing::have_chinese_face()) {
        GTEST_SKIP() << "no Chinese face is installed (fonts-noto-cjk or fonts-wqy-zenhei); "
                        "the Chinese text cannot be drawn";
    }
    DxfParts parts;
    parts.entities = dxf_line(0, 0, 100, 0);
    parts.entities += dxf_text(0, 10, 5, "总平面图 Plan %%c50");
    // The MTEXT has a font switch in braces and a \P paragraph break, and only the plain words may
    // reach the extracted text.
    parts.entities +=
        DxfPairs{{0, "MTEXT"}, {10, "0"}, {20, "40"}, {40, "4"}, {1, "{\\f宋体;说明}\\P第二行"}};
    run(write("cjk.dxf", parts), {{"layout", "faithful"}});
    ASSERT_TRUE(qpdf_check_ok(out("cjk.pdf")));
    const std::string text = pdftotext(out("cjk.pdf"));
    // %%c50 in the TEXT must come out as the diameter sign followed by 50.
    for (const char* expected : {"总平面图 Plan ⌀50", "说明", "第二行"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
    }

    QPDF pdf;
    pdf.processFile(out("cjk.pdf").c_str());
    auto fonts = QPDFPageDocumentHelper(pdf)
                     .getAllPages()
                     .at(0)
                     .getObjectHandle()
                     .getKey("/Resources")
                     .getKey("/Font");
    ASSERT_FALSE(fonts.getKeys().empty());
    for (const std::string& key : fonts.getKeys()) {
        SCOPED_TRACE(key);
        auto font = fonts.getKey(key);
        // Each font must be a Type 0 font over a TrueType CIDFont with a ToUnicode map, which is
        // what lets pdftotext return the Unicode text checked above.
        EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type0");
        EXPECT_TRUE(font.getKey("/ToUnicode").isStream());
        auto cid = font.getKey("/DescendantFonts").getArrayItem(0);
        EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType2");
        const std::string name = cid.getKey("/BaseFont").getName();
        // getName keeps the leading slash, so in a subset name such as "/ABCDEF+Font" the
        // six-letter tag fills positions 1–6 and '+' sits at 7.
        EXPECT_EQ(name[7], '+') << name;  // a subset's tag
        auto file = cid.getKey("/FontDescriptor").getKey("/FontFile2");
        ASSERT_TRUE(file.isStream());
        // A subset, far smaller than a whole CJK font (several megabytes).
        EXPECT_LT(file.getStreamData(qpdf_dl_all)->getSize(), 600'000u);
    }
    // The whole PDF stays under this size only if every font in it is subset.
    EXPECT_LT(std::filesystem::file_size(out("cjk.pdf")), 400'000u);
}

TEST_F(FaithfulCad2Pdf, AlignedTextEndsAtItsAnchor) {
    // A frame 0..100 with text right-aligned at x 100 and centred on x 50: the words' boxes,
    // as a text extractor sees them, must end and sit there.
    DxfParts parts;
    // The two frame lines span x 0 to 100 and give the left and right edges read from the m and l
    // operators below.
    parts.entities = dxf_line(0, 0, 100, 0) + dxf_line(100, 0, 100, 40);
    // Both texts keep insert point 0 0 and get their position only from the 11/21 alignment point,
    // so drawing at the insert point would fail both checks.
    parts.entities += with(dxf_text(0, 0, 5, "RIGHTWARDS"), {{72, "2"}, {11, "100"}, {21, "5"}});
    parts.entities += with(dxf_text(0, 0, 5, "MIDDLE"), {{72, "1"}, {11, "50"}, {21, "20"}});
    run(write("aligned.dxf", parts), {{"layout", "faithful"}});
    // Smallest and largest x among moveto and lineto operands give the frame's extent in page
    // space.
    double left = INFINITY, right = -INFINITY;
    for (const ContentOp& op : page_content_ops(out("aligned.pdf"))) {
        if (op.op == "m" || op.op == "l") {
            left = std::min(left, op.number(0));
            right = std::max(right, op.number(0));
        }
    }
    const CommandResult bbox = run_command({"pdftotext", "-bbox", out("aligned.pdf"), "-"});
    ASSERT_EQ(bbox.exit_code, 0);
    // Finds the word's text in the -bbox output, steps back to its opening "<word" tag, and parses
    // the xMin and xMax attributes that follow it.
    const auto word_x = [&](const std::string& word) {
        const std::size_t at = bbox.output.find(">" + word + "<");
        const std::size_t open = bbox.output.rfind("<word", at);
        const auto attribute = [&](const std::string& name) {
            const std::size_t p = bbox.output.find(name + "=\"", open);
            return std::stod(bbox.output.substr(p + name.size() + 2));
        };
        return std::pair{attribute("xMin"), attribute("xMax")};
    };
    // Allows 1% of the frame width as drawn, so small font-metric differences do not fail the
    // check.
    const double tolerance = (right - left) * 0.01;
    const auto [rmin, rmax] = word_x("RIGHTWARDS");
    EXPECT_NEAR(rmax, right, tolerance);
    const auto [mmin, mmax] = word_x("MIDDLE");
    EXPECT_NEAR((mmin + mmax) / 2, (left + right) / 2, tolerance);
}

TEST_F(FaithfulCad2Pdf, PageOrientation) {
    DxfParts parts;
    parts.entities = dxf_line(0, 0, 300, 100);  // wider than tall
    const std::string wide = write("wide.dxf", parts);
    parts.entities = dxf_line(0, 0, 100, 300);
    const std::string tall = write("tall.dxf", parts);
    struct Case {
        std::string input;
        nlohmann::json options;
        double width_mm, height_mm;
    };
    // Without an orientation the page stays portrait A4 even for a wide drawing, and "auto" turns
    // landscape only for the wider extent. An explicit landscape on A3 gives 420 × 297 even for a
    // tall drawing.
    const Case cases[] = {
        {wide, {{"layout", "faithful"}}, 210, 297},
        {wide, {{"layout", "faithful"}, {"orientation", "auto"}}, 297, 210},
        {tall, {{"layout", "faithful"}, {"orientation", "auto"}}, 210, 297},
        {tall,
         {{"layout", "faithful"}, {"orientation", "landscape"}, {"page_size", "a3"}},
         420,
         297},
        {wide, {{"orientation", "auto"}}, 210, 297},  // the plain layout is always portrait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump());
        run(c.input, c.options);
        const std::string name = std::filesystem::path(c.input).stem().string() + ".pdf";
        QPDF pdf;
        pdf.processFile(out(name).c_str());
        auto box =
            QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/MediaBox");
        // MediaBox items 2 and 3 are the upper-right corner, so they equal the width and height
        // when the box starts at 0 0.
        EXPECT_NEAR(box.getArrayItem(2).getNumericValue(), c.width_mm * kPt, 1e-2);
        EXPECT_NEAR(box.getArrayItem(3).getNumericValue(), c.height_mm * kPt, 1e-2);
    }
}

TEST_F(FaithfulCad2Pdf, FailuresAndNotes) {
    const nlohmann::json faithful{{"layout", "faithful"}};
    {
        SCOPED_TRACE("everything on hidden layers");
        DxfParts parts;
        // A layer colour of -1 marks the layer off, so the only line, moved onto it, has nothing
        // visible to draw.
        parts.tables = dxf_layer("OFF", -1);
        parts.entities = dxf_line(0, 0, 1, 1);
        parts.entities[1].second = "OFF";
        const std::string input = write("hidden.dxf", parts);
        EXPECT_EQ(error_text_of([&] { run(input, faithful); }), kNothingToDrawMessage);
        // A failed run must leave no PDF behind.
        EXPECT_FALSE(std::filesystem::exists(out("hidden.pdf")));
    }
    {
        SCOPED_TRACE("only overflowing geometry");
        DxfParts parts;
        // Each coordinate is finite, but the width 2e308 exceeds the largest double (about
        // 1.8e308), so the extent overflows and nothing drawable remains.
        parts.entities = dxf_line(-1e308, 0, 1e308, 0);
        const std::string input = write("huge.dxf", parts);
        EXPECT_EQ(error_text_of([&] { run(input, faithful); }), kNothingToDrawMessage);
    }
    {
        SCOPED_TRACE("DWG keeps its message");
        const auto dwg = dir / "plan.dwg";
        // The file holds only a version string, and the expected message names the .dwg extension.
        write_file(dwg, "AC1032");
        EXPECT_EQ(error_text_of([&] { run(dwg.string(), faithful); }),
                  "暂仅支持 .dxf 格式的 CAD 文件（当前：.dwg）。DWG 解码需原生库，超出 v1 范围。");
    }
    {
        SCOPED_TRACE("not DXF");
        const auto junk = dir / "junk.dxf";
        // The five bytes do not begin with a SECTION, so the parser's reason must appear after the
        // conversion's own prefix.
        write_file(junk, "hello");
        EXPECT_EQ(error_text_of([&] { run(junk.string(), faithful); }),
                  "DXF 解析失败：not a DXF file (it does not begin with a SECTION)");
    }
    {
        SCOPED_TRACE("a self-inserting block is drawn once and noted in the log");
        DxfParts parts;
        // Block LOOP holds a circle and an INSERT of itself, so expanding it would never end. The
        // log must count 1 entity and note the self-reference.
        parts.blocks = dxf_block("LOOP", dxf_circle(0, 0, 1) + dxf_insert("LOOP", 3, 0));
        parts.entities = dxf_insert("LOOP", 0, 0);
        const ConvertResult result = run(write("loop.dxf", parts), faithful);
        EXPECT_EQ(result.log,
                  "CAD→PDF 完成：1 个实体 → loop.pdf（A4 页面）；块 LOOP 引用自身，只绘制一次");
    }
}

}  // namespace
}  // namespace kestrova
