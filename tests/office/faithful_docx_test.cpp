#include "core/ooxml/word/faithful_docx.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "core/layout/page_model_reader.hpp"
#include "core/ooxml/office_fonts.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "office_test_util.hpp"
#include "support/error_text.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using office_test::EventLog;
using office_test::first_words;
using office_test::python_json;
using testing::TempDir;

// Every part of a package: its names in order and their contents.
constexpr const char* kReadParts = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([[i.filename, z.read(i).decode('utf-8', 'replace')] for i in z.infolist()]))
)";

// What a Word reader sees in the faithful document.
constexpr const char* kReadFaithful = R"(
import json, struct, sys, zipfile, zlib
import docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
paragraphs = []
for p in d.paragraphs:
    ppr = p._p.pPr
    numbered = ppr is not None and ppr.numPr is not None
    fonts = [r._r.rPr.rFonts.get(qn('w:eastAsia')) for r in p.runs
             if r._r.rPr is not None and r._r.rPr.rFonts is not None]
    if p.text.strip():
        paragraphs.append({'text': p.text, 'style': p.style.name, 'numbered': numbered,
                           'east_asia': fonts[0] if fonts else None,
                           'bold': bool(p.runs and p.runs[0].bold)})
tables = [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]
shading = []
for t in d.tables:
    for shd in t._tbl.iter(qn('w:shd')):
        shading.append(shd.get(qn('w:fill')))
links = [r.target_ref for r in d.part.rels.values() if r.reltype.endswith('/hyperlink')]
z = zipfile.ZipFile(sys.argv[1])
pixels = None
for name in z.namelist():
    if name.endswith('.png'):
        data = z.read(name)
        width, height = struct.unpack('>II', data[16:24])
        idat, at = b'', 8
        while at < len(data):
            length = struct.unpack('>I', data[at:at + 4])[0]
            if data[at + 4:at + 8] == b'IDAT':
                idat += data[at + 8:at + 8 + length]
            at += 12 + length
        raw = zlib.decompress(idat)
        pixels = [width, height, list(raw)]
document = z.read('word/document.xml').decode()
print(json.dumps({'paragraphs': paragraphs, 'tables': tables, 'shading': shading,
                  'links': links, 'pixels': pixels,
                  'pictures': d.element.body.xml.count('<pic:pic>'),
                  'two_columns': 'w:num="2"' in document,
                  'page_bookmark': 'kestrova_page_2' in document}))
)";

ConvertResult convert(const fs::path& input, const fs::path& out_dir, std::optional<json> layout,
                      EventLog& log) {
    ConvertRequest request{"pdf2word", {input.string()}, out_dir.string(), std::nullopt, {}};
    if (layout) request.options["layout"] = *layout;
    return run_pdf2word(request, "pdf2word", log.sink());
}

// Line of words in Helvetica at (x, y) from the bottom-left, as content operators.
std::string text_at(const std::string& text, double x, double y, int font = 1, double size = 10) {
    return "BT /F" + std::to_string(font) + " " + std::to_string(size) + " Tf " +
           std::to_string(x) + " " + std::to_string(y) + " Td " + testing::pdf_literal(text) +
           " Tj ET\n";
}

// A report page (heading, paragraph, list, ruled table with a shaded header, a picture, a
// link), a Chinese page and a page in two columns.
fs::path faithful_fixture(const TempDir& dir) {
    testing::PdfBuilder pdf;
    const int picture = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    const int chinese = testing::add_type0_font(
        pdf, "Identity-H",
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "4 beginbfchar <0001> <4E2D> <0002> <6587> <0003> <6BB5> <0004> <843D> endbfchar");

    std::string report = text_at("Annual Review", 72, 770, 2, 20);
    const char* body[] = {"The year brought steady growth across every region we serve and",
                          "the teams delivered the plans they had set out at the start of it",
                          "with care."};
    for (int i = 0; i < 3; ++i) report += text_at(body[i], 72, 740 - 12 * i);
    report += text_at("\x95 First point", 72, 700) + text_at("\x95 Second point", 72, 688);
    report += "0.8 0.8 0.8 rg 72 620 200 20 re f 0 0 0 RG 1 w\n";
    for (int y : {580, 600, 620, 640}) {
        report += "72 " + std::to_string(y) + " m 272 " + std::to_string(y) + " l S\n";
    }
    for (int x : {72, 172, 272}) {
        report += std::to_string(x) + " 580 m " + std::to_string(x) + " 640 l S\n";
    }
    report += text_at("Item", 80, 626, 2) + text_at("Count", 180, 626, 2);
    report += text_at("Apples", 80, 606) + text_at("12", 180, 606);
    report += text_at("Pears", 80, 586) + text_at("7", 180, 586);
    report += "q 100 0 0 50 72 480 cm /Pic Do Q\n";
    report += text_at("Visit our website", 72, 440);
    const std::string link =
        "/Annots [<< /Type /Annot /Subtype /Link /Rect [70 435 160 452] "
        "/A << /S /URI /URI (https://example.com/) >> >>]";

    std::string columns;
    for (int i = 0; i < 6; ++i) {
        columns +=
            text_at("Left column words that fill this line " + std::to_string(i), 72, 760 - 12 * i);
        columns += text_at("Right column words that fill this line " + std::to_string(i), 320,
                           760 - 12 * i);
    }

    const std::string bytes = testing::make_page_pdf(
        pdf, {{report, "/XObject << /Pic " + std::to_string(picture) + " 0 R >>", link},
              {.content = "BT /C1 14 Tf 72 700 Td <0001000200030004> Tj ET",
               .fonts = "/C1 " + std::to_string(chinese) + " 0 R"},
              {columns}});
    const fs::path path = dir / "faithful.pdf";
    testing::write_file(path, bytes);
    return path;
}

