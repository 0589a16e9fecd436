// Scanned pages through the faithful exporters. With the OCR engine, a page printed by our
// builder and scanned by our own pdf2scan comes out as text; without it, as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/excel/pdf2excel.hpp"
#include "core/layout/page_model_reader.hpp"
#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "core/retypeset/scanned_page_reader.hpp"
#include "office/office_test_util.hpp"
#include "support/page_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using office_test::EventLog;
using office_test::python_json;

// A request for one input with the faithful layout option, output to the given folder.
ConvertRequest faithful_request(const std::string& feature, const fs::path& input,
                                const fs::path& out) {
    ConvertRequest request;
    request.feature = feature;
    request.input = {input.string()};
    request.outputDir = out.string();
    request.options["layout"] = "faithful";
    return request;
}

// A Python script using python-docx that prints JSON: each paragraph's style name and text, every
// table row's cell texts, and how many <pic:pic> elements the body holds.
constexpr const char* kDocxText = R"(
import sys, json, docx
d = docx.Document(sys.argv[1])
print(json.dumps({"paragraphs": [[p.style.name, p.text] for p in d.paragraphs],
                  "rows": [[c.text for c in r.cells] for t in d.tables for r in t.rows],
                  "pictures": d.element.body.xml.count("<pic:pic>")}))
)";

#if KESTROVA_WITH_OCR && KESTROVA_WITH_RASTER

// A report page: heading, two lines of prose and a table without rulings.
constexpr double kPageWidth = 595;
// The report page is 595 x 420 pt.
constexpr double kPageHeight = 420;

