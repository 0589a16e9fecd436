// pdf2ocr in a build with KESTROVA_WITH_OCR: the pages kept, an invisible text layer added.
#if KESTROVA_WITH_OCR

#include "core/retypeset/searchable_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/retypeset/invisible_font.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "page_images.hpp"
#include "support/error_text.hpp"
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
        // Boxes of one line may differ a little; the line number tells.
        return RecognisedPage{
            {1, 0, 0, 1, 0, 0},
            {
                {"Found", w / 4, 3 * w / 4, h / 4, h / 2, 90, 0, 0, 0},
                {"汉字\xF0\xA0\x80\x80", w / 4, w / 2, h / 2, 3 * h / 4, 90, 0, 0, 1},
                {"中文", w / 2 + 3, 3 * w / 4, h / 2 + 1, 3 * h / 4 - 1, 90, 0, 0, 1},
            }};
    };
    // One reading thread, so the calls come in page order. The text page keeps its text
    // alone.
    ConvertRequest request = request_for({input.string()});
    request.options["text_pages"] = "keep";
    const ConvertResult result = run_searchable_pdf(
        request, sink, [&recognise] { return recognise; }, 1);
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

TEST_F(SearchablePdfTest, WordsOfASkewedPageSitOnTheirLinesAndReadInOrder) {
    // Two lines of words sloping clockwise; words come level, as the engine reads them, and
    // to_image turns them onto the page about its centre. A short line sits exactly where it
    // is seen; a long one on a steep page would rise more than text readers allow within one
    // line, so it slopes less, turned about its middle.
    const struct {
        double degrees;
        int words_per_line;
        bool where_seen;
    } cases[] = {{1.5, 3, true}, {3, 6, false}};
    for (const auto& [degrees, per_line, where_seen] : cases) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        const fs::path input = dir / ("skewed" + std::to_string(per_line) + ".pdf");
        testing::write_file(
            input, make_image_only_pdf({{Picture{8, 8, std::string(64, '\xff')}, 576, 144}}));
        const double skew = degrees * std::numbers::pi / 180;
        const char* lines[][6] = {{"alpha", "beta", "gamma", "delta", "epsilon", "zeta"},
                                  {"one", "two", "three", "four", "five", "six"}};
        const RecogniserFactory make = [&]() -> PageRecogniser {
            return [&](const GrayImage& image, double) {
                RecognisedPage page;
                page.skew = skew;
                page.to_image = levelling(-skew, image.width, image.height);
                for (int line = 0; line < 2; ++line) {
                    for (int i = 0; i < per_line; ++i) {
                        const int left = 100 + 215 * i;
                        const int top = 200 + 70 * line;
                        page.words.push_back({lines[line][i], left, left + 200, top, top + 50, 90,
                                              top + 40.0, 50, line});
                    }
                }
                // Chinese of one line is one word, however its boxes differ.
                page.words.push_back({"汉字", 100, 180, 400, 450, 90, 440, 50, 2});
                page.words.push_back({"识别", 182, 262, 401, 452, 90, 441, 50, 2});
                return page;
            };
        };
        const ConvertResult result = run_searchable_pdf(request_for({input.string()}), sink, make);
        const fs::path output = result.outputs.at(0);

        const double px = 72.0 / 300;
        const double cx = 576 / 2.0;
        const double cy = 144 / 2.0;
        const std::vector<SeenWord> seen = words_on_page(output, 1);
        ASSERT_EQ(seen.size(), 2u * per_line + 1);
        for (int line = 0; line < 2; ++line) {
            std::vector<double> centres;
            for (int i = 0; i < per_line; ++i) {
                SCOPED_TRACE(lines[line][i]);
                const auto found =
                    std::find_if(seen.begin(), seen.end(),
                                 [&](const SeenWord& word) { return word.text == lines[line][i]; });
                ASSERT_NE(found, seen.end());
                // Where the scan shows the word, about the page's centre.
                const double x = (200 + 215 * i) * px - cx;
                const double y = (225 + 70 * line) * px - cy;
                const double seen_x = cx + std::cos(skew) * x + std::sin(skew) * y;
                const double seen_y = cy - std::sin(skew) * x + std::cos(skew) * y;
                const double centre_y = (found->y_min + found->y_max) / 2;
                EXPECT_NEAR((found->x_min + found->x_max) / 2, seen_x, 1);
                if (where_seen || 2 * i + 1 == per_line) {
                    EXPECT_NEAR(centre_y, seen_y, 1);
                }
                // As wide and as high as read: level boxes, not turned ones.
                EXPECT_NEAR(found->x_max - found->x_min, 200 * px, 1);
                centres.push_back(centre_y);
            }
            // Within the rise a reader takes for one line: half the type size.
            const auto [low, high] = std::minmax_element(centres.begin(), centres.end());
            EXPECT_LT(*high - *low, 0.5 * 50 * px);
        }
        std::string expected;
        for (const auto& line : lines) {
            for (int i = 0; i < per_line; ++i) expected += std::string(i ? " " : "") + line[i];
            expected += "\n";
        }
        const std::string text = testing::pdftotext(output.string(), 1);
        EXPECT_TRUE(text.starts_with(expected)) << text;
        EXPECT_NE(text.find("汉字识别"), std::string::npos) << text;
    }
}