TEST(FaithfulPdf2Word, BasicLayoutIsTheDocumentOfBefore) {
    TempDir dir;
    const fs::path input = faithful_fixture(dir);
    EventLog log;
    const json plain =
        python_json(kReadParts, {convert(input, dir / "none", std::nullopt, log).outputs.at(0)});
    ASSERT_TRUE(plain.is_array());
    for (const json& value : {json("basic"), json("unknown"), json(1), json("FAITHFUL")}) {
        SCOPED_TRACE(value.dump());
        const auto out = dir / ("out" + std::to_string(std::hash<std::string>{}(value.dump())));
        EXPECT_EQ(python_json(kReadParts, {convert(input, out, value, log).outputs.at(0)}), plain);
    }
}

TEST(FaithfulPdf2Word, KeepsHeadingsListsTablesPicturesLinksAndColumns) {
    TempDir dir;
    const fs::path input = faithful_fixture(dir);
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    EXPECT_EQ(result.log, "PDF to Word: 3 pages, written to faithful.docx");
    const json doc = python_json(kReadFaithful, {result.outputs.at(0)});
    ASSERT_TRUE(doc.is_object());

    const json& paragraphs = doc["paragraphs"];
    auto find = [&](const std::string& prefix) -> json {
        for (const json& p : paragraphs) {
            if (p["text"].get<std::string>().starts_with(prefix)) return p;
        }
        ADD_FAILURE() << "no paragraph starting " << prefix << " in " << paragraphs.dump(1);
        return json::object();
    };
    EXPECT_EQ(find("Annual Review")["style"], "Heading 1");
    EXPECT_EQ(find("Annual Review")["bold"], true);
    // One paragraph whose lines end where the source's did.
    EXPECT_EQ(find("The year brought")["text"],
              "The year brought steady growth across every region we serve and\nthe teams "
              "delivered the plans they had set out at the start of it\nwith care.");
    EXPECT_EQ(find("The year brought")["style"], "Normal");
    EXPECT_EQ(find("First point")["numbered"], true);
    EXPECT_EQ(find("Second point")["numbered"], true);
    EXPECT_EQ(find("中文段落")["east_asia"], "SimSun");

    ASSERT_EQ(doc["tables"].size(), 1u);
    EXPECT_EQ(doc["tables"][0],
              json::array({json::array({"Item", "Count"}), json::array({"Apples", "12"}),
                           json::array({"Pears", "7"})}));
    EXPECT_EQ(doc["shading"], json({"CCCCCC", "CCCCCC"}));
    EXPECT_EQ(doc["pictures"], 1);
    EXPECT_EQ(doc["pixels"], json({2, 1, {0, 255, 0, 0, 0, 0, 255}}));  // filter byte, RGB RGB
    EXPECT_EQ(doc["links"], json({"https://example.com/"}));
    EXPECT_TRUE(doc["two_columns"]);
    EXPECT_TRUE(doc["page_bookmark"]);

    // The columns are read left first.
    std::vector<std::string> order;
    for (const json& p : paragraphs) {
        const std::string text = p["text"];
        if (text.starts_with("Left column")) order.push_back("L");
        if (text.starts_with("Right column")) order.push_back("R");
    }
    ASSERT_FALSE(order.empty());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
}