// The heading is set in /F2 at 20 pt and the rest in /F1 at 12 pt. The table has no rulings: it
// exists only as text aligned in columns at x 60, 220 and 380.
std::string report_page() {
    std::string content =
        "BT /F2 20 Tf 60 370 Td (Quarterly Report) Tj ET\n"
        "BT /F1 12 Tf 60 335 Td (Sales grew in every region this quarter.) Tj ET\n"
        "BT /F1 12 Tf 60 319 Td (The table below lists the totals.) Tj ET\n";
    const std::vector<std::vector<std::string>> rows{{"Region", "Units", "Revenue"},
                                                     {"North", "12", "1200"},
                                                     {"South", "19", "950"},
                                                     {"West", "27", "700"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Row r sits 20 pt lower than the one before: y is 270, 250, 230 and 210.
        const int y = 270 - 20 * static_cast<int>(r);
        const int x[] = {60, 220, 380};
        for (std::size_t c = 0; c < 3; ++c) {
            content += "BT /F1 12 Tf " + std::to_string(x[c]) + " " + std::to_string(y) + " Td (" +
                       rows[r][c] + ") Tj ET\n";
        }
    }
    return content;
}

class ScannedFaithfulTest : public ::testing::Test {
  protected:
    // printed.pdf: the report page; mixed.pdf: a page with text of its own, then the report
    // page scanned at 300 dpi in grey by pdf2scan.
    void SetUp() override {
        // printed.pdf gets the intro page first and the report page second.
        testing::PdfBuilder pdf;
        testing::FixturePage report{report_page()};
        report.width = kPageWidth;
        report.height = kPageHeight;
        testing::FixturePage intro{"BT /F1 14 Tf 60 370 Td (Introduction in real text) Tj ET"};
        intro.width = kPageWidth;
        intro.height = kPageHeight;
        testing::write_file(printed, testing::make_page_pdf(pdf, {intro, report}));

        // Scans the whole printed file at 300 dpi grey, its default colour.
        ConvertRequest scan;
        scan.feature = "pdf2scan";
        scan.input = {printed.string()};
        scan.outputDir = (dir / "scan").string();
        scan.options["dpi"] = "300";
        EventLog log;
        const ConvertResult scanned = run_pdf2scan(scan, "pdf2scan", log.sink());
        // qpdf builds mixed.pdf from page 1 of printed.pdf and page 2 of the scan.
        ASSERT_EQ(testing::run_command({"qpdf", "--empty", "--pages", printed.string(), "1",
                                        scanned.outputs.at(0), "2", "--", mixed.string()})
                      .exit_code,
                  0);
        ASSERT_EQ(testing::pdftotext(mixed.string(), 2).find("Report"), std::string::npos)
            << "the scan still has text";
    }

    // dir is declared before printed and mixed because members are initialised in declaration
    // order and both paths are built from it.
    testing::TempDir dir;
    fs::path printed = dir / "printed.pdf";
    fs::path mixed = dir / "mixed.pdf";
};

TEST_F(ScannedFaithfulTest, RecognisedWordsLieWhereTheyWerePrinted) {
    const std::vector<layout::PageModel> source = layout::read_page_models(printed);
    EventLog log;
    std::vector<layout::PageModel> read;
    // Reads mixed.pdf with a progress range of 0 to 100 and is handed each page's model in turn.
    read_recognised_page_models(mixed, log.sink(), {0, 100}, [&read](layout::PageModel&& page) {
        read.push_back(std::move(page));
    });
    ASSERT_EQ(read.size(), 2u);
    // The text page is read as it is.
    ASSERT_EQ(read[0].spans.size(), source[0].spans.size());
    for (std::size_t i = 0; i < read[0].spans.size(); ++i) {
        EXPECT_EQ(read[0].spans[i].text, source[0].spans[i].text);
        EXPECT_EQ(read[0].spans[i].font_name, source[0].spans[i].font_name);
    }
    // Only the scanned page reports a recognising step; the text page is read without one.
    EXPECT_EQ(log.steps(),
              (std::vector<std::pair<int, std::string>>{{100, "recognising page 2/2"}}));

    // The scan as it is, and shown turned a quarter by /Rotate: read upright, both are the
    // page as printed.
    const fs::path turned = dir / "turned.pdf";
    // Writes a copy whose second page carries /Rotate 90, so the scan is shown turned a quarter.
    ASSERT_EQ(
        testing::run_command({"qpdf", mixed.string(), "--rotate=+90:2", turned.string()}).exit_code,
        0);
    std::vector<layout::PageModel> turned_read;
    read_recognised_page_models(
        turned, log.sink(), {0, 100},
        [&turned_read](layout::PageModel&& page) { turned_read.push_back(std::move(page)); });
    ASSERT_EQ(turned_read.size(), 2u);
    for (const layout::PageModel* scan : {&read[1], &turned_read[1]}) {
        SCOPED_TRACE(scan == &read[1] ? "as scanned" : "shown turned");
        EXPECT_EQ(scan->width, kPageWidth);
        EXPECT_EQ(scan->height, kPageHeight);
        EXPECT_TRUE(scan->images.empty());
        std::string seen;
        for (const layout::TextSpan& span : scan->spans) seen += span.text + " ";
        // A short number read from the page turned may come out wrong now and then.
        int misread = 0;
        for (const layout::TextSpan& want : source[1].spans) {
            SCOPED_TRACE(want.text + " in " + seen);
            const auto found = std::find_if(scan->spans.begin(), scan->spans.end(),
                                            [&want](const auto& s) { return s.text == want.text; });
            if (found == scan->spans.end()) {
                ++misread;
                continue;
            }
            // Horizontal centres must agree within 3 pt and baselines within 2 pt.
            EXPECT_NEAR((found->box.x0 + found->box.x1) / 2, (want.box.x0 + want.box.x1) / 2, 3);
            EXPECT_NEAR(found->baseline, want.baseline, 2);
            // The size comes from the height of the type: near enough to tell headings apart.
            EXPECT_NEAR(found->font_size, want.font_size, 0.15 * want.font_size);
        }
        // At most one source span may go unfound on each reading.
        EXPECT_LE(misread, 1) << seen;
    }
}

TEST_F(ScannedFaithfulTest, WordExcelAndPowerPointGetTheText) {
    const fs::path out = dir / "out";
    EventLog word_log;
    const ConvertResult docx =
        run_pdf2word(faithful_request("pdf2word", mixed, out), "pdf2word", word_log.sink());
    const nlohmann::json document = python_json(kDocxText, {docx.outputs.at(0)});
    ASSERT_FALSE(document.is_null());
    std::string headings;
    std::string body;
    // Paragraphs whose style name starts with "Heading" count as headings; all others count as
    // body.
    for (const auto& paragraph : document["paragraphs"]) {
        const std::string style = paragraph[0];
        (style.starts_with("Heading") ? headings : body) += paragraph[1].get<std::string>() + "\n";
    }
    EXPECT_NE(headings.find("Quarterly Report"), std::string::npos) << headings;
    EXPECT_NE(body.find("Introduction in real text"), std::string::npos) << body;
    EXPECT_NE(body.find("Sales grew in every region this quarter."), std::string::npos) << body;
    EXPECT_NE(body.find("The table below lists the totals."), std::string::npos) << body;
    // The table must come back as a Word table with exactly these cells.
    EXPECT_EQ(document["rows"], nlohmann::json::parse(R"([["Region", "Units", "Revenue"],
        ["North", "12", "1200"], ["South", "19", "950"], ["West", "27", "700"]])"));
    // The scan is not put under the text again.
    EXPECT_EQ(document["pictures"], 0);
    // Progress keeps coming while the page is read.
    const auto steps = word_log.steps();
    // Recognition reports page 2 of 2 at step 10 of the Word conversion's progress.
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        std::pair<int, std::string>{10, "recognising page 2/2"}),
              steps.end());

    EventLog excel_log;
    const ConvertResult xlsx =
        run_pdf2excel(faithful_request("pdf2excel", mixed, out), "pdf2excel", excel_log.sink());
    // An openpyxl script that prints each sheet as rows of its non-empty cell values.
    const nlohmann::json sheets = python_json(R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([[[c.value for c in row if c.value is not None] for row in ws.iter_rows()]
                  for ws in wb.worksheets]))
)",
                                              {xlsx.outputs.at(0)});
    // One sheet per page. Figures come back as numbers, so rows compare as 12 and 1200, not "12".
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], nlohmann::json::parse(R"([["Introduction in real text"]])"));
    const nlohmann::json& table_sheet = sheets[1];
    const auto has_row = [&table_sheet](const nlohmann::json& row) {
        return std::find(table_sheet.begin(), table_sheet.end(), row) != table_sheet.end();
    };
    EXPECT_TRUE(has_row(nlohmann::json::parse(R"(["Region", "Units", "Revenue"])"))) << sheets;
    EXPECT_TRUE(has_row(nlohmann::json::parse(R"(["North", 12, 1200])"))) << sheets;
    EXPECT_TRUE(has_row(nlohmann::json::parse(R"(["West", 27, 700])"))) << sheets;
    // The heading also lands as a row on the table's sheet.
    EXPECT_TRUE(has_row(nlohmann::json::parse(R"(["Quarterly Report"])"))) << sheets;

    EventLog ppt_log;
    const ConvertResult pptx =
        run_pdf2ppt(faithful_request("pdf2ppt", mixed, out), "pdf2ppt", ppt_log.sink());
    // slide2.xml is the second page. Its <a:t> runs are joined into one string for the searches.
    const std::string slide =
        testing::run_command({"unzip", "-p", pptx.outputs.at(0), "ppt/slides/slide2.xml"}).output;
    std::string slide_text;
    const std::regex text_re("<a:t>([^<]*)</a:t>");
    for (std::sregex_iterator it(slide.begin(), slide.end(), text_re), end; it != end; ++it) {
        slide_text += (*it)[1].str() + " ";
    }
    for (const char* words : {"Quarterly Report", "Sales grew in every region this quarter.",
                              "North", "1200", "Revenue"}) {
        EXPECT_NE(slide_text.find(words), std::string::npos) << words << " in " << slide_text;
    }
    // No picture element may remain on that slide.
    EXPECT_EQ(slide.find("<p:pic>"), std::string::npos) << "the scan is still on the slide";
}