// A page with a stamp of a few characters, a page set in type, and an empty page.
std::string make_text_pages_pdf() {
    testing::PdfBuilder pdf;
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::string typeset;
    for (int i = 0; i < 4; ++i) {
        typeset += "BT /F1 12 Tf 40 " + std::to_string(400 - 20 * i) +
                   " Td (A line of type set on this page, long enough to count as text) Tj ET\n";
    }
    return testing::build_content_pdf(
        pdf, {{"BT /F1 12 Tf 40 800 Td (Received 2026) Tj ET", {{"F1", font}}},
              {typeset, {{"F1", font}}},
              {"", {}}});
}

TEST_F(SearchablePdfTest, PagesWithTextAreRecognisedAsAsked) {
    const fs::path input = dir / "text_pages.pdf";
    testing::write_file(input, make_text_pages_pdf());
    // The engine finds the stamp again where it is printed, and a word beside it that the
    // page's text lacks (as a signature in the scan).
    const RecogniserFactory make = []() -> PageRecogniser {
        return [](const GrayImage&, double) {
            constexpr double kPx = 300.0 / 72;
            const auto at = [](double x0, double top, double x1, double bottom) {
                return std::array{static_cast<int>(x0 * kPx), static_cast<int>(x1 * kPx),
                                  static_cast<int>(top * kPx), static_cast<int>(bottom * kPx)};
            };
            const auto stamp = at(40, 33, 90, 45);
            const auto extra = at(300, 100, 360, 112);
            return RecognisedPage{
                {1, 0, 0, 1, 0, 0},
                {{"Received", stamp[0], stamp[1], stamp[2], stamp[3]},
                 {"Signed", extra[0], extra[1], extra[2], extra[3], 90, 0, 0, 1}}};
        };
    };
    const struct {
        const char* value;  // nullptr: the option absent
        std::string log_counts;
        bool stamp_page_read, typeset_page_read;
    } cases[] = {
        {"keep", "1 recognised by OCR (2 words)", false, false},
        {nullptr, "2 recognised by OCR (3 words)", true, false},
        {"sparse", "2 recognised by OCR (3 words)", true, false},
        {"all", "3 recognised by OCR (5 words)", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        ConvertRequest request = request_for({input.string()});
        if (c.value) request.options["text_pages"] = c.value;
        const ConvertResult result = run_searchable_pdf(request, sink, make, 1);
        EXPECT_EQ(result.log, "PDF → Searchable PDF: 3 pages, " + c.log_counts +
                                  ", text is copyable and searchable.");
        const std::string stamp_page = testing::pdftotext(result.outputs.at(0), 1);
        const std::string typeset_page = testing::pdftotext(result.outputs.at(0), 2);
        // The stamp is never found twice; the word the page lacks is added.
        EXPECT_EQ(stamp_page.find("Received"), stamp_page.rfind("Received")) << stamp_page;
        EXPECT_EQ(stamp_page.find("Signed") != std::string::npos, c.stamp_page_read);
        EXPECT_EQ(typeset_page.find("Signed") != std::string::npos, c.typeset_page_read);
        EXPECT_EQ(typeset_page.find("Received") != std::string::npos, c.typeset_page_read);
        EXPECT_NE(testing::pdftotext(result.outputs.at(0), 3).find("Signed"), std::string::npos);
    }
    ConvertRequest request = request_for({input.string()});
    request.options["text_pages"] = "sometimes";
    EXPECT_EQ(testing::error_text_of([&] { run_searchable_pdf(request, sink, make, 1); }),
              "unsupported choice for pages with text: sometimes (choose keep, sparse or all)");
}

TEST_F(SearchablePdfTest, EveryDistinctCharacterReadsBack) {
    // More characters than one CMap section holds, and past the basic plane.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 250; ++c) append_utf8(text, c);
    for (char32_t c = 0x20000; c < 0x20000 + 20; ++c) append_utf8(text, c);
    const fs::path input = dir / "long.pdf";
    testing::write_file(input,
                        make_image_only_pdf({{Picture{8, 8, std::string(64, '\xff')}, 500, 72}}));
    const RecogniserFactory make = [&text]() -> PageRecogniser {
        return [&text](const GrayImage& image, double) {
            return RecognisedPage{{1, 0, 0, 1, 0, 0}, {{text, 0, image.width, 0, image.height}}};
        };
    };
    const ConvertResult result = run_searchable_pdf(request_for({input.string()}), sink, make);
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

TEST_F(SearchablePdfTest, ReadsPagesInParallelAndKeepsEachOnItsPage) {
    // Six image-only pages of different widths; each is recognised as the word "w{width}".
    std::vector<ImagePage> images;
    for (int i = 0; i < 6; ++i) {
        const int width = 8 + i;
        images.push_back({Picture{width, 8, std::string(8 * width, '\xff')}, 72.0 * width, 72});
    }
    const fs::path input = dir / "pages.pdf";
    testing::write_file(input, make_image_only_pdf(images));

    std::mutex mutex;
    std::condition_variable changed;
    int reading = 0;       // calls under way
    int most_at_once = 0;  // the largest number of calls under way together
    std::set<std::thread::id> threads_seen;
    std::atomic<int> made = 0;
    const RecogniserFactory make = [&]() -> PageRecogniser {
        ++made;
        return [&](const GrayImage& image, double) {
            std::unique_lock lock(mutex);
            threads_seen.insert(std::this_thread::get_id());
            most_at_once = std::max(most_at_once, ++reading);
            changed.notify_all();
            // Each call waits a while for another one to start beside it.
            changed.wait_for(lock, std::chrono::seconds(2), [&] { return most_at_once >= 2; });
            --reading;
            const std::string word = "w" + std::to_string(image.width / 300);
            return RecognisedPage{{1, 0, 0, 1, 0, 0}, {{word, 0, image.width, 0, image.height}}};
        };
    };
    const ConvertResult result = run_searchable_pdf(request_for({input.string()}), sink, make, 3);
    EXPECT_GE(most_at_once, 2);
    EXPECT_LE(made.load(), 3);
    EXPECT_EQ(threads_seen.size(), static_cast<std::size_t>(made.load()));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(
            std::string(trim_unicode_whitespace(testing::pdftotext(result.outputs[0], i + 1))),
            "w" + std::to_string(8 + i));
    }
    // Progress still goes page by page.
    std::vector<std::string> messages;
    for (const ProgressEvent& e : events) messages.push_back(e.message);
    EXPECT_EQ(messages.back(), "recognising page 6/6");
    EXPECT_EQ(messages[2], "recognising page 1/6");

    // A failure on one page ends the run with its message and writes nothing.
    const RecogniserFactory failing = []() -> PageRecogniser {
        return [](const GrayImage& image, double) -> RecognisedPage {
            if (image.width / 300 == 11) throw ConversionError("cannot read page of 11");
            return {};
        };
    };
    fs::remove(result.outputs[0]);
    EXPECT_EQ(testing::error_text_of(
                  [&] { run_searchable_pdf(request_for({input.string()}), sink, failing, 3); }),
              "cannot read page of 11");
    EXPECT_FALSE(fs::exists(result.outputs[0]));
}

// Scans made in the test from a printed page: as it is, turned a quarter clockwise, and
// skewed by 2 degrees; then a page of Chinese and English. The real engine has only the
// images to go by.
Picture crop_top(const Picture& page, int height) {
    Picture strip = page;
    strip.height = height;
    strip.pixels.resize(static_cast<std::size_t>(page.width) * height);
    return strip;
}

Picture turned_clockwise(const Picture& picture) {
    Picture turned{picture.height, picture.width, std::string(picture.pixels.size(), '\0')};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            turned.pixels[static_cast<std::size_t>(x) * turned.width + (picture.height - 1 - y)] =
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
        }
    }
    return turned;
}