TEST(FaithfulPdf2Word, OpensInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    EventLog log;
    const auto result = convert(faithful_fixture(dir), dir / "out", json("faithful"), log);
    const std::string text = office_test::libreoffice_pdf_text(result.outputs.at(0), dir);
    ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << result.outputs.at(0);
    for (const char* expected :
         {"Annual Review", "Second point", "Apples", "中文段落", "Right column words"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

TEST(FaithfulPdf2Word, TextStaysInPlaceInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    // A heading over two columns that start level, then a list whose text stands a tab from
    // its bullets. LibreOffice lowered the right column by the heading's spacing, and wrapped
    // list items set as a borderless table.
    std::string content = text_at("Field Notes", 72, 760, 2, 22);
    const char* left[] = {"Alpha", "Bravo", "Charlie"};
    const char* right[] = {"Delta", "Echo", "Foxtrot"};
    for (int i = 0; i < 3; ++i) {
        const double y = 720 - 40 * i;
        for (int line = 0; line < 2; ++line) {
            content += text_at(std::string(line ? "more " : left[i]) + " words in the left column",
                               72, y - 12 * line);
            content +=
                text_at(std::string(line ? "more " : right[i]) + " words in the right column", 320,
                        y - 12 * line);
        }
    }
    const char* items[] = {"Golf", "Hotel", "India"};
    for (int i = 0; i < 3; ++i) {
        content += text_at("\x95", 90, 560 - 16 * i);
        content += text_at(std::string(items[i]) + " is an item of the list", 110, 560 - 16 * i);
    }
    TempDir dir;
    testing::PdfBuilder pdf;
    const fs::path input = dir / "placed.pdf";
    testing::write_file(input, testing::make_page_pdf(pdf, {{content}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const fs::path rendered = office_test::libreoffice_pdf(result.outputs.at(0), dir);
    ASSERT_TRUE(fs::exists(rendered)) << "LibreOffice could not convert " << result.outputs.at(0);

    const auto source = first_words(input);
    const auto placed = first_words(rendered);
    for (const char* word : {"Field", "Alpha", "Charlie", "Delta", "Foxtrot", "Golf", "India"}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(source.contains(word));
        ASSERT_TRUE(placed.contains(word)) << "not in LibreOffice's rendering";
        EXPECT_NEAR(placed.at(word).baseline, source.at(word).baseline, 3);
        EXPECT_NEAR(placed.at(word).box.x0, source.at(word).box.x0, 3);
    }
}

// The shapes and text boxes placed on the page: geometry, fill, text direction and text.
constexpr const char* kReadPlaced = R"(
import json, sys, zipfile
from xml.etree import ElementTree as ET
ns = {'w': 'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
      'wp': 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
      'a': 'http://schemas.openxmlformats.org/drawingml/2006/main',
      'wps': 'http://schemas.microsoft.com/office/word/2010/wordprocessingShape'}
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
placed = []
for anchor in root.iter('{%s}anchor' % ns['wp']):
    shape = anchor.find('.//wps:wsp', ns)
    body = shape.find('wps:bodyPr', ns)
    fill = shape.find('wps:spPr/a:solidFill/a:srgbClr', ns)
    placed.append({'x': round(int(anchor.find('wp:positionH/wp:posOffset', ns).text) / 12700),
                   'behind': anchor.get('behindDoc'),
                   'curves': len(shape.findall('.//a:custGeom//a:cubicBezTo', ns)),
                   'fill': fill.get('val') if fill is not None else None,
                   'vert': body.get('vert'),
                   'text': ''.join(t.text for t in shape.iter('{%s}t' % ns['w']))})
print(json.dumps(placed))
)";

TEST(FaithfulPdf2Word, DrawingsBecomeShapesAndTheirLabelsTextBoxes) {
    // A filled circle of four curves with a label over it and a title turned a quarter
    // counter-clockwise, under a paragraph.
    std::string content = text_at("A paragraph above the drawing.", 72, 760);
    content +=
        "0.2 0.4 0.8 rg 200 600 m 200 627.6 222.4 650 250 650 c 277.6 650 300 627.6 300 "
        "600 c 300 572.4 277.6 550 250 550 c 222.4 550 200 572.4 200 600 c f\n";
    content += text_at("Share", 236, 596);
    content += "0 0 0 rg BT /F1 10 Tf 0 1 -1 0 190 570 Tm (Turned title) Tj ET\n";
    TempDir dir;
    testing::PdfBuilder pdf;
    const fs::path input = dir / "drawing.pdf";
    testing::write_file(input, testing::make_page_pdf(pdf, {{content}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const json placed = python_json(kReadPlaced, {result.outputs.at(0)});
    ASSERT_TRUE(placed.is_array());
    ASSERT_EQ(placed.size(), 3u) << placed.dump(1);
    EXPECT_EQ(placed[0], json({{"x", 200},
                               {"behind", "1"},
                               {"curves", 4},
                               {"fill", "3366CC"},
                               {"vert", nullptr},
                               {"text", ""}}));
    json texts = json::array();
    for (std::size_t i = 1; i < placed.size(); ++i) {
        texts.push_back({placed[i]["text"], placed[i]["vert"], placed[i]["behind"]});
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, json({{"Share", "horz", "0"}, {"Turned title", "vert270", "0"}}));
    // The label left the flow: only the paragraph is text of the page itself.
    const json doc = python_json(kReadFaithful, {result.outputs.at(0)});
    ASSERT_EQ(doc["paragraphs"].size(), 1u) << doc["paragraphs"].dump(1);
    EXPECT_EQ(doc["paragraphs"][0]["text"], "A paragraph above the drawing.");
}

TEST(FaithfulPdf2Word, ReportsProgressAndKeepsBlankPages) {
    TempDir dir;
    const fs::path input = faithful_fixture(dir);
    EventLog log;
    convert(input, dir / "out", json("faithful"), log);
    const auto steps = log.steps();
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(steps[0], (std::pair<int, std::string>{5, "reading PDF layout..."}));
    EXPECT_EQ(steps[3], (std::pair<int, std::string>{10, "analysed page 3"}));
    EXPECT_EQ(steps[4], (std::pair<int, std::string>{10, "generating Word document..."}));
    EXPECT_EQ(steps.back().first, 100);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end(),
                               [](auto& a, auto& b) { return a.first < b.first; }));

    testing::PdfBuilder empty;
    const fs::path blank = dir / "blank.pdf";
    testing::write_file(blank, testing::make_page_pdf(empty, {{""}, {""}}));
    // Blank pages make a document of as many blank pages, not an error.
    const ConvertResult result = convert(blank, dir / "blank", json("faithful"), log);
    ASSERT_EQ(result.outputs.size(), 1u);
    std::string document;
    for (const json& part : python_json(kReadParts, {result.outputs[0]})) {
        if (part[0] == "word/document.xml") document = part[1];
    }
    // Two pages: one break between them.
    std::size_t breaks = 0;
    for (std::size_t at = document.find("w:type=\"page\""); at != std::string::npos;
         at = document.find("w:type=\"page\"", at + 1)) {
        ++breaks;
    }
    EXPECT_EQ(breaks, 1u) << document;
    EXPECT_EQ(document.find("<w:t xml:space"), std::string::npos) << document;
}

TEST(FaithfulPdf2Word, BlankPagesSmallerThanALineStayOnePageEach) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    // Four-point pages (a thumbnail-sized picture document): a page break or a bookmark in a
    // paragraph of the default height overflowed each page onto a second one.
    testing::PdfBuilder pdf;
    TempDir dir;
    const fs::path input = dir / "tiny.pdf";
    const testing::FixturePage tiny{.content = "", .width = 4, .height = 4};
    testing::write_file(input, testing::make_page_pdf(pdf, {tiny, tiny, tiny}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const fs::path rendered = office_test::libreoffice_pdf(result.outputs.at(0), dir);
    ASSERT_TRUE(fs::exists(rendered)) << "LibreOffice could not convert " << result.outputs.at(0);
    EXPECT_EQ(testing::pdf_page_count(rendered.string()), 3);
}

TEST(FaithfulPdf2Word, SoftMaskedPictureKeepsItsTransparencyAndLinkBordersAreNotDrawn) {
    TempDir dir;
    testing::PdfBuilder pdf;
    const int mask = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        std::string("\x00\xFF", 2));
    const int picture = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /SMask " +
            std::to_string(mask) + " 0 R",
        std::string("\x00\x00\x00\x00\x00\xFF", 6));
    const std::string link =
        "/Annots [<< /Type /Annot /Subtype /Link /Rect [70 635 200 652] /Border [0 0 1] "
        "/C [1 0 0] /A << /S /URI /URI (https://example.com/) >> >>]";
    const fs::path input = dir / "masked.pdf";
    testing::write_file(
        input, testing::make_page_pdf(
                   pdf, {{text_at("Contents and a picture", 72, 640) +
                              "q 100 0 0 50 72 480 cm /Pic Do Q\n",
                          "/XObject << /Pic " + std::to_string(picture) + " 0 R >>", link}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const json doc = python_json(kReadFaithful, {result.outputs.at(0)});
    EXPECT_EQ(doc["pictures"], 1);
    // Filter byte, then RGBA RGBA: the black left pixel is see-through.
    EXPECT_EQ(doc["pixels"], json({2, 1, {0, 0, 0, 0, 0, 0, 0, 255, 255}}));
    std::string document;
    for (const json& part : python_json(kReadParts, {result.outputs.at(0)})) {
        if (part[0] == "word/document.xml") document = part[1];
    }
    EXPECT_EQ(document.find("a:custGeom"), std::string::npos) << "the link's border was drawn";
}

TEST(FaithfulPdf2Word, FooterLineStaysOneLineAndPageNumbersKeepTheirStart) {
    // Pages 48 to 50 of a longer report: the title left and the number right on one footer
    // line.
    TempDir dir;
    testing::PdfBuilder pdf;
    std::vector<testing::FixturePage> pages;
    for (int n = 48; n <= 50; ++n) {
        pages.push_back(
            {text_at("Section " + std::to_string(n) + " of the report opens here.", 72, 760) +
             text_at("Kestrova annual report", 72, 40, 1, 9) +
             text_at(std::to_string(n), 515, 40, 1, 9)});
    }
    const fs::path input = dir / "numbered.pdf";
    testing::write_file(input, testing::make_page_pdf(pdf, pages));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    std::string document;
    std::vector<std::string> footers;
    for (const json& part : python_json(kReadParts, {result.outputs.at(0)})) {
        const std::string name = part[0];
        if (name == "word/document.xml") document = part[1];
        if (name.starts_with("word/footer")) footers.push_back(part[1]);
    }
    EXPECT_NE(document.find("<w:pgNumType w:start=\"48\"/>"), std::string::npos) << document;
    ASSERT_EQ(footers.size(), 1u);
    const std::string& footer = footers[0];
    EXPECT_EQ(footer.find("<w:p>"), footer.rfind("<w:p>")) << footer;  // one paragraph
    EXPECT_NE(footer.find("Kestrova annual report</w:t></w:r><w:r><w:tab/></w:r>"),
              std::string::npos)
        << footer;
    EXPECT_NE(footer.find("PAGE"), std::string::npos) << footer;
}

TEST(FaithfulPdf2Word, FontFamilies) {
    // Each face must come out in a family of its own kind and width: a serif clone named as a
    // sans face (or kept under a name no reader has) renders wider and in the wrong style.
    struct Case {
        const char* pdf;
        bool serif;
        bool mono;
        const char* family;
        const char* generic;
    };
    const std::vector<Case> cases = {
        {"Helvetica-Bold", false, false, "Arial", "swiss"},
        {"TimesNewRomanPS-ItalicMT", true, false, "Times New Roman", "roman"},
        {"Courier", false, true, "Courier New", "modern"},
        {"STSong-Light", false, false, "SimSun", "roman"},
        {"Microsoft YaHei", false, false, "Microsoft YaHei", "swiss"},
        {"UnknownFace", true, false, "Times New Roman", "roman"},
        {"UnknownFace", false, true, "Courier New", "modern"},
        {"UnknownFace", false, false, "Arial", "swiss"},
        // TeX's faces carry no style in their names or flags.
        {"CMR10", false, false, "Times New Roman", "roman"},
        {"CMBX12", false, false, "Times New Roman", "roman"},
        {"CMSS10", false, false, "Arial", "swiss"},
        {"CMTT10", false, false, "Courier New", "modern"},
        {"LMRoman10-Regular", false, false, "Times New Roman", "roman"},
        {"LMSans10-Bold", false, false, "Arial", "swiss"},
        // Metric-compatible clones become the family they copy.
        {"NimbusRomNo9L-Regu", false, false, "Times New Roman", "roman"},
        {"NimbusSanL-Bold", false, false, "Arial", "swiss"},
        {"NimbusMonoPS-Regular", false, false, "Courier New", "modern"},
        {"TeXGyreTermes-Regular", false, false, "Times New Roman", "roman"},
        {"TeXGyreHeros-Bold", false, false, "Arial", "swiss"},
        {"ArialNarrow-Bold", false, false, "Arial Narrow", "swiss"},
        {"NimbusSansNarrow-Regular", false, false, "Arial Narrow", "swiss"},
        {"Helvetica-Narrow", false, false, "Arial Narrow", "swiss"},
        {"LiberationSerif", false, false, "Times New Roman", "roman"},
        {"Carlito-Bold", false, false, "Calibri", "swiss"},
        {"Caladea", false, false, "Cambria", "roman"},
        // Office faces kept by name, of their kind: a reader without them measures the stand-in.
        {"Consolas-Bold", false, false, "Consolas", "modern"},
        {"SegoeUI-Semibold", false, false, "Segoe UI", "swiss"},
        {"DejaVuSansMono", false, false, "DejaVu Sans Mono", "modern"},
        {"DejaVuSerif-Bold", false, false, "DejaVu Serif", "roman"},
        {"NotoSerifCJKsc-Regular", false, false, "Noto Serif CJK SC", "roman"},
        // A name saying its kind.
        {"SourceSerifPro-Regular", false, false, "Times New Roman", "roman"},
        {"FiraMono-Regular", false, false, "Courier New", "modern"},
        // A short TeX prefix inside another name is no TeX face.
        {"Acmreport", true, false, "Times New Roman", "roman"},
        {"Acmreport", false, false, "Arial", "swiss"},
    };
    for (const Case& c : cases) {
        const OfficeFont font = office_font(c.pdf, c.serif, c.mono);
        EXPECT_EQ(font.family, c.family) << c.pdf;
        EXPECT_STREQ(font.generic, c.generic) << c.pdf;
    }
}

// A paragraph of lines at the given baselines, 10-point text from x0 to x1.
layout::Paragraph lines_paragraph(const std::vector<std::string>& texts, double x0, double x1,
                                  double top) {
    layout::Paragraph p;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        layout::TextLine line;
        const double baseline = top + 10 + 12 * static_cast<double>(i);
        line.box = {x0, baseline - 9, x1, baseline + 2};
        line.baseline = baseline;
        layout::TextRun run;
        run.text = texts[i];
        run.font_name = "Times-Roman";
        run.font_size = 10;
        line.runs.push_back(run);
        p.lines.push_back(line);
    }
    p.box = {x0, top, x1, p.lines.back().box.y1};
    p.line_pitch = texts.size() > 1 ? 12 : 0;
    return p;
}

// An A4 page numbered 1 with nothing on it yet.
layout::PageLayout a4_page() {
    layout::PageLayout page;
    page.number = 1;
    page.width = 595;
    page.height = 842;
    return page;
}

// A picture filling box in the column.
layout::Block figure_block(layout::Rect box, int column = 0) {
    layout::Block block;
    block.kind = layout::BlockKind::Figure;
    block.column = column;
    block.box = box;
    block.figure.box = box;
    return block;
}

// Hands the package the writer makes of one page to use while the writer, which holds its
// parts, is alive.
template <typename Use>
void with_written_package(const layout::PageLayout& page, std::vector<layout::PathShape> paths,
                          Use&& use) {
    FaithfulDocxWriter writer;
    layout::PageModel model;
    model.paths = std::move(paths);
    model.number = 1;
    model.width = page.width;
    model.height = page.height;
    writer.add_page(model, page);
    use(writer.finish());
}

std::string written_document(const layout::PageLayout& page,
                             std::vector<layout::PathShape> paths = {}) {
    std::string document;
    with_written_package(page, std::move(paths), [&](const std::vector<PackageEntry>& entries) {
        for (const PackageEntry& entry : entries) {
            if (entry.name == "word/document.xml") {
                entry.spool->read(entry.offset, entry.length,
                                  [&](std::string_view chunk) { document += chunk; });
            }
        }
    });
    return document;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FaithfulPdf2Word, LinesKeepTheirBreaksAndTextWiderThanItsCellsStaysText) {
    layout::PageLayout page = a4_page();
    page.content = {72, 72, 523, 400};
    page.columns = {{72, 72, 523, 400}};
    page.bands = {{0}};
    // A justified paragraph: set a shade tighter, its lines ending where they ended.
    layout::Block justified;
    justified.paragraph = lines_paragraph(
        {"The first full line of the paragraph", "the second full line of it", "and its end."}, 72,
        523, 72);
    justified.paragraph.alignment = layout::Alignment::Justified;
    justified.box = justified.paragraph.box;
    // A borderless table whose first cell holds a line far wider than its column: centred
    // lines read as columns.
    layout::Block table;
    table.kind = layout::BlockKind::Table;
    table.table.x_edges = {72, 200, 523};
    table.table.y_edges = {200, 214, 228};
    table.table.box = {72, 200, 523, 228};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            layout::TableCell cell;
            cell.row = r;
            cell.column = c;
            const double x0 = table.table.x_edges[c];
            const double x1 = r == 0 && c == 0 ? 400 : table.table.x_edges[c + 1] - 20;
            cell.box = {x0, 200.0 + 14 * r, table.table.x_edges[c + 1], 214.0 + 14 * r};
            cell.paragraphs.push_back(lines_paragraph(
                {"cell " + std::to_string(r) + std::to_string(c)}, x0, x1, 200.0 + 14 * r));
            table.table.cells.push_back(cell);
        }
    }
    table.box = table.table.box;
    page.blocks = {justified, table};

    const std::string document = written_document(page);
    EXPECT_EQ(count(document, "<w:br/>"), 2u) << document;
    EXPECT_EQ(count(document, "<w:spacing w:val=\"-4\"/>"), 3u) << document;
    EXPECT_EQ(document.find("<w:tbl>"), std::string::npos) << document;
    for (const char* text : {"cell 00", "cell 01", "cell 10", "cell 11"}) {
        EXPECT_NE(document.find(text), std::string::npos) << text;
    }

    // The same table with text that fits its cells stays a table.
    page.blocks[1].table.cells[0].paragraphs[0] = lines_paragraph({"cell 00"}, 72, 180, 200);
    EXPECT_NE(written_document(page).find("<w:tbl>"), std::string::npos);

    // Moved up beside the paragraph (form fields beside their labels), it would push the rest
    // of the page down: its cells are placed as text at their places.
    layout::Table& beside = page.blocks[1].table;
    beside.y_edges = {90, 104, 118};
    beside.box = {72, 90, 523, 118};
    page.blocks[1].box = beside.box;
    for (layout::TableCell& cell : beside.cells) {
        cell.box.y0 -= 110;
        cell.box.y1 -= 110;
        cell.paragraphs[0] =
            lines_paragraph({"cell " + std::to_string(cell.row) + std::to_string(cell.column)},
                            cell.box.x0, cell.box.x0 + 60, cell.box.y0);
    }
    const std::string placed = written_document(page);
    EXPECT_EQ(placed.find("<w:tbl>"), std::string::npos);
    EXPECT_EQ(count(placed, "<wps:txbx>"), 4u) << placed;
}

TEST(FaithfulPdf2Word, LabelsOfADrawnTableShareOneTextBox) {
    // The cells of a table drawn as a figure: 12 rows of 6 numbers, a turned header over them
    // and, well beside the rows, a label of its own.
    layout::PageLayout page = a4_page();
    auto label = [](const std::string& text, double x0, double baseline, int rotation = 0) {
        layout::FloatingText f;
        f.rotation = rotation;
        f.box = {x0, baseline - 7, x0 + 5.0 * static_cast<double>(text.size()), baseline + 2};
        f.line.box = f.box;
        f.line.baseline = baseline;
        layout::TextRun run;
        run.text = text;
        run.font_name = "Times-Roman";
        run.font_size = 8;
        f.line.runs.push_back(run);
        return f;
    };
    page.floating.push_back(label("Header", 100, 90, 90));
    for (int r = 0; r < 12; ++r) {
        for (int c = 5; c >= 0; --c) {
            // Baselines a little uneven, as drawn numbers are.
            page.floating.push_back(label(std::to_string(r) + "." + std::to_string(c), 100 + 40 * c,
                                          120 + 10 * r + (c % 2) * 0.3));
        }
    }
    page.floating.push_back(label("Aside", 450, 400));

    const std::string document = written_document(page);
    EXPECT_EQ(count(document, "<wp:anchor "), 3u) << document;
    EXPECT_EQ(count(document, "vert=\"vert270\""), 1u);
    // The turned header, read bottom to top, has room above it for a wider face: its box
    // starts 4 points and a quarter of its length (9 points) above the text's top at 83.
    EXPECT_NE(document.find("<wp:posOffset>974725</wp:posOffset>"), std::string::npos);
    // Each row one paragraph, its numbers in order a tab apart.
    std::vector<std::string> paragraphs;
    for (std::size_t at = 0; (at = document.find("<w:p>", at)) != std::string::npos; ++at) {
        const std::size_t end = document.find("</w:p>", at);
        std::string text;
        for (std::size_t k = at; k < end; ++k) {
            if (document.compare(k, 7, "<w:tab/") == 0) text += '\t';
            if (document.compare(k, 26, "<w:t xml:space=\"preserve\">") == 0) {
                k += 26;
                text += document.substr(k, document.find('<', k) - k);
            }
        }
        paragraphs.push_back(text);
    }
    for (int r = 0; r < 12; ++r) {
        std::string row;
        for (int c = 0; c < 6; ++c)
            row += (c ? "\t" : "") + std::to_string(r) + "." + std::to_string(c);
        EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), row), paragraphs.end()) << row;
    }
    // Tab stops at the numbers' places: the last column 200 points right of the first.
    EXPECT_EQ(count(document, "<w:tab w:val=\"left\" w:pos=\"4000\"/>"), 12u);
}

TEST(FaithfulPdf2Word, FlowGoesOnBelowTheLongestColumnAndATableAtTheFootStaysOnItsPage) {
    // Ten lines beside a picture column, then a ruled table of three 14-point rows of 12-point
    // text that ends at the very foot of the page.
    layout::PageLayout page = a4_page();
    page.content = {36, 100, 559, 842};
    page.columns = {{36, 100, 300, 400}, {320, 100, 559, 400}, {36, 800, 559, 842}};
    page.bands = {{0, 1}, {2}};
    layout::Block text;
    text.paragraph =
        lines_paragraph(std::vector<std::string>(10, "a line of the column"), 36, 290, 100);
    text.box = text.paragraph.box;
    layout::Block picture = figure_block({320, 100, 559, 400}, 1);
    layout::Block table;
    table.kind = layout::BlockKind::Table;
    table.band = 1;
    table.column = 2;
    table.table.ruled = true;
    table.table.x_edges = {36, 300, 559};
    table.table.y_edges = {800, 814, 828, 842};
    table.table.box = {36, 800, 559, 842};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            layout::TableCell cell;
            cell.row = r;
            cell.column = c;
            cell.box = {table.table.x_edges[c], 800.0 + 14 * r, table.table.x_edges[c + 1],
                        814.0 + 14 * r};
            cell.borders = {true, true, true, true};
            layout::Paragraph p =
                lines_paragraph({"cell"}, cell.box.x0 + 3, cell.box.x0 + 30, 800.0 + 14 * r);
            p.lines[0].runs[0].font_size = 12;
            cell.paragraphs.push_back(p);
            table.table.cells.push_back(cell);
        }
    }
    table.box = table.table.box;
    page.blocks = {text, picture, table};

    const std::string document = written_document(page);
    // The gap above the table is measured from the end of the ten lines (baseline 218 and a
    // fifth of a line, and the paragraph closing the columns), less the point and a half kept
    // free at the foot: 800 - 221.4 - 1.5 points.
    EXPECT_NE(document.find("w:line=\"11542\" w:lineRule=\"exact\"/></w:pPr></w:p><w:tbl>"),
              std::string::npos)
        << document;
    // Each cell's line as tall as its row less its two rules.
    EXPECT_EQ(count(document, "w:line=\"260\""), 6u) << document;
}