// A scan made searchable carries its words as an invisible layer laid where they were seen.
// Word reads such a page again as a scan, keeping the picture on it: laid out as text, the
// layer came out in pieces and the scan with its picture was lost.
TEST(ScannedFaithfulSearchable, ASearchableScanIsReadAsAScan) {
    // Builds a page of text above a halftone-like picture, scans it, makes it searchable with
    // pdf2ocr, then converts that result to Word.
    testing::TempDir dir;
    // Text above a picture of small squares in many greys, as a halftone print looks.
    std::string content =
        "BT /F2 20 Tf 60 370 Td (Quarterly Report) Tj ET\n"
        "BT /F1 12 Tf 60 335 Td (Sales grew in every region this quarter.) Tj ET\n";
    // A linear congruential sequence with a fixed seed, wrapping at 2^32 as unsigned does, so the
    // picture is the same every run. Bits 16 and up mod 100 give greys 0.00 to 0.99. There are 40
    // x 40 squares of 6 pt over x 200..434 and y 60..294.
    unsigned seed = 7;
    for (int y = 60; y < 300; y += 6) {
        for (int x = 200; x < 440; x += 6) {
            seed = seed * 1103515245u + 12345u;
            const double grey = static_cast<double>((seed >> 16) % 100) / 100.0;
            content += std::to_string(grey) + " g " + std::to_string(x) + " " + std::to_string(y) +
                       " 6 6 re f\n";
        }
    }
    testing::PdfBuilder pdf;
    testing::FixturePage page{content};
    page.width = kPageWidth;
    page.height = kPageHeight;
    const fs::path printed = dir / "printed.pdf";
    testing::write_file(printed, testing::make_page_pdf(pdf, {page}));

    EventLog log;
    ConvertRequest scan;
    scan.feature = "pdf2scan";
    scan.input = {printed.string()};
    scan.outputDir = (dir / "scan").string();
    scan.options["dpi"] = "300";
    const ConvertResult scanned = run_pdf2scan(scan, "pdf2scan", log.sink());
    ConvertRequest ocr;
    ocr.feature = "pdf2ocr";
    ocr.input = {scanned.outputs.at(0)};
    ocr.outputDir = (dir / "ocr").string();
    const ConvertResult searchable = run_pdf2ocr(ocr, "pdf2ocr", log.sink());
    // The searchable output must carry text on page 1, otherwise the Word check would prove
    // nothing.
    ASSERT_NE(testing::pdftotext(searchable.outputs.at(0), 1).find("Report"), std::string::npos)
        << "the scan has no text layer";

    const ConvertResult docx =
        run_pdf2word(faithful_request("pdf2word", searchable.outputs.at(0), dir / "out"),
                     "pdf2word", log.sink());
    const nlohmann::json document = python_json(kDocxText, {docx.outputs.at(0)});
    ASSERT_FALSE(document.is_null());
    std::string text;
    for (const auto& paragraph : document["paragraphs"]) {
        text += paragraph[0].get<std::string>() + ": " + paragraph[1].get<std::string>() + "\n";
    }
    EXPECT_NE(text.find("Quarterly Report"), std::string::npos) << text;
    EXPECT_NE(text.find("Sales grew in every region this quarter."), std::string::npos) << text;
    // Exactly one picture, the scan itself, must survive into the document.
    EXPECT_EQ(document["pictures"], 1) << text;
}

