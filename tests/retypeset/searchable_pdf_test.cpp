// pdf2ocr in a build with KESTROVA_WITH_OCR: the pages kept, an invisible text layer added.
#if KESTROVA_WITH_OCR

#include "core/retypeset/searchable_pdf.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/common/text.hpp"
#include "core/retypeset/invisible_font.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "page_images.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using retypeset_testing::ImagePage;
using retypeset_testing::make_image_only_pdf;
using retypeset_testing::Picture;
using retypeset_testing::render_with_pdftoppm;

// A word box as pdftotext -bbox reports it, in points from the shown page's top left.
struct SeenWord {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<SeenWord> words_on_page(const fs::path& pdf, int page) {
    const auto result = testing::run_command({"pdftotext", "-bbox", "-f", std::to_string(page),
                                              "-l", std::to_string(page), pdf.string(), "-"});
    const std::regex word_re(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<SeenWord> words;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), word_re), end;
         it != end; ++it) {
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                         std::stod((*it)[4])});
    }
    return words;
}

class SearchablePdfTest : public ::testing::Test {
  protected:
    ConvertRequest request_for(std::vector<std::string> inputs) const {
        ConvertRequest request;
        request.feature = "pdf2ocr";
        request.input = std::move(inputs);
        request.outputDir = (dir / "out").string();
        return request;
    }

    std::vector<std::pair<int, std::string>> seen_progress() const {
        std::vector<std::pair<int, std::string>> seen;
        for (const ProgressEvent& e : events) seen.emplace_back(e.progress, e.message);
        return seen;
    }

    testing::TempDir dir;
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2ocr"};
};

// Page 1 has text; pages 2 and 3 only show an image, page 3 turned by /Rotate 90. Pages 1 and
// 2 share one resource dictionary. Page 2 leaves its graphics state scaled, as careless
// producers do, to show that the layer does not inherit it.
std::string make_mixed_pdf() {
    testing::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::string pixels;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 40; ++x) pixels += static_cast<char>((x / 10 + y / 10) % 2 ? 40 : 220);
    }
    const int image = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 40 /Height 60 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        pixels);
    const int shared = pdf.add("<< /Font << /F1 " + std::to_string(font) +
                               " 0 R >> /XObject << /Im " + std::to_string(image) + " 0 R >> >>");
    const std::string parent = "/Parent " + std::to_string(tree) + " 0 R ";
    const int text_content = pdf.add_stream("", "BT /F1 12 Tf 20 180 Td (Existing words) Tj ET");
    const int text_page = pdf.add("<< /Type /Page " + parent +
                                  "/MediaBox [0 0 144 216] /Resources " + std::to_string(shared) +
                                  " 0 R /Contents " + std::to_string(text_content) + " 0 R >>");
    const int scaled_content = pdf.add_stream("", "0.5 0 0 0.5 0 0 cm 288 0 0 432 0 0 cm /Im Do");
    const int image_page = pdf.add("<< /Type /Page " + parent +
                                   "/MediaBox [0 0 144 216] /Resources " + std::to_string(shared) +
                                   " 0 R /Contents " + std::to_string(scaled_content) + " 0 R >>");
    const int turned_content = pdf.add_stream("", "q 144 0 0 216 0 0 cm /Im Do Q");
    const int turned_page = pdf.add("<< /Type /Page " + parent +
                                    "/MediaBox [0 0 144 216] /Rotate 90 /Resources << /XObject << "
                                    "/Im " +
                                    std::to_string(image) + " 0 R >> >> /Contents " +
                                    std::to_string(turned_content) + " 0 R >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(text_page) + " 0 R " +
                      std::to_string(image_page) + " 0 R " + std::to_string(turned_page) +
                      " 0 R] /Count 3 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    return pdf.build(catalog);
}