TEST(FaithfulPdf2Word, ASpaceAboveTheFirstTextOfAColumnIsNotGivenToTheOtherColumn) {
    // Two columns; the left one opens with a picture and the text below it (its caption, or
    // a paragraph of its own), the right one with text at the top. The space above the left
    // column's first text must stand in a line of its own: spacing above the first paragraph
    // of a section moves every column of it down.
    struct Case {
        const char* name;
        bool caption;
    };
    for (const Case& c : {Case{"caption of the picture", true}, Case{"paragraph below", false}}) {
        layout::PageLayout page = a4_page();
        page.content = {36, 72, 559, 500};
        page.columns = {{36, 72, 290, 500}, {310, 72, 559, 500}};
        page.bands = {{0, 1}};
        layout::Block picture = figure_block({36, 72, 290, 300});
        const layout::Paragraph below =
            lines_paragraph({"Fig. 1. Below the picture"}, 36, 200, 310);
        layout::Block text;
        text.paragraph = below;
        text.box = below.box;
        if (c.caption) picture.figure.caption = below;
        layout::Block right;
        right.column = 1;
        right.paragraph = lines_paragraph({"the right column", "opens at the top"}, 310, 500, 72);
        right.box = right.paragraph.box;
        page.blocks = {picture};
        if (!c.caption) page.blocks.push_back(text);
        page.blocks.push_back(right);

        const std::string document = written_document(page);
        const std::size_t first_text = document.find("Fig. 1.");
        ASSERT_NE(first_text, std::string::npos) << c.name;
        const std::size_t paragraph = document.rfind("<w:p>", first_text);
        const std::size_t spacing = document.find("w:before=", paragraph);
        EXPECT_EQ(document.substr(spacing, 12), "w:before=\"0\"")
            << c.name << ": " << document.substr(paragraph, 200);
        // The gap as a line: from the top margin (63 points) to the top of the text's line
        // (its baseline at 320 less four fifths of 12 points).
        EXPECT_NE(document.find("w:line=\"4948\" w:lineRule=\"exact\"/></w:pPr></w:p>"),
                  std::string::npos)
            << c.name << ": " << document;
    }
}

