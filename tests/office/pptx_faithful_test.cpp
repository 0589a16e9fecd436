/*
 * Tests PowerPoint output: the slide size taken from the first page, how SlideFrame fits later
 * pages, and which paths as_rectangle accepts. It then runs whole conversions. The end-to-end
 * tests build PDFs with PdfBuilder and convert them in the FaithfulDeck fixture with layout set to
 * faithful. The .pptx is read back by the Python script kReadDeck, and positions are compared in
 * EMU through kEmu. Some tests also render the deck with LibreOffice to check the text lands where
 * the PDF had it. The last test checks that any other layout value gives the plain deck, part for
 * part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/ppt/pptx_builder.hpp"
#include "core/ooxml/ppt/slide_frame.hpp"
#include "core/ooxml/ppt/slide_shapes.hpp"
#include "core/page_text/page_text.hpp"
#include "office_test_util.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using layout::PathSegment;
using layout::PathShape;
using nlohmann::json;
using office_test::EventLog;
using office_test::first_words;
using office_test::python_json;
using testing::FixturePage;
using testing::PdfBuilder;
using testing::TempDir;

TEST(SlideSizeTest, FollowsTheFirstPageWithinTheRangeSlidesAllow) {
    struct Case {
        double width, height;
        std::int64_t cx, cy;
    };
    // Sizes are page points times 12700 EMU, so 960 x 540 gives 12192000 x 6858000. The 20 x 10
    // page grows until its short side is 914400 EMU, and the 8000 x 2000 page shrinks until its
    // long side is 51206400 EMU, the other side scaled by 2000/8000 to 12801600. A zero size falls
    // back to 7772400 x 10058400.
    const std::vector<Case> cases = {
        {960, 540, 12192000, 6858000},     // 16:9 page: the usual wide deck
        {595, 842, 7556500, 10693400},     // A4 portrait stays portrait
        {20, 10, 1828800, 914400},         // too small: grown, aspect kept
        {8000, 2000, 51206400, 12801600},  // too large: shrunk, aspect kept
        {0, 0, 7772400, 10058400},         // no size: a Letter page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const SlideSize size = slide_size_for_page(c.width, c.height);
        EXPECT_EQ(size.cx, c.cx);
        EXPECT_EQ(size.cy, c.cy);
    }
}

TEST(SlideSizeTest, LaterPagesOfAnotherShapeAreScaledAndCentred) {
    // A portrait page on a 16:9 slide: fits the height, centred across.
    const SlideFrame frame({12192000, 6858000}, 595, 842);
    EXPECT_EQ(frame.y(0), 0);
    EXPECT_EQ(frame.y(842), 6858000);
    const std::int64_t width = frame.length(595);
    // Within 1 EMU, allowing for rounding of the fitted width.
    EXPECT_NEAR(static_cast<double>(frame.x(0)), (12192000.0 - width) / 2, 1);
    EXPECT_NEAR(static_cast<double>(frame.x(595)), (12192000.0 + width) / 2, 1);
}

// Builds a path from (kind, point) steps with a fixed fill and 10 by 10 bounds, so only the
// segments differ between cases.
PathShape path_of(std::vector<std::pair<PathSegment::Kind, layout::Point>> steps) {
    PathShape path;
    path.fill = layout::Rgb{1, 2, 3};
    for (const auto& [kind, p] : steps) path.segments.push_back({kind, p, {}, {}});
    path.bounds = {0, 0, 10, 10};
    return path;
}

TEST(SlideShapesTest, OnlyAxisAlignedFourSidedPathsAreRectangles) {
    using K = PathSegment::Kind;
    // A rectangle needs four axis-parallel sides in one subpath, closed either by Close or by a
    // line back to the start. The triangle has three sides, the diamond four slanted ones, and two
    // squares has two Move steps.
    const struct {
        const char* name;
        PathShape path;
        bool rectangle;
    } cases[] = {
        {"closed re",
         path_of({{K::Move, {0, 0}},
                  {K::Line, {10, 0}},
                  {K::Line, {10, 10}},
                  {K::Line, {0, 10}},
                  {K::Close, {}}}),
         true},
        {"drawn back to the start, vertical first",
         path_of({{K::Move, {0, 0}},
                  {K::Line, {0, 10}},
                  {K::Line, {10, 10}},
                  {K::Line, {10, 0}},
                  {K::Line, {0, 0}}}),
         true},
        {"triangle",
         path_of({{K::Move, {0, 0}}, {K::Line, {10, 0}}, {K::Line, {5, 10}}, {K::Close, {}}}),
         false},
        {"diamond",
         path_of({{K::Move, {5, 0}},
                  {K::Line, {10, 5}},
                  {K::Line, {5, 10}},
                  {K::Line, {0, 5}},
                  {K::Close, {}}}),
         false},
        {"two squares",
         path_of({{K::Move, {0, 0}},
                  {K::Line, {1, 0}},
                  {K::Move, {0, 5}},
                  {K::Line, {1, 5}},
                  {K::Line, {1, 6}}}),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(as_rectangle(c.path).has_value(), c.rectangle) << c.name;
    }
}

// ---- End to end: generated pages converted, the package read back part by part ----

// What a reader of the package finds: slide size, and per slide its background, shapes in
// order with geometry, colours and text, and the pictures' media (PNG pixels decoded).
constexpr const char* kReadDeck = R"(
import json, struct, sys, zipfile, zlib, xml.etree.ElementTree as ET
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
z = zipfile.ZipFile(sys.argv[1])
xml = {n: ET.fromstring(z.read(n)) for n in z.namelist() if n.endswith((".xml", ".rels"))}
defaults = {d.get("Extension"): d.get("ContentType") for d in xml["[Content_Types].xml"].iter(CT + "Default")}
def png_pixels(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]
        if kind == b"IHDR": w, h = struct.unpack(">II", body[:8])
        if kind == b"IDAT": idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows = [raw[y * (3 * w + 1) + 1:(y + 1) * (3 * w + 1)] for y in range(h)]
    return [list(r) for r in rows]
def colour(el):
    if el is None: return None
    c = el.find(A + "solidFill/" + A + "srgbClr")
    return c.get("val") if c is not None else None
def xfrm(el):
    off, ext = el.find(".//" + A + "off"), el.find(".//" + A + "ext")
    return [int(off.get("x")), int(off.get("y")), int(ext.get("cx")), int(ext.get("cy"))]
def paragraphs(el):
    out = []
    for p in el.iter(A + "p"):
        bu = p.find(A + "pPr/" + A + "buChar")
        runs = [{"text": r.findtext(A + "t"), "sz": r.find(A + "rPr").get("sz"),
                 "b": r.find(A + "rPr").get("b"), "i": r.find(A + "rPr").get("i"),
                 "lang": r.find(A + "rPr").get("lang"), "colour": colour(r.find(A + "rPr")),
                 "latin": r.find(A + "rPr/" + A + "latin").get("typeface"),
                 "ea": r.find(A + "rPr/" + A + "ea").get("typeface")} for r in p.iter(A + "r")]
        out.append({"text": "".join(r["text"] or "" for r in runs), "runs": runs,
                    "bullet": bu.get("char") if bu is not None else None})
    return out
pres = xml["ppt/presentation.xml"]
rels = {r.get("Id"): r.get("Target") for r in xml["ppt/_rels/presentation.xml.rels"].iter(REL + "Relationship")}
size = pres.find(P + "sldSz")
slides = []
for sid in pres.iter(P + "sldId"):
    name = "ppt/" + rels[sid.get(R + "id")]
    root = xml[name]
    srels = {r.get("Id"): r.get("Target") for r in xml[name.replace("slides/", "slides/_rels/") + ".rels"].iter(REL + "Relationship")}
    shapes = []
    for el in root.find(P + "cSld/" + P + "spTree"):
        tag = el.tag.replace(P, "")
        if tag == "sp":
            sppr = el.find(P + "spPr")
            prst = sppr.find(A + "prstGeom")
            shapes.append({"kind": "text" if el.find(P + "nvSpPr/" + P + "cNvSpPr").get("txBox") else "shape",
                           "geom": prst.get("prst") if prst is not None else ("cust" if sppr.find(A + "custGeom") is not None else None),
                           "box": xfrm(sppr), "fill": colour(sppr), "line": colour(sppr.find(A + "ln")),
                           "paragraphs": paragraphs(el)})
        elif tag == "pic":
            target = srels[el.find(".//" + A + "blip").get(R + "embed")]
            data = z.read("ppt/" + target.replace("../", ""))
            ext = target.rsplit(".", 1)[1]
            shapes.append({"kind": "picture", "box": xfrm(el.find(P + "spPr")), "type": defaults.get(ext),
                           "jpeg": data[:2] == b"\xff\xd8",
                           "pixels": png_pixels(data) if ext == "png" else None})
        elif tag == "graphicFrame":
            tbl = el.find(".//" + A + "tbl")
            shapes.append({"kind": "table", "box": xfrm(el.find(P + "xfrm")),
                           "columns": [int(g.get("w")) for g in tbl.iter(A + "gridCol")],
                           "rows": [["\n".join(p["text"] for p in paragraphs(tc)) for tc in tr.iter(A + "tc")]
                                    for tr in tbl.iter(A + "tr")],
                           "borders": [[sum(1 for s in ("lnL", "lnR", "lnT", "lnB")
                                            if colour(tc.find(A + "tcPr/" + A + s)) is not None)
                                        for tc in tr.iter(A + "tc")] for tr in tbl.iter(A + "tr")]})
    bg = root.find(P + "cSld/" + P + "bg/" + P + "bgPr")
    slides.append({"background": colour(bg), "shapes": shapes})
print(json.dumps({"size": [int(size.get("cx")), int(size.get("cy"))], "slides": slides}))
)";

constexpr std::int64_t kEmu = 12700;  // per point

// Copies of every shape whose kind the read-back script set to kind, in slide tree order.
std::vector<json> of_kind(const json& slide, const std::string& kind) {
    std::vector<json> out;
    for (const json& shape : slide["shapes"]) {
        if (shape["kind"] == kind) out.push_back(shape);
    }
    return out;
}

// The first text box with a paragraph whose whole text equals text. The pointer points into slide,
// so it is valid only while slide lives.
const json* text_box(const json& slide, const std::string& text) {
    for (const json& shape : slide["shapes"]) {
        if (shape["kind"] != "text") continue;
        for (const json& p : shape["paragraphs"]) {
            if (p["text"] == text) return &shape;
        }
    }
    return nullptr;
}

// A slide-like page: coloured title bar, white title, three bullets, a picture, a rule and a
// triangle.
std::string slide_like_pdf() {
    PdfBuilder pdf;
    // A 2 by 2 DeviceRGB image at 8 bits per component; its object number is referenced from the
    // page resources as /Im1.
    const int picture = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
    // The bar is filled with 0 0.4 0.8, which is 0x00 0x66 0xCC, across y 450 to 540 of the
    // 540-point page. Each bullet line starts with the \225 marker byte. The picture is drawn 240
    // by 180 with its lower left at (640, 150).
    return make_page_pdf(
        pdf, {{.content = "0 0.4 0.8 rg 0 450 960 90 re f\n"
                          "BT /F2 32 Tf 1 1 1 rg 48 480 Td (Quarterly Review) Tj ET\n"
                          "BT /F1 20 Tf 0 0 0 rg 72 380 Td (\225 Revenue grew in every region) Tj "
                          "0 -30 Td (\225 Costs stayed flat) Tj "
                          "0 -30 Td (\225 Two new markets opened) Tj ET\n"
                          "q 240 0 0 180 640 150 cm /Im1 Do Q\n"
                          "0 0 0 RG 2 w 48 100 m 912 100 l S\n"
                          "1 0 0 rg 100 40 m 130 40 l 115 70 l h f",
               .resources = "/XObject << /Im1 " + std::to_string(picture) + " 0 R >>",
               .width = 960,
               .height = 540}});
}

// A report page: tinted paper, heading, a paragraph of three lines and a ruled table.
std::string report_pdf() {
    PdfBuilder pdf;
    std::string table =
        "0 0 0 RG 0.5 w 72 540 300 60 re S 72 560 m 372 560 l S "
        "72 580 m 372 580 l S 222 540 m 222 600 l S\n";
    const char* cells[3][2] = {{"Item", "Value"}, {"Alpha", "1"}, {"Beta", "2"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            table += "BT /F1 11 Tf " + std::to_string(78 + 150 * c) + " " +
                     std::to_string(586 - 20 * r) + " Td (" + cells[r][c] + ") Tj ET\n";
        }
    }
    return make_page_pdf(
        pdf, {{.content = "1 1 0.8 rg 0 0 595 842 re f\n"
                          "BT /F2 20 Tf 0 0 0 rg 72 760 Td (Annual Report) Tj ET\n"
                          "BT /F1 11 Tf 72 730 Td (This report looks back on a year of steady "
                          "work across the whole) Tj 0 -14 Td (company and on the plans that "
                          "follow from it for the coming) Tj 0 -14 Td (year of trading.) Tj ET\n" +
                          table}});
}

// A Chinese page through a composite font with a ToUnicode map.
std::string cjk_pdf() {
    PdfBuilder pdf;
    // A Type0 font with Identity-H encoding whose ToUnicode bfchar lines map the two-byte codes 1
    // to 6. The page strings use codes 1 2 3 4 and 1 2 5 6 5 6, which the test expects as its two
    // Chinese texts.
    const int font = testing::add_type0_font(
        pdf, "Identity-H",
        "1 begincodespacerange <0000> <FFFF> endcodespacerange 6 beginbfchar <0001> <4E2D> "
        "<0002> <6587> <0003> <6807> <0004> <9898> <0005> <6BB5> <0006> <843D> endbfchar");
    return make_page_pdf(pdf,
                         {{.content = "BT /C1 24 Tf 72 760 Td <0001000200030004> Tj ET\n"
                                      "BT /C1 12 Tf 72 720 Td <000100020005000600050006> Tj ET",
                           .fonts = "/C1 " + std::to_string(font) + " 0 R"}});
}

class FaithfulDeck : public ::testing::Test {
  protected:
    // Writes the PDF under dir_, converts it with layout faithful and returns the single output.
    // Every call shares dir_/out, so names must differ within one test.
    fs::path convert(const std::string& pdf, const std::string& name) {
        const auto input = dir_ / (name + ".pdf");
        testing::write_file(input, pdf);
        EventLog log;
        const auto result = run_pdf2ppt({"pdf2ppt",
                                         {input.string()},
                                         (dir_ / "out").string(),
                                         std::nullopt,
                                         {{"layout", "faithful"}}},
                                        "pdf2ppt", log.sink());
        // The log names the output after the input, so name.pdf becomes name.pptx.
        EXPECT_EQ(result.log, "PDF to PPT: 1 slides written to " + name + ".pptx");
        return result.outputs.at(0);
    }
    TempDir dir_;
};

TEST_F(FaithfulDeck, SlideLikePageKeepsBarTitleBulletsPictureAndDrawing) {
    const json deck = python_json(kReadDeck, {convert(slide_like_pdf(), "slide").string()});
    ASSERT_TRUE(deck.is_object());
    // A 960 by 540 page gives the wide slide size, and with no full-page fill there is no
    // background.
    EXPECT_EQ(deck["size"], json({12192000, 6858000}));
    const json& slide = deck["slides"].at(0);
    EXPECT_TRUE(slide["background"].is_null());

    const auto shapes = of_kind(slide, "shape");
    // Three shapes in drawing order: the bar, the rule, then the triangle. The text and the
    // picture are counted as other kinds.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]["geom"], "rect");
    EXPECT_EQ(shapes[0]["fill"], "0066CC");
    // PDF y runs upwards and slide y downwards, so the bar's y 450 to 540 becomes 0 to 90 from the
    // top.
    EXPECT_EQ(shapes[0]["box"], json({0, 0, 960 * kEmu, 90 * kEmu}));
    EXPECT_EQ(shapes[1]["geom"], "cust");  // the rule
    EXPECT_EQ(shapes[1]["line"], "000000");
    EXPECT_TRUE(shapes[1]["fill"].is_null());
    EXPECT_EQ(shapes[2]["geom"], "cust");  // the triangle
    EXPECT_EQ(shapes[2]["fill"], "FF0000");

    const json* title = text_box(slide, "Quarterly Review");
    ASSERT_NE(title, nullptr);
    const json& run = (*title)["paragraphs"][0]["runs"][0];
    // The size is in hundredths of a point, so 32 pt gives 3200.
    EXPECT_EQ(run["sz"], "3200");
    EXPECT_EQ(run["b"], "1");
    EXPECT_EQ(run["colour"], "FFFFFF");
    EXPECT_EQ(run["latin"], "Arial");
    // Within 2 points of the Td x, with its top inside the bar.
    EXPECT_NEAR((*title)["box"][0].get<double>(), 48 * kEmu, 2 * kEmu);
    EXPECT_GT((*title)["box"][1].get<double>(), 0);
    EXPECT_LT((*title)["box"][1].get<double>(), 90 * kEmu);

    for (const char* item :
         {"Revenue grew in every region", "Costs stayed flat", "Two new markets opened"}) {
        // Matching the text without the marker shows the marker became the paragraph's bullet
        // rather than text.
        const json* box = text_box(slide, item);
        ASSERT_NE(box, nullptr) << item;
        EXPECT_EQ((*box)["paragraphs"][0]["bullet"], "\u2022") << item;
        // The bullet stands where the marker was, within half an em of estimate.
        EXPECT_NEAR((*box)["box"][0].get<double>(), 72 * kEmu, 10 * kEmu) << item;
    }

    const auto pictures = of_kind(slide, "picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]["type"], "image/png");
    // The cm matrix puts the lower left at (640, 150), so the top edge is 540 - 150 - 180 = 210
    // below the top of the slide.
    EXPECT_EQ(pictures[0]["box"], json({640 * kEmu, 210 * kEmu, 240 * kEmu, 180 * kEmu}));
    // The PNG rows decoded by the script must match the image stream's bytes, two RGB pixels per
    // row.
    EXPECT_EQ(pictures[0]["pixels"], json({{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}));
}

TEST_F(FaithfulDeck, ReportPageKeepsPaperParagraphAndTable) {
    const json deck = python_json(kReadDeck, {convert(report_pdf(), "report").string()});
    ASSERT_TRUE(deck.is_object());
    // A 595 by 842 page keeps its size in EMU, and the full-page 1 1 0.8 fill becomes the slide
    // background FFFFCC.
    EXPECT_EQ(deck["size"], json({595 * kEmu, 842 * kEmu}));
    const json& slide = deck["slides"].at(0);
    EXPECT_EQ(slide["background"], "FFFFCC");
    // The table's rulings are its borders, not loose lines.
    EXPECT_TRUE(of_kind(slide, "shape").empty());

    ASSERT_NE(text_box(slide, "Annual Report"), nullptr);
    const json* body =
        text_box(slide,
                 "This report looks back on a year of steady work across the whole company and "
                 "on the plans that follow from it for the coming year of trading.");
    // The three lines, 14 points apart, form one paragraph joined by single spaces; the whole
    // slide is printed when it is not found.
    ASSERT_NE(body, nullptr) << slide.dump(1);
    EXPECT_EQ((*body)["paragraphs"].size(), 1u);
    EXPECT_EQ((*body)["paragraphs"][0]["runs"][0]["sz"], "1100");

    const auto tables = of_kind(slide, "table");
    ASSERT_EQ(tables.size(), 1u);
    // Cell text at y 586, 566 and 546 falls in the bands 580 to 600, 560 to 580 and 540 to 560, so
    // it fills the rows top first.
    EXPECT_EQ(tables[0]["rows"],
              json::array({json::array({"Item", "Value"}), json::array({"Alpha", "1"}),
                           json::array({"Beta", "2"})}));
    EXPECT_EQ(tables[0]["columns"], json({150 * kEmu, 150 * kEmu}));
    // The ruled rectangle at (72, 540), 300 by 60, sits 842 - 600 = 242 from the top. The lines at
    // y 560 and 580 and at x 222 split it into three rows of 20 points and two columns of 150.
    EXPECT_EQ(tables[0]["box"], json({72 * kEmu, 242 * kEmu, 300 * kEmu, 60 * kEmu}));
    // Every cell has all four borders coloured, since each of its edges lies on a drawn line.
    EXPECT_EQ(tables[0]["borders"], json({{4, 4}, {4, 4}, {4, 4}}));
}

TEST_F(FaithfulDeck, ChinesePageKeepsItsTextWithAnEastAsianFont) {
    const json deck = python_json(kReadDeck, {convert(cjk_pdf(), "cjk").string()});
    ASSERT_TRUE(deck.is_object());
    const json& slide = deck["slides"].at(0);
    for (const char* text : {"中文标题", "中文段落段落"}) {
        const json* box = text_box(slide, text);
        ASSERT_NE(box, nullptr) << text << " in " << slide.dump(1);
        const json& run = (*box)["paragraphs"][0]["runs"][0];
        // Each run must be tagged zh-CN and must name some East Asian typeface; which one is not
        // checked.
        EXPECT_EQ(run["lang"], "zh-CN");
        EXPECT_FALSE(run["ea"].get<std::string>().empty());
    }
}

TEST_F(FaithfulDeck, EveryDeckOpensInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    const struct {
        std::string pdf, name;
        std::vector<std::string> words;
    } cases[] = {
        {slide_like_pdf(), "slide", {"Quarterly Review", "Costs stayed flat"}},
        {report_pdf(), "report", {"Annual Report", "Alpha", "Beta"}},
        {cjk_pdf(), "cjk", {"中文标题"}},
    };
    for (const auto& c : cases) {
        const fs::path deck = convert(c.pdf, c.name);
        // LibreOffice's profile and output folder in dir_ are reused for each case, and its PDF is
        // named after the deck; empty text means it produced nothing.
        const std::string text = office_test::libreoffice_pdf_text(deck, dir_);
        ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << deck;
        for (const std::string& word : c.words) {
            EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
        }
    }
}

// A picture with a table of numbers drawn over it: 10 rows of 6, set right to left as
// drawings often are, and a paragraph above and below.
constexpr int kGridRows = 10;
constexpr int kGridColumns = 6;

// Label for grid row r and column c, such as 3.5.
std::string grid_label(int r, int c) {
    return std::to_string(r) + "." + std::to_string(c);
}

std::string labelled_picture_pdf() {
    PdfBuilder pdf;
    const int picture = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xEE\xEE\xFF\xFF\xEE\xEE\xEE\xFF\xEE\xFF\xFF\xEE", 12));
    // The picture covers x 100 to 500 and y 400 to 700. The labels at x 110 + 60c (110 to 410) and
    // y 670 - 25r (670 to 445) all lie on it.
    std::string content =
        "BT /F1 11 Tf 72 760 Td (A paragraph of body text above the picture.) Tj ET\n"
        "q 400 0 0 300 100 400 cm /Im1 Do Q\n";
    for (int r = 0; r < kGridRows; ++r) {
        // Each row is emitted from the last column to the first, so the order in the deck must
        // come from position, not from the content stream.
        for (int c = kGridColumns - 1; c >= 0; --c) {
            content += "BT /F1 9 Tf " + std::to_string(110 + 60 * c) + " " +
                       std::to_string(670 - 25 * r) + " Td (" + grid_label(r, c) + ") Tj ET\n";
        }
    }
    content += "BT /F1 11 Tf 72 360 Td (A paragraph of body text below the picture.) Tj ET";
    return make_page_pdf(
        pdf, {{.content = content,
               .resources = "/XObject << /Im1 " + std::to_string(picture) + " 0 R >>"}});
}

TEST_F(FaithfulDeck, LabelsOverAPictureShareOneTextBoxARowAParagraph) {
    const fs::path deck_file = convert(labelled_picture_pdf(), "labels");
    const json deck = python_json(kReadDeck, {deck_file.string()});
    ASSERT_TRUE(deck.is_object());
    std::vector<json> boxes;
    for (const json& shape : of_kind(deck["slides"].at(0), "text")) {
        // Any box whose first paragraph holds the first label or the last is collected; exactly
        // one may exist, so the grid must not be split across boxes.
        const std::string first = shape["paragraphs"].at(0)["text"];
        if (first.find("0.0") != std::string::npos || first.find("9.5") != std::string::npos)
            boxes.push_back(shape);
    }
    ASSERT_EQ(boxes.size(), 1u) << deck.dump(1);
    const json& paragraphs = boxes[0]["paragraphs"];
    // One paragraph per grid row, with its labels left to right.
    ASSERT_EQ(paragraphs.size(), static_cast<std::size_t>(kGridRows));
    for (int r = 0; r < kGridRows; ++r) {
        std::string row;
        // The numbers in order, a space apart.
        for (int c = 0; c < kGridColumns; ++c) row += (c ? " " : "") + grid_label(r, c);
        EXPECT_EQ(paragraphs[r]["text"], row);
    }

    // The remaining checks need LibreOffice; the ones above run without it.
    KESTROVA_REQUIRE_LIBREOFFICE();
    const fs::path rendered = office_test::libreoffice_pdf(deck_file, dir_);
    ASSERT_TRUE(fs::exists(rendered)) << "LibreOffice could not convert " << deck_file;
    // first_words keeps the first span for each text, and each label is drawn once, so it maps to
    // its one position.
    const auto source = first_words(dir_ / "labels.pdf");
    const auto placed = first_words(rendered);
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            const std::string word = grid_label(r, c);
            SCOPED_TRACE(word);
            ASSERT_TRUE(source.contains(word));
            ASSERT_TRUE(placed.contains(word)) << "not in LibreOffice's rendering";
            // Within 3 points of the source baseline and left edge, so placing the labels in one
            // shared box must not shift them.
            EXPECT_NEAR(placed.at(word).baseline, source.at(word).baseline, 3);
            EXPECT_NEAR(placed.at(word).box.x0, source.at(word).box.x0, 3);
        }
    }
}

// Absent, "basic" and unknown values all give the plain deck, part for part.
TEST_F(FaithfulDeck, OtherLayoutValuesKeepThePlainDeck) {
    constexpr const char* kDumpParts = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([[n, z.read(n).decode("utf-8")] for n in z.namelist()]))
)";
    const auto input = dir_ / "plain.pdf";
    // Two pages; the first has two strings, one of them led by spaces.
    testing::write_file(input, testing::make_text_pdf({{{"first", "  second"}}, {{"third"}}}));
    json expected = json::array();
    // The expected parts come straight from the plain builder, applied to the text extracted with
    // kPptProfile.
    for (const PackageEntry& entry : build_pptx_entries(extract_page_texts(input, kPptProfile))) {
        expected.push_back({entry.name, entry.content});
    }
    // Null leaves the option out; the others cover the explicit default, a differently cased
    // faithful and a non-string value.
    for (const json& value : {json(), json("basic"), json("Faithful"), json(3)}) {
        SCOPED_TRACE(value.dump());
        ConvertRequest request{
            "pdf2ppt", {input.string()}, (dir_ / "plain").string(), std::nullopt, {}};
        // Only non-null values are set, so the first case has no layout key at all.
        if (!value.is_null()) request.options["layout"] = value;
        EventLog log;
        const auto result = run_pdf2ppt(request, "pdf2ppt", log.sink());
        // Every part's name and UTF-8 text must match, and all runs write into dir_/plain.
        EXPECT_EQ(python_json(kDumpParts, {result.outputs.at(0)}), expected);
        // On the plain path, the first report is extracting text at 5 percent.
        EXPECT_EQ(log.steps().front(), std::make_pair(5, std::string("extracting PDF text...")));
    }
}

}  // namespace
}  // namespace kestrova