TEST_F(SearchablePdfTest, LaysRecognisedWordsOverImageOnlyPages) {
    const fs::path input = dir / "mixed.pdf";
    testing::write_file(input, make_mixed_pdf());

    // Stands in for the engine: two words on two lines, placed by fractions of the image.
    struct Call {
        int width, height;
        double dpi;
    };
    std::vector<Call> calls;
    const PageRecogniser recognise = [&calls](const GrayImage& image, double dpi) {
        calls.push_back({image.width, image.height, dpi});
        const int w = image.width;
        const int h = image.height;
        // U+20000 needs a surrogate pair; the two Chinese words of line 2 meet and become one.
        return std::vector<RecognisedWord>{
            {"Found", w / 4, 3 * w / 4, h / 4, h / 2},
            {"汉字\xF0\xA0\x80\x80", w / 4, w / 2, h / 2, 3 * h / 4},
            {"中文", w / 2 + 3, 3 * w / 4, h / 2, 3 * h / 4},
        };
    };
    const ConvertResult result = run_searchable_pdf(request_for({input.string()}), sink, recognise);
    const fs::path output = dir / "out" / "mixed_ocr.pdf";
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log,
              "PDF → Searchable PDF: 3 pages, 2 recognised by OCR (4 words), text is copyable and "
              "searchable.");
    EXPECT_EQ(seen_progress(),
              (std::vector<std::pair<int, std::string>>{{5, "checking pages for text..."},
                                                        {10, "generating searchable PDF..."},
                                                        {33, "keeping the text of page 1/3"},
                                                        {66, "recognising page 2/3"},
                                                        {100, "recognising page 3/3"}}));
    // Pages rendered at 300 dpi as they are shown; the text page is not recognised.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::make_pair(calls[0].width, calls[0].height), std::make_pair(600, 900));
    EXPECT_EQ(std::make_pair(calls[1].width, calls[1].height), std::make_pair(900, 600));
    EXPECT_EQ(calls[0].dpi, 300);

    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    EXPECT_EQ(testing::pdf_page_count(output.string()), 3);

    // Each word covers the box it was seen in, on the page as shown; both pages are
    // 144 x 216 pt, the second one turned to 216 x 144.
    const struct {
        int page;
        double w, h;
    } layered[] = {{2, 144, 216}, {3, 216, 144}};
    for (const auto& [page, w, h] : layered) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::vector<SeenWord> words = words_on_page(output, page);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0].text, "Found");
        EXPECT_EQ(words[1].text, "汉字\xF0\xA0\x80\x80中文");
        const double tolerance = 0.6;  // one pixel at 300 dpi is 0.24 pt, plus rounding
        EXPECT_NEAR(words[0].x_min, w / 4, tolerance);
        EXPECT_NEAR(words[0].x_max, 3 * w / 4, tolerance);
        EXPECT_NEAR(words[0].y_min, h / 4, tolerance);
        EXPECT_NEAR(words[0].y_max, h / 2, tolerance);
        EXPECT_NEAR(words[1].x_min, w / 4, tolerance);
        EXPECT_NEAR(words[1].x_max, 3 * w / 4, tolerance);
        EXPECT_NEAR(words[1].y_min, h / 2, tolerance);
    }
    const std::vector<SeenWord> kept = words_on_page(output, 1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].text + " " + kept[1].text, "Existing words");

    // The layer paints nothing: every page looks exactly as before.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(render_with_pdftoppm(output, page, 72, dir.path()).pixels,
                  render_with_pdftoppm(input, page, 72, dir.path()).pixels);
    }

    // The text page's shared resources stay as they were.
    QPDF pdf;
    pdf.processFile(output.string().c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    EXPECT_EQ(pages[0].getAttribute("/Resources", false).getKey("/Font").getKeys(),
              std::set<std::string>{"/F1"});
    EXPECT_EQ(pages[1].getAttribute("/Resources", false).getKey("/Font").getKeys().size(), 2u);
}

TEST_F(SearchablePdfTest, EveryDistinctCharacterReadsBack) {
    // More characters than one CMap section holds, and past the basic plane.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 250; ++c) append_utf8(text, c);
    for (char32_t c = 0x20000; c < 0x20000 + 20; ++c) append_utf8(text, c);
    const fs::path input = dir / "long.pdf";
    testing::write_file(input,
                        make_image_only_pdf({{Picture{8, 8, std::string(64, '\xff')}, 500, 72}}));
    const PageRecogniser recognise = [&text](const GrayImage& image, double) {
        return std::vector<RecognisedWord>{{text, 0, image.width, 0, image.height}};
    };
    const ConvertResult result = run_searchable_pdf(request_for({input.string()}), sink, recognise);
    const std::string extracted = testing::pdftotext(result.outputs.at(0));
    EXPECT_EQ(std::string(trim_unicode_whitespace(extracted)), text);
}