TEST(FaithfulPdf2Word, ColumnsBesidePicturesStartLevelInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    // Two columns whose left one opens with a picture and its caption. LibreOffice lowered
    // the right column by the space above the caption.
    TempDir dir;
    testing::PdfBuilder pdf;
    const int picture = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    std::string content = "q 220 0 0 150 72 600 cm /Pic Do Q\n";
    content += text_at("Caption below the picture", 72, 585);
    for (int i = 0; i < 4; ++i) {
        content += text_at("Leftside words of the column line", 72, 560 - 12 * i);
    }
    for (int i = 0; i < 12; ++i) {
        content += text_at(std::string(i ? "More" : "Rightside") + " words of the column line", 320,
                           760 - 12 * i);
    }
    const fs::path input = dir / "picture.pdf";
    testing::write_file(
        input, testing::make_page_pdf(
                   pdf, {{content, "/XObject << /Pic " + std::to_string(picture) + " 0 R >>"}}));
    EventLog log;
    const auto result = convert(input, dir / "out", json("faithful"), log);
    const fs::path rendered = office_test::libreoffice_pdf(result.outputs.at(0), dir);
    ASSERT_TRUE(fs::exists(rendered)) << "LibreOffice could not convert " << result.outputs.at(0);
    const auto source = first_words(input);
    const auto placed = first_words(rendered);
    for (const char* word : {"Caption", "Leftside", "Rightside"}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(source.contains(word));
        ASSERT_TRUE(placed.contains(word)) << "not in LibreOffice's rendering";
        EXPECT_NEAR(placed.at(word).baseline, source.at(word).baseline, 3);
        EXPECT_NEAR(placed.at(word).box.x0, source.at(word).box.x0, 3);
    }

    // A column that holds only a picture (a logo beside a title): the column break then opens
    // the section, and LibreOffice put a line of the default height above the title.
    layout::PageLayout page = a4_page();
    page.content = {36, 40, 559, 100};
    page.columns = {{36, 40, 100, 100}, {200, 40, 559, 100}};
    page.bands = {{0, 1}};
    const layout::Block logo = figure_block({36, 40, 100, 100});
    layout::Block title;
    title.column = 1;
    title.paragraph = lines_paragraph({"Titleword"}, 200, 300, 40);
    title.box = title.paragraph.box;
    page.blocks = {logo, title};
    const fs::path logo_docx = dir / "logo.docx";
    with_written_package(page, {}, [&](const std::vector<PackageEntry>& entries) {
        write_ooxml_package(logo_docx, entries, log.sink());
    });
    const auto logo_words = first_words(office_test::libreoffice_pdf(logo_docx, dir));
    ASSERT_TRUE(logo_words.contains("Titleword"));
    EXPECT_NEAR(logo_words.at("Titleword").baseline, title.paragraph.lines[0].baseline, 3);
}

