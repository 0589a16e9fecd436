/*
 * Tests the PPTX package builder and the pdf2ppt conversion built on it. The build_pptx_entries
 * output is first checked part by part for order and byte size. It is then written with
 * write_ooxml_package and read back by the Python script kReadPptx, which follows slide ids
 * through the relationships to each slide's text and prints JSON. The run_pdf2ppt tests feed
 * generated text PDFs and check the output path, the log summary, the progress events, replacement
 * on a second run and that LibreOffice can open the deck.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/ppt/pptx_builder.hpp"
#include "office_test_util.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using office_test::EventLog;
using office_test::python_json;
using testing::TempDir;

// Builds the content-type Override for slide k. Its length changes only with the digit count of k,
// so slides 1 to 9 all give the same size, which lets the size test multiply
// slide_override(1).size() by the slide count.
std::string slide_override(int k) {
    return R"(<Override PartName="/ppt/slides/slide)" + std::to_string(k) +
           R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)";
}

// Builds the presentation relationship for slide k, with k in both the rId and the target. As with
// slide_override, its size is constant for single-digit k.
std::string slide_relationship(int k) {
    return R"(<Relationship Id="rId)" + std::to_string(k) +
           R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide)" +
           std::to_string(k) + R"(.xml"/>)";
}

// A zero in expected means that part's size varies and is not compared here. The presentation's
// size is checked below with its id entries measured, and a slide's size is traced from a one-line
// deck.
TEST(BuildPptxEntriesTest, PartsComeInOrderWithTheirExactSizes) {
    const auto entries = build_pptx_entries({"one", "two", "three"});
    // For three slides the content types come to 855 plus three equal overrides plus 8, the length
    // of "</Types>" that closes the part.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"[Content_Types].xml", 855 + 3 * slide_override(1).size() + 8},
        {"_rels/.rels", 305},
        {"ppt/_rels/presentation.xml.rels",
         299 + slide_relationship(1).size() * 3 + std::string("</Relationships>").size()},
        {"ppt/presentation.xml", 0},  // slide ids are ours to choose: checked below
        {"ppt/theme/theme1.xml", 2305},
        {"ppt/slideMasters/slideMaster1.xml", 767},
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels", 452},
        {"ppt/slideLayouts/slideLayout1.xml", 411},
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", 314},
        {"ppt/slides/slide1.xml", 0},
        {"ppt/slides/_rels/slide1.xml.rels", 314},
        {"ppt/slides/slide2.xml", 0},
        {"ppt/slides/_rels/slide2.xml.rels", 314},
        {"ppt/slides/slide3.xml", 0},
        {"ppt/slides/_rels/slide3.xml.rels", 314},
    };
    // Asserted rather than expected so the indexing in the loop stays within both vectors.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        if (expected[i].second != 0) {
            EXPECT_EQ(entries[i].content.size(), expected[i].second) << entries[i].name;
        }
    }
    // The last slide's element sits right before the closing tag, so slide entries are appended in
    // slide order.
    EXPECT_TRUE(entries[0].content.ends_with(slide_override(3) + "</Types>"));
    EXPECT_TRUE(entries[2].content.ends_with(slide_relationship(3) + "</Relationships>"));
    // Text J (415 bytes), one slide-id entry per slide, text K (113 bytes).
    std::size_t id_entries = 0;
    const std::string& presentation = entries[3].content;
    // Sums the bytes of each <p:sldId .../> element from its start to just past "/>". This way the
    // digits of whatever ids the builder picks cancel out of the size check.
    for (std::size_t pos = 0; (pos = presentation.find("<p:sldId ", pos)) != std::string::npos;) {
        const std::size_t end = presentation.find("/>", pos) + 2;
        id_entries += end - pos;
        pos = end;
    }
    // The presentation is a fixed head, then the id elements, then a fixed tail, with nothing else
    // between them.
    EXPECT_EQ(presentation.size(), 415 + id_entries + 113);
    EXPECT_TRUE(presentation.ends_with("</p:presentation>"));

    // One slide of one line: declaration 55, opening 149, "<p:cSld><p:spTree>" 18, group 97,
    // title prefix 509 + number + end, content opening 394, line prefix 121 + text + end, ends.
    const std::string slide = build_pptx_entries({"x"}).at(9).content;
    const std::string title_end = "</a:t></a:r></a:p></p:txBody></p:sp>";
    const std::string line_end = "</a:t></a:r></a:p>";
    const std::string ends = "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    EXPECT_EQ(slide.size(), 55 + 149 + 18 + 97 + 509 + 1 + title_end.size() + 394 + 121 + 1 +
                                line_end.size() + ends.size());
    // The title's text is exactly "Slide 1", closed with no trailing whitespace.
    EXPECT_NE(slide.find("<a:t>Slide 1" + title_end), std::string::npos);
}

// The structure of a presentation as a reader follows it: presentation -> relationships -> slides.
constexpr const char* kReadPptx = R"(
import json, sys, zipfile, xml.etree.ElementTree as ET
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
z = zipfile.ZipFile(sys.argv[1])
parts = {n: ET.fromstring(z.read(n)) for n in z.namelist()}
ids = [(int(s.get("id")), s.get(R + "id")) for s in parts["ppt/presentation.xml"].iter(P + "sldId")]
rels = {r.get("Id"): r.get("Target")
        for r in parts["ppt/_rels/presentation.xml.rels"].iter(REL + "Relationship")}
slides = []
for _, rid in ids:
    shapes = []
    for sp in parts["ppt/" + rels[rid]].iter(P + "sp"):
        shapes.append(["".join(t.text or "" for t in p.iter(A + "t")) for p in sp.iter(A + "p")])
    slides.append(shapes)
print(json.dumps({"names": z.namelist(), "ids": [i for i, _ in ids], "rids": [r for _, r in ids],
                  "rels": rels, "slides": slides,
                  "overrides": [o.get("PartName") for o in parts["[Content_Types].xml"].iter(CT + "Override")]}))
)";

// The cases show that leading whitespace is kept and trailing whitespace, CR and the trailing
// ideographic space are trimmed. Blank lines are dropped, XML-special characters come back
// unchanged after escaping, and a line emptied by dropping characters still stays as a paragraph.
TEST(BuildPptxEntriesTest, EachPageBecomesASlideOfItsNonBlankLines) {
    const std::vector<std::pair<std::string, json>> pages = {
        {"a\n   \nb", {"a", "b"}},
        {"  lead\t \ntrail  \t\n\n", {"  lead", "trail"}},
        {"x\r\ny\r\n", {"x", "y"}},
        {"Tom & Jerry <2024> \"q\" 'a'", {"Tom & Jerry <2024> \"q\" 'a'"}},
        {"\u3000全角\u3000\n", {"\u3000全角"}},
        // Characters XML cannot carry are dropped; the line itself stays.
        {"ctl\x01 char\xEF\xBF\xBF\n\x02", {"ctl char", ""}},
    };
    PageText text;
    for (const auto& page : pages) text.push_back(page.first);
    TempDir dir;
    EventLog log;
    // The deck goes through a real zip and an independent XML reader, so the text is checked as a
    // reader sees it rather than as the builder wrote it.
    write_ooxml_package(dir / "deck.pptx", build_pptx_entries(text), log.sink());
    const json deck = python_json(kReadPptx, {(dir / "deck.pptx").string()});

    const std::size_t n = pages.size();
    // Asserted so the per-slide indexing below cannot run past the slides read.
    ASSERT_EQ(deck["slides"].size(), n);
    std::set<long long> ids;
    for (std::size_t k = 1; k <= n; ++k) {
        SCOPED_TRACE("slide " + std::to_string(k));
        const auto id = deck["ids"][k - 1].get<long long>();
        // Each id must fall in 256..2147483647; the set below also requires every id to be
        // distinct.
        EXPECT_GE(id, 256);
        EXPECT_LE(id, 2147483647);
        ids.insert(id);
        const std::string rid = "rId" + std::to_string(k);
        EXPECT_EQ(deck["rids"][k - 1], rid);
        EXPECT_EQ(deck["rels"][rid], "slides/slide" + std::to_string(k) + ".xml");
        // Four overrides come before the slides, so slide k's override sits at index 3 + k.
        EXPECT_EQ(deck["overrides"][3 + k], "/ppt/slides/slide" + std::to_string(k) + ".xml");
        EXPECT_EQ(deck["slides"][k - 1],
                  json({{"Slide " + std::to_string(k)}, pages[k - 1].second}));
    }
    EXPECT_EQ(ids.size(), n);
    // The master is related under rIdMaster, which keeps it clear of the rId1..rIdn names that the
    // slides use.
    EXPECT_EQ(deck["rels"]["rIdMaster"], "slideMasters/slideMaster1.xml");
}

// The first of the four PDF pages has no text and yields no slide, so the three slides are
// numbered 1 to 3 from the text pages. The output takes the input's name with only the last
// extension replaced, in the out directory.
TEST(RunPdf2PptTest, MakesOneSlidePerTextPageWithProgressPerEntry) {
    TempDir dir;
    const auto input = dir / "deck.v2.pdf";
    testing::write_file(
        input, testing::make_text_pdf({{{}}, {{"first"}}, {{"second", "more"}}, {{"third"}}}));
    EventLog log;
    const auto result =
        run_pdf2ppt({"pdf2ppt", {input.string()}, (dir / "out").string(), "ignored", {}}, "pdf2ppt",
                    log.sink());

    const auto output = dir / "out" / "deck.v2.pptx";
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log, "PDF to PPT: 3 slides written to deck.v2.pptx");
    const json deck = python_json(kReadPptx, {output.string()});
    EXPECT_EQ(deck["slides"],
              json({json({{"Slide 1"}, {"first"}}), json({{"Slide 2"}, {"second", "more"}}),
                    json({{"Slide 3"}, {"third"}})}));

    // Leaves out the two leading steps and the final one, keeping the events that write the parts.
    std::vector<int> percents;
    for (std::size_t i = 2; i + 1 < log.events.size(); ++i)
        percents.push_back(log.events[i].progress);
    // Three slides make 15 parts, as in the size test, so there is one progress value per part.
    // The 18 events are 2 leading steps, 15 parts and 1 final step.
    EXPECT_EQ(percents,
              (std::vector<int>{16, 22, 28, 34, 40, 45, 52, 58, 64, 70, 76, 82, 88, 94, 100}));
    ASSERT_EQ(log.events.size(), 18u);
    EXPECT_EQ(log.steps().front(), std::make_pair(5, std::string("extracting PDF text...")));
    EXPECT_EQ(log.steps()[1], std::make_pair(10, std::string("generating PowerPoint...")));
    // Steps 2 through 16 are the parts, so step 11 is part 9, slide1.xml, matching the part order.
    EXPECT_EQ(log.steps()[11], std::make_pair(70, std::string("writing ppt/slides/slide1.xml")));
    EXPECT_EQ(log.steps().back(), std::make_pair(100, "generated " + output.string()));
}

// The second conversion has fewer pages. A single slide in the result shows that the old two-slide
// deck was replaced, not merged.
TEST(RunPdf2PptTest, ConvertingAgainReplacesThePresentation) {
    TempDir dir;
    const auto input = dir / "talk.pdf";
    EventLog log;
    const ConvertRequest request{
        "pdf2ppt", {input.string()}, dir.path().string(), std::nullopt, {}};
    // The order matters here: write the PDF and convert, then rewrite the same input and convert
    // again with the same request.
    testing::write_file(input, testing::make_text_pdf({{{"old text"}}, {{"old page"}}}));
    run_pdf2ppt(request, "pdf2ppt", log.sink());
    testing::write_file(input, testing::make_text_pdf({{{"new text"}}}));
    const auto result = run_pdf2ppt(request, "pdf2ppt", log.sink());

    EXPECT_EQ(result.outputs, std::vector<std::string>{(dir / "talk.pptx").string()});
    const json deck = python_json(kReadPptx, {(dir / "talk.pptx").string()});
    EXPECT_EQ(deck["slides"], json::array({json({{"Slide 1"}, {"new text"}})}));
}

TEST(RunPdf2PptTest, PresentationOpensInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    const auto input = dir / "show.pdf";
    testing::write_file(input, testing::make_text_pdf({{{"Opening words", "Tom & Jerry <2024>"}},
                                                       {{"Closing words"}}}));
    EventLog log;
    const auto result =
        run_pdf2ppt({"pdf2ppt", {input.string()}, dir.path().string(), std::nullopt, {}}, "pdf2ppt",
                    log.sink());
    // An empty text means LibreOffice produced nothing readable from the deck.
    const std::string text = office_test::libreoffice_pdf_text(result.outputs.at(0), dir);
    ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << result.outputs.at(0);
    // The escaped ampersand and angle brackets must come back as literal text after LibreOffice
    // renders them.
    for (const char* expected :
         {"Slide 1", "Opening words", "Tom & Jerry <2024>", "Slide 2", "Closing words"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

}  // namespace
}  // namespace kestrova