// Turned clockwise about the centre by degrees, same size, white where nothing comes in.
Picture skewed(const Picture& picture, double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = picture.width / 2.0;
    const double cy = picture.height / 2.0;
    const auto grey = [&picture](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width && y < picture.height ? picture.at(x, y) : 255;
    };
    Picture out{picture.width, picture.height, std::string(picture.pixels.size(), '\xff')};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Where this pixel's centre comes from, read between the four nearest pixels.
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double sx = cx + c * dx + s * dy - 0.5;
            const double sy = cy - s * dx + c * dy - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            const double value = (1 - fy) * ((1 - fx) * grey(x0, y0) + fx * grey(x0 + 1, y0)) +
                                 fy * ((1 - fx) * grey(x0, y0 + 1) + fx * grey(x0 + 1, y0 + 1));
            out.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                static_cast<char>(std::lround(value));
        }
    }
    return out;
}

struct Point {
    double x, y;
};

// The stored bytes of every image of every page, in page order.
std::vector<std::string> raw_page_images(const fs::path& path) {
    QPDF pdf;
    pdf.processFile(path.string().c_str());
    std::vector<std::string> images;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (auto& [name, image] : page.getImages()) {
            const auto data = image.getRawStreamData();
            images.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    return images;
}

TEST_F(SearchablePdfTest, ReadsRealScansUprightAndLaysTheWordsWhereTheyAreSeen) {
    testing::PdfBuilder source;
    const int latin = testing::add_simple_font(source, "Helvetica", "/WinAnsiEncoding");
    const int chinese = testing::add_type0_font(source, "UniGB-UCS2-H");
    const std::vector<std::string> lines{"Quarterly invoice for Kestrova customers",
                                         "Payment is due within thirty days",
                                         "Reference number 4711 applies here"};
    std::string printed_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        printed_lines +=
            "BT /F1 18 Tf 40 " + std::to_string(800 - 30 * i) + " Td (" + lines[i] + ") Tj ET\n";
    }
    const std::vector<testing::ContentPage> printed_pages{
        {printed_lines, {{"F1", latin}}},
        {"BT /F2 26 Tf 40 790 Td " + testing::pdf_hex(testing::utf16be(u"扫描文件识别")) +
             " Tj ET\nBT /F1 20 Tf 40 750 Td (Searchable scans) Tj ET",
         {{"F1", latin}, {"F2", chinese}}},
        {"BT /F1 14 Tf 40 800 Td (A page that has its own text) Tj ET", {{"F1", latin}}},
    };
    const fs::path printed = dir / "printed.pdf";
    testing::write_file(printed, testing::build_content_pdf(source, printed_pages));

    // The top 150 pt of each A4 page at 300 dpi, as scanners make them.
    constexpr int kDpi = 300;
    constexpr int kStripPx = 150 * kDpi / 72;
    const double px = 72.0 / kDpi;
    const Picture text_strip =
        crop_top(render_with_pdftoppm(printed, 1, kDpi, dir.path()), kStripPx);
    const Picture cjk_strip =
        crop_top(render_with_pdftoppm(printed, 2, kDpi, dir.path()), kStripPx);
    const double w = text_strip.width * px;
    const double h = kStripPx * px;
    const fs::path scans = dir / "scans.pdf";
    testing::write_file(scans, make_image_only_pdf({{text_strip, w, h},
                                                    {turned_clockwise(text_strip), h, w},
                                                    {skewed(text_strip, 2), w, h},
                                                    {cjk_strip, w, h}},
                                                   true));
    // Scans and a page with text of its own, in one document.
    const fs::path input = dir / "mixed.pdf";
    ASSERT_EQ(
        testing::run_command({"qpdf", "--empty", "--pages", scans.string(), "1-2", printed.string(),
                              "3", scans.string(), "3-4", "--", input.string()})
            .exit_code,
        0);

    const ConvertResult result = run_pdf2ocr(request_for({input.string()}), "pdf2ocr", sink);
    const fs::path output = result.outputs.at(0);
    // The page with its own line of text has little of it, so it is read too.
    EXPECT_TRUE(result.log.starts_with("PDF → Searchable PDF: 5 pages, 5 recognised by OCR"))
        << result.log;
    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    // The pages keep their images byte for byte: nothing is re-encoded, so the file hardly
    // grows.
    EXPECT_EQ(raw_page_images(output), raw_page_images(input));
    EXPECT_EQ(testing::pdftotext(output.string(), 3), testing::pdftotext(input.string(), 3));
    EXPECT_LE(static_cast<double>(fs::file_size(output)), 1.2 * fs::file_size(input));

    // Every word of the printed page is found on each scan of it, where the scan shows it:
    // the centre of its box, moved as the scan was, within a few points.
    const std::vector<SeenWord> printed_words = words_on_page(printed, 1);
    const double cx = w / 2;
    const double cy = h / 2;
    const double c = std::cos(2 * std::numbers::pi / 180);
    const double s = std::sin(2 * std::numbers::pi / 180);
    const struct {
        int page;
        std::function<Point(Point)> place;
    } scans_of_text[] = {
        {1, [](Point p) { return p; }},
        {2,
         [h](Point p) {
             return Point{h - p.y, p.x};
         }},
        {4,
         [&](Point p) {
             return Point{cx + c * (p.x - cx) - s * (p.y - cy),
                          cy + s * (p.x - cx) + c * (p.y - cy)};
         }},
    };
    for (const auto& [page, place] : scans_of_text) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::vector<SeenWord> seen = words_on_page(output, page);
        std::string text;
        for (const SeenWord& word : seen) text += word.text + " ";
        for (const SeenWord& want : printed_words) {
            SCOPED_TRACE(want.text + " in " + text);
            const auto found =
                std::find_if(seen.begin(), seen.end(),
                             [&want](const SeenWord& word) { return word.text == want.text; });
            ASSERT_NE(found, seen.end());
            const Point expected =
                place({(want.x_min + want.x_max) / 2, (want.y_min + want.y_max) / 2});
            EXPECT_NEAR((found->x_min + found->x_max) / 2, expected.x, 3);
            EXPECT_NEAR((found->y_min + found->y_max) / 2, expected.y, 3);
        }
    }
    // Copied text follows the lines, on the skewed scan too.
    for (const int page : {1, 2, 4}) {
        const std::string copied = testing::pdftotext(output.string(), page);
        for (const std::string& line : lines) {
            EXPECT_NE(copied.find(line), std::string::npos) << "page " << page << ": " << copied;
        }
    }
    const std::string mixed = testing::pdftotext(output.string(), 5);
    EXPECT_NE(mixed.find("文件识别"), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("Searchable scans"), std::string::npos) << mixed;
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
    // A page with text is read only when asked: "hello" is little text, which is read by
    // default.
    ConvertRequest keep = request_for({text.string()});
    keep.options["text_pages"] = "keep";
    const std::string with_text =
        testing::error_text_of([&] { run_pdf2ocr(keep, "pdf2ocr", sink); });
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