// The marks of a plot drawn one by one in one style become one shape, so that a chart is a
// few shapes; a mark over another of its style, or one in another colour, starts a new one.
TEST(FaithfulDocxWriter, MarksOfOneStyleShareAShape) {
    auto square = [](double x, double y, layout::Rgb colour) {
        layout::PathShape path;
        path.fill = colour;
        path.bounds = {x, y, x + 4, y + 4};
        path.segments = {{layout::PathSegment::Kind::Move, {x, y}, {}, {}},
                         {layout::PathSegment::Kind::Line, {x + 4, y}, {}, {}},
                         {layout::PathSegment::Kind::Line, {x + 4, y + 4}, {}, {}},
                         {layout::PathSegment::Kind::Close, {}, {}, {}}};
        return path;
    };
    const layout::Rgb blue{0, 0, 200};
    std::vector<layout::PathShape> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(square(100 + 10 * i, 300 - 5 * i, blue));
    paths.push_back(square(102, 302, blue));  // over the first mark
    paths.push_back(square(300, 300, {200, 0, 0}));
    layout::PageLayout page = a4_page();
    const std::string document = written_document(page, paths);
    EXPECT_EQ(count(document, "<wp:anchor "), 3u);
    EXPECT_EQ(count(document, "<a:moveTo>"), 12u);
}

}  // namespace
}  // namespace kestrova