TEST_F(SearchablePdfTest, EmbedsAWellFormedBlankFont) {
    const fs::path font = dir / "layer.ttf";
    testing::write_file(font, invisible_truetype_font());
    // fontTools checks the table checksums and the head adjustment while loading.
    const auto result = testing::run_command(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom fontTools.ttLib import TTFont\n"
         "f = TTFont(sys.argv[1], checkChecksums=2)\n"
         "print(f['maxp'].numGlyphs, f['head'].unitsPerEm, sorted(f['hmtx'].metrics.values()))",
         font.string()});
    ASSERT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "2 1000 [(500, 0), (500, 0)]\n");
}

// The real engine on words rendered from a text page; an image of them is all the input has.
TEST_F(SearchablePdfTest, RecognisedPrintedWordsBecomeSearchable) {
    testing::PdfBuilder source;
    const int latin = testing::add_simple_font(source, "Helvetica", "/WinAnsiEncoding");
    const int chinese = testing::add_type0_font(source, "UniGB-UCS2-H");
    const std::vector<testing::ContentPage> pages{
        {"BT /F1 20 Tf 20 790 Td (Quarterly invoice Kestrova) Tj ET", {{"F1", latin}}},
        {"BT /F1 32 Tf 20 780 Td " + testing::pdf_hex(testing::utf16be(u"扫描文件识别")) + " Tj ET",
         {{"F1", chinese}}},
    };
    const fs::path printed = dir / "printed.pdf";
    testing::write_file(printed, testing::build_content_pdf(source, pages));

    // The printed pages are A4; their top strip, where the words are, becomes each image.
    std::vector<ImagePage> images;
    for (int page = 1; page <= 2; ++page) {
        Picture picture = render_with_pdftoppm(printed, page, 150, dir.path());
        const int strip = picture.height / 8;  // the top 105 pt
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * strip);
        picture.height = strip;
        images.push_back({picture, 595, 842.0 / 8});
    }
    const fs::path input = dir / "scan.pdf";
    testing::write_file(input, make_image_only_pdf(images));
    ASSERT_TRUE(is_blank(testing::pdftotext(input.string())));

    const ConvertResult result = run_pdf2ocr(request_for({input.string()}), "pdf2ocr", sink);
    ASSERT_EQ(result.outputs.size(), 1u);
    const std::string first = testing::pdftotext(result.outputs[0], 1);
    const std::string second = testing::pdftotext(result.outputs[0], 2);
    for (const char* word : {"Quarterly", "invoice", "Kestrova"}) {
        EXPECT_NE(first.find(word), std::string::npos) << word << " in " << first;
    }
    EXPECT_NE(second.find("文件识别"), std::string::npos) << second;
    EXPECT_TRUE(result.log.starts_with("PDF → Searchable PDF: 2 pages, 2 recognised by OCR"))
        << result.log;
}

TEST_F(SearchablePdfTest, ReportsWhatStopsIt) {
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({testing::TextPage{{"hello"}}}));
    const fs::path locked = dir / "locked.pdf";
    testing::encrypt_pdf(text, locked, "user", "owner");
    const auto error_of = [this](const std::vector<std::string>& inputs) -> std::string {
        try {
            run_pdf2ocr(request_for(inputs), "pdf2ocr", sink);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(error_of({}), "missing input file");
    EXPECT_EQ(error_of({(dir / "absent.pdf").string()}),
              "file not found: " + (dir / "absent.pdf").string());
    EXPECT_EQ(error_of({locked.string()}), "the PDF document is protected by a password");
    const fs::path empty = dir / "empty.pdf";
    testing::write_file(empty, make_image_only_pdf({}));
    EXPECT_EQ(error_of({empty.string()}), "no pages in PDF");

    // Without its language data the engine cannot start; a page with text never needs it.
    const fs::path image_only = dir / "image.pdf";
    Picture white{8, 8, std::string(64, '\xff')};
    testing::write_file(image_only, make_image_only_pdf({{white, 72, 72}}));
    const char* previous = std::getenv("TESSDATA_PREFIX");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TESSDATA_PREFIX", dir.path().c_str(), 1);
    const std::string missing_data = error_of({image_only.string()});
    const std::string with_text = error_of({text.string()});
    if (saved) {
        ::setenv("TESSDATA_PREFIX", saved->c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
    EXPECT_EQ(missing_data,
              "cannot load the OCR language data eng+chi_sim (Debian packages "
              "tesseract-ocr-chi-sim and tesseract-ocr-eng)");
    EXPECT_EQ(with_text, "(no error)");
}

}  // namespace
}  // namespace kestrova

#endif