// TESSDATA_PREFIX set for the life of the object, as it was afterwards.
class ScopedTessdata {
  public:
    explicit ScopedTessdata(const fs::path& folder) {
        if (const char* previous = std::getenv("TESSDATA_PREFIX")) saved_ = previous;
        ::setenv("TESSDATA_PREFIX", folder.c_str(), 1);
    }
    ~ScopedTessdata() {
        if (saved_) {
            ::setenv("TESSDATA_PREFIX", saved_->c_str(), 1);
        } else {
            ::unsetenv("TESSDATA_PREFIX");
        }
    }
    ScopedTessdata(const ScopedTessdata&) = delete;
    ScopedTessdata& operator=(const ScopedTessdata&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST_F(SearchablePdfTest, OrientationDataMissingIsNamedWhenAPageIsRead) {
    // The orientation data is loaded for each page, no longer with the engine: its absence
    // must still be told, not taken for an upright page.
    std::optional<fs::path> english;
    for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tessdata",
                               "/usr/share/tesseract-ocr/4.00/tessdata"}) {
        if (fs::exists(fs::path(folder) / "eng.traineddata")) english = fs::path(folder);
    }
    if (!english) GTEST_SKIP() << "no English language data found";
    const fs::path data = dir / "tessdata";
    fs::create_directories(data);
    fs::create_symlink(*english / "eng.traineddata", data / "eng.traineddata");
    const fs::path image_only = dir / "image.pdf";
    testing::write_file(image_only,
                        make_image_only_pdf({{Picture{8, 8, std::string(64, '\xff')}, 72, 72}}));
    std::string error;
    {
        const ScopedTessdata only_english(data);
        error = testing::error_text_of(
            [&] { run_pdf2ocr(request_for({image_only.string()}), "pdf2ocr", sink); });
    }
    EXPECT_EQ(error, "cannot load the OCR orientation data osd (Debian package tesseract-ocr-osd)");
}

TEST(SearchablePdfReaders, ASecondReaderOnlyForPagesEnoughToShare) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        std::size_t pages;
        unsigned threads;
        std::size_t readers;
    };
    for (const Case& c : std::initializer_list<Case>{
             {1, 0, 1},
             {kLeastPagesPerReader - 1, 0, 1},
             {2 * kLeastPagesPerReader, 0, std::min<std::size_t>(2, cores)},
             {1000, 0, cores},
             {6, 3, 3},  // asked for: as many as asked, but never more than the pages
             {2, 3, 2}}) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, " + std::to_string(c.threads));
        EXPECT_EQ(reader_count(c.pages, c.threads), c.readers);
    }
}

}  // namespace
}  // namespace kestrova

#endif