#endif

#if !KESTROVA_WITH_OCR

// Without the engine a scanned page is what it was before: a picture, no text.
TEST(ScannedFaithfulWithoutOcr, ScannedPageStaysAPicture) {
    // A 4 x 4 grey image made of 16 bytes, drawn by the cm matrix over a full 595 x 842 pt page.
    testing::TempDir dir;
    testing::PdfBuilder pdf;
    const int image = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        std::string(16, '\x40'));
    testing::FixturePage page{"q 595 0 0 842 0 0 cm /Im Do Q"};
    page.resources = "/XObject << /Im " + std::to_string(image) + " 0 R >>";
    const fs::path input = dir / "scan.pdf";
    testing::write_file(input, testing::make_page_pdf(pdf, {page}));
    EventLog log;
    const ConvertResult docx =
        run_pdf2word(faithful_request("pdf2word", input, dir / "out"), "pdf2word", log.sink());
    const nlohmann::json document = python_json(kDocxText, {docx.outputs.at(0)});
    // With no recognition, the page must give one picture, only empty paragraphs, and no
    // "recognising" progress step.
    EXPECT_EQ(document["pictures"], 1);
    for (const auto& paragraph : document["paragraphs"]) EXPECT_EQ(paragraph[1], "");
    for (const auto& step : log.steps()) EXPECT_FALSE(step.second.starts_with("recognising"));
}

#endif

}  // namespace
}  // namespace kestrova
