// pdf2scan in a build with KESTROVA_WITH_RASTER: real page images instead of re-set text.
#if KESTROVA_WITH_RASTER

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/common/byte_size.hpp"
#include "core/common/text.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "page_images.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using retypeset_testing::PageImage;
using retypeset_testing::Picture;
using retypeset_testing::read_page_images;

// One page for make_drawing_pdf. The attributes text is pasted unchanged into the page dictionary,
// between /Parent and /Resources, so it can carry /MediaBox, /CropBox or /Rotate. The content text
// becomes the page's content stream as it is.
struct FixturePage {
    std::string attributes;  // MediaBox and the like
    std::string content;
};

// Pages drawing black rectangles, with Helvetica as /F1 for any text.
std::string make_drawing_pdf(const std::vector<FixturePage>& pages) {
    testing::PdfBuilder pdf;
    // The catalog and page tree numbers are reserved first because each page dictionary must name
    // its parent by number before the tree, which lists the kids, can be written.
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    // Every page shares this single font object through its /F1 resource.
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::string kids;
    for (const FixturePage& page : pages) {
        // Each page gets its own content stream. add returns the page object's number, which is
        // appended to kids as "N 0 R ".
        const int content = pdf.add_stream("", page.content);
        kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R " +
                                       page.attributes + " /Resources << /Font << /F1 " +
                                       std::to_string(font) + " 0 R >> >> /Contents " +
                                       std::to_string(content) + " 0 R >>")) +
                " 0 R ";
    }
    // /Count comes from pages.size(). An empty vector gives a tree with no kids and a count of 0,
    // which the "no pages in PDF" case relies on.
    pdf.set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    return pdf.build(catalog);
}

// Each test gets a fresh temporary folder. Outputs go to dir/out, and events records, in order,
// every progress event the sink receives.
class RasterScanTest : public ::testing::Test {
  protected:
    // Sets no options, so every option takes its default unless a test adds it.
    ConvertRequest request_for(std::vector<std::string> inputs) const {
        ConvertRequest request;
        request.feature = "pdf2scan";
        request.input = std::move(inputs);
        request.outputDir = (dir / "out").string();
        return request;
    }

    // Runs the conversion and returns the text of what it throws, as error_text_of reports it.
    // Progress still lands in events.
    std::string error_of(const ConvertRequest& request) {
        return testing::error_text_of([&] { run_pdf2scan(request, "pdf2scan", sink); });
    }

    testing::TempDir dir;
    std::vector<ProgressEvent> events;
    // The lambda captures this, so the events it fills is the member of the test being run.
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2scan"};
};

TEST_F(RasterScanTest, RendersEveryPageAsAGreyImageOfItsShownSize) {
    // 144 x 216 pt is 300 x 450 px at 150 dpi. The black rectangle fills the top left quarter.
    const std::string top_left_quarter = "0 g 0 108 72 108 re f\n";
    // Worked sizes at 150 dpi are pt / 72 * 150. Page 3 is shown turned, so its top left rectangle
    // ends up top right. Page 4 shows only x 72..144, where the rectangle covers the lower half.
    // The poster would be 15000 x 1500 px at 150 dpi; the expected 10000 x 1000 is the same page
    // at 100 dpi.
    const fs::path input = dir / "drawing.pdf";
    testing::write_file(
        input, make_drawing_pdf({
                   {"/MediaBox [0 0 144 216]",
                    top_left_quarter + "BT /F1 12 Tf 80 20 Td (Scan me) Tj ET\n"},
                   {"/MediaBox [0 0 216 144]", ""},  // blank: kept in this build
                   {"/MediaBox [0 0 144 216] /Rotate 90", top_left_quarter},
                   {"/MediaBox [0 0 144 216] /CropBox [72 0 144 216]", "0 g 72 0 72 108 re f\n"},
                   {"/MediaBox [0 0 7200 720]", ""},  // poster: resolution lowered
               }));
    const fs::path output = dir / "out" / "drawing_scanned.pdf";
    fs::create_directories(output.parent_path());
    // An existing file with the output's name is written first, so the run must overwrite it
    // rather than fail or keep it.
    testing::write_file(output, "stale output that must be replaced");

    const ConvertResult result = run_pdf2scan(request_for({input.string()}), "pdf2scan", sink);
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    // The page count includes the blank and poster pages. The size is read from the file after the
    // run, so the log must describe the final output.
    EXPECT_EQ(result.log,
              "PDF → Scanned PDF: 5 pages rendered as 150 dpi greyscale images, no selectable "
              "text. Output size: " +
                  describe_byte_size(fs::file_size(output)) + ".");
    // Steps 5 and 10 are fixed. Page i of 5 then reports i * 100 / 5, so 20, 40, 60, 80 and 100.
    std::vector<std::pair<int, std::string>> seen;
    for (const ProgressEvent& e : events) seen.emplace_back(e.progress, e.message);
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{5, "opening PDF..."},
                                                              {10, "generating scanned PDF..."},
                                                              {20, "rendering page 1/5"},
                                                              {40, "rendering page 2/5"},
                                                              {60, "rendering page 3/5"},
                                                              {80, "rendering page 4/5"},
                                                              {100, "rendering page 5/5"}}));

    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    // No text may be extractable, so "Scan me" survives only as pixels.
    EXPECT_TRUE(is_blank(testing::pdftotext(output.string())));

    // width_pt and height_pt are the page size as shown, after /Rotate and /CropBox, as read back
    // from the output page.
    struct Expected {
        double width_pt, height_pt;
        int width_px, height_px;
        // Mean grey of the four quarters: top left, top right, bottom left, bottom right.
        std::vector<bool> dark;
    };
    const Expected expected[] = {
        {144, 216, 300, 450, {true, false, false, false}},
        {216, 144, 450, 300, {false, false, false, false}},
        {216, 144, 450, 300, {false, true, false, false}},  // turned clockwise
        {72, 216, 150, 450, {false, false, true, true}},    // only the right half is shown
        {7200, 720, 10000, 1000, {false, false, false, false}},
    };
    const std::vector<PageImage> pages = read_page_images(output);
    ASSERT_EQ(pages.size(), std::size(expected));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const PageImage& page = pages[i];
        const Expected& want = expected[i];
        EXPECT_NEAR(page.width_pt, want.width_pt, 1e-3);
        EXPECT_NEAR(page.height_pt, want.height_pt, 1e-3);
        EXPECT_EQ(page.picture.width, want.width_px);
        EXPECT_EQ(page.picture.height, want.height_px);
        EXPECT_EQ(page.color_space, "/DeviceGray");
        EXPECT_EQ(page.bits_per_component, 8);
        EXPECT_EQ(page.filter, "/DCTDecode");
        // At 8 bits grey there is one byte per pixel, so the buffer holds width * height bytes,
        // for example 300 * 450 = 135000 on page 1.
        ASSERT_EQ(page.picture.pixels.size(),
                  static_cast<std::size_t>(want.width_px) * want.height_px);

        // Away from the quarter's edges, so anti-aliasing and JPEG ringing do not count.
        const double quarters[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};
        // Coordinates are fractions of the picture, top left origin. The top right quarter, for
        // example, is sampled over x 0.6..0.9 and y 0.1..0.4.
        for (int q = 0; q < 4; ++q) {
            const double x = quarters[q][0] + 0.1;
            const double y = quarters[q][1] + 0.1;
            const double grey = page.picture.mean(x, y, x + 0.3, y + 0.3);
            SCOPED_TRACE("quarter " + std::to_string(q) + " mean " + std::to_string(grey));
            if (want.dark[q]) {
                // Dark means a mean grey below 60. Paper must fall between 225 and 250.
                EXPECT_LT(grey, 60);
            } else {
                // Paper has the scan look: not pure white, but light.
                EXPECT_GT(grey, 225);
                EXPECT_LT(grey, 250);
            }
        }
    }
}

// The page is 72 pt, which is one inch, so the picture is dpi pixels on a side. The rule spans x
// 40..70 pt and y 30..31 pt from the bottom, which is rows 41..42 pt from the top.
TEST_F(RasterScanTest, ResolutionAndColourFollowTheOptions) {
    // A red square in the top left quarter of a 72 x 72 pt page, and a thin black rule beside
    // it that black and white must keep.
    const fs::path input = dir / "square.pdf";
    testing::write_file(
        input, make_drawing_pdf(
                   {{"/MediaBox [0 0 72 72]", "1 0 0 rg 0 36 36 36 re f\n0 g 40 30 30 1 re f\n"}}));
    // dpi and color are JSON values, so null means the option is left out and numbers can test
    // values that are not text.
    struct Case {
        nlohmann::json dpi, color;
        int pixels;  // per side
        std::string colour_space, filter, words;
        long long bits;
    };
    // The last case passes numbers, and the expected result is the default 150 dpi grey.
    const Case cases[] = {
        {nullptr, nullptr, 150, "/DeviceGray", "/DCTDecode", "150 dpi greyscale", 8},
        {"200", "gray", 200, "/DeviceGray", "/DCTDecode", "200 dpi greyscale", 8},
        {"300", "color", 300, "/DeviceRGB", "/DCTDecode", "300 dpi colour", 8},
        {"150", "bw", 150, "/DeviceGray", "/FlateDecode", "150 dpi black-and-white", 1},
        // Values that are not text count as absent (unknown text is refused, see below).
        {300, 3, 150, "/DeviceGray", "/DCTDecode", "150 dpi greyscale", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi.dump() + " " + c.color.dump());
        ConvertRequest request = request_for({input.string()});
        // Only non-null values become options, so the first case runs with no options at all.
        if (!c.dpi.is_null()) request.options["dpi"] = c.dpi;
        if (!c.color.is_null()) request.options["color"] = c.color;
        const ConvertResult result = run_pdf2scan(request, "pdf2scan", sink);
        // at(0) throws if the run produced no output, failing the case rather than reading past
        // the end.
        const fs::path output = result.outputs.at(0);
        EXPECT_EQ(result.log, "PDF → Scanned PDF: 1 pages rendered as " + c.words +
                                  " images, no selectable text. Output size: " +
                                  describe_byte_size(fs::file_size(output)) + ".");
        const std::vector<PageImage> pages = read_page_images(output);
        ASSERT_EQ(pages.size(), 1u);
        const PageImage& page = pages[0];
        EXPECT_NEAR(page.width_pt, 72, 1e-3);
        EXPECT_EQ(page.picture.width, c.pixels);
        EXPECT_EQ(page.picture.height, c.pixels);
        EXPECT_EQ(page.color_space, c.colour_space);
        EXPECT_EQ(page.filter, c.filter);
        EXPECT_EQ(page.bits_per_component, c.bits);

        // The sample of pixel (x, y), 0 to 255, of channel 0 (red) or 1 (green).
        const auto sample = [&page](int x, int y, int channel) -> int {
            const std::string& data = page.picture.pixels;
            if (page.bits_per_component == 1) {
                const std::size_t row = (static_cast<std::size_t>(page.picture.width) + 7) / 8;
                const auto byte = static_cast<unsigned char>(data.at(y * row + x / 8));
                return (byte >> (7 - x % 8)) & 1 ? 255 : 0;
            }
            const int channels = page.color_space == "/DeviceRGB" ? 3 : 1;
            return static_cast<unsigned char>(
                data.at((static_cast<std::size_t>(y) * page.picture.width + x) * channels +
                        (channels == 3 ? channel : 0)));
        };
        const int n = c.pixels;
        // (n/4, n/4) is the middle of the red square. (3n/4, 3n/4) is empty paper in the bottom
        // right quarter.
        const int red_r = sample(n / 4, n / 4, 0);
        const int red_g = sample(n / 4, n / 4, 1);
        const int paper = sample(3 * n / 4, 3 * n / 4, 0);
        // The rule is 1 pt high: two pixels or more at every resolution.
        int rule = 255;
        // Takes the darkest pixel at column 3n/4 (54 pt, inside the rule) over the rule's rows
        // with two rows of margin. At 150 dpi that is rows 81 to 89, with the rule at about
        // 85..87.
        for (int y = n * 40 / 72 - 2; y <= n * 42 / 72 + 2; ++y)
            rule = std::min(rule, sample(3 * n / 4, y, 0));
        if (c.colour_space == "/DeviceRGB") {
            EXPECT_GT(red_r, 200);
            EXPECT_LT(red_g, 60);
        } else if (c.bits == 1) {
            EXPECT_EQ(red_r, 0);  // red is darker than the threshold in grey
        } else {
            // Red rendered to grey must be a middle tone: darker than paper, lighter than black.
            EXPECT_LT(red_r, 120);
            EXPECT_GT(red_r, 40);
        }
        // The rule must stay visible in every mode. In black and white it must be pure black, and
        // the paper pure white.
        EXPECT_LT(rule, 130);
        EXPECT_GT(paper, 225);
        if (c.bits == 1) {
            EXPECT_EQ(paper, 255);
            EXPECT_EQ(rule, 0);
        } else {
            EXPECT_LT(paper, 250);  // the scan tone: not pure white
        }
    }
}

// The bar spans x 20..268 pt (about 42..558 px) and rows 70..74 pt from the top, which is about
// 146..154 px. Columns 100 and 500 both cross it.
TEST_F(RasterScanTest, RealisticLookLaysTheSheetAskewTheSameEveryTime) {
    // A bar 4 pt thick across a 288 x 144 pt page: 600 x 300 px at 150 dpi.
    const fs::path input = dir / "bar.pdf";
    testing::write_file(input,
                        make_drawing_pdf({{"/MediaBox [0 0 288 144]", "0 g 20 70 248 4 re f\n"}}));
    // Every call runs a full conversion into the same output folder and returns the log with the
    // first page's image.
    const auto scan = [&](const char* look, const char* colour) {
        ConvertRequest request = request_for({input.string()});
        request.options["look"] = look;
        request.options["color"] = colour;
        const ConvertResult result = run_pdf2scan(request, "pdf2scan", sink);
        return std::pair{result.log, read_page_images(result.outputs.at(0)).at(0)};
    };
    const auto [log, realistic] = scan("realistic", "gray");
    EXPECT_TRUE(
        log.starts_with("PDF → Scanned PDF: 1 pages rendered as 150 dpi greyscale "
                        "images with a scanner's look, no selectable text."))
        << log;
    const Picture& picture = realistic.picture;
    ASSERT_EQ(picture.width, 600);
    ASSERT_EQ(picture.height, 300);
    // The bar's middle in a column: the mean row of its dark pixels.
    const auto bar_middle = [&picture](int x) {
        double rows = 0;
        int count = 0;
        for (int y = 0; y < picture.height; ++y) {
            if (picture.at(x, y) < 100) {
                rows += y;
                ++count;
            }
        }
        return count ? rows / count : -1;
    };
    // Slope is measured over the 400 px between the two columns. A middle that moves 7 rows gives
    // atan(7 / 400), about 1.0 degree. The accepted 0.7 to 1.7 degrees is a shift of about 5 to 12
    // rows.
    const double slope = (bar_middle(500) - bar_middle(100)) / 400;
    // fabs lets the sheet lean either way.
    const double degrees = std::atan(std::fabs(slope)) * 180 / std::numbers::pi;
    EXPECT_GT(degrees, 0.7);
    EXPECT_LT(degrees, 1.7);
    // Paper of a darker tone, with grain: no two neighbours all alike.
    double sum = 0;
    double squares = 0;
    int n = 0;
    // This 400 x 80 px block lies below the bar even when tilted, so it samples paper only.
    for (int y = 200; y < 280; ++y) {
        for (int x = 100; x < 500; ++x) {
            sum += picture.at(x, y);
            squares += picture.at(x, y) * picture.at(x, y);
            ++n;
        }
    }
    const double mean = sum / n;
    EXPECT_GT(mean, 200);
    EXPECT_LT(mean, 245);
    // Standard deviation is computed as sqrt(E[x²] - mean²). A value above 2 means the paper has
    // grain rather than one flat tone.
    EXPECT_GT(std::sqrt(squares / n - mean * mean), 2);

    // The same every time, in every colour; the clean look stays level.
    EXPECT_EQ(scan("realistic", "gray").second.picture.pixels, picture.pixels);
    EXPECT_EQ(scan("realistic", "color").second.picture.pixels,
              scan("realistic", "color").second.picture.pixels);
    const Picture clean = scan("clean", "gray").second.picture;
    // Compares how many dark pixels columns 100 and 500 of the clean scan hold; the test expects
    // the counts to match.
    int level_rows = 0;
    for (int y = 0; y < clean.height; ++y) level_rows += clean.at(100, y) < 100;
    for (int y = 0; y < clean.height; ++y) level_rows -= clean.at(500, y) < 100;
    EXPECT_EQ(level_rows, 0);
    // The realistic look still produces 1-bit images in black and white.
    EXPECT_EQ(scan("realistic", "bw").second.bits_per_component, 1);
}

TEST_F(RasterScanTest, FailsWithAClearMessage) {
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({testing::TextPage{{"hello"}}}));
    const fs::path locked = dir / "locked.pdf";
    // The locked copy has a user password, so it cannot be opened without one.
    testing::encrypt_pdf(text, locked, "user", "owner");
    const fs::path garbage = dir / "garbage.pdf";
    testing::write_file(garbage, "not a PDF at all");
    // A file named blocker makes blocker/sub impossible to create as a folder; the expected
    // message is the filesystem's "Not a directory".
    testing::write_file(dir / "blocker", "a file, not a folder");
    const fs::path empty = dir / "empty.pdf";
    // A document whose page tree has no kids.
    testing::write_file(empty, make_drawing_pdf({}));
    const auto with_option = [this](const fs::path& input, const char* key, const char* value) {
        ConvertRequest request = request_for({input.string()});
        request.options[key] = value;
        return request;
    };
    ConvertRequest blocked = request_for({text.string()});
    blocked.outputDir = (dir / "blocker" / "sub").string();

    const std::pair<ConvertRequest, std::string> cases[] = {
        {request_for({}), "missing input file"},
        {request_for({(dir / "absent.pdf").string()}),
         "file not found: " + (dir / "absent.pdf").string()},
        {request_for({locked.string()}), "the PDF document is protected by a password"},
        {request_for({empty.string()}), "no pages in PDF"},
        {blocked, "Not a directory"},
        // A value the window never offers is refused rather than taken for the default.
        {with_option(text, "dpi", "600"), "unsupported resolution: 600 (choose 150, 200 or 300)"},
        {with_option(text, "dpi", "150.5"),
         "unsupported resolution: 150.5 (choose 150, 200 or 300)"},
        {with_option(text, "color", "Color"),
         "unsupported colour: Color (choose gray, color or bw)"},
        {with_option(text, "look", "dirty"),
         "unsupported scan look: dirty (choose clean or realistic)"},
    };
    for (const auto& [request, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(error_of(request), expected);
    }
    // Only the start of this message is checked.
    EXPECT_TRUE(
        error_of(request_for({garbage.string()})).starts_with("cannot open the PDF document"));
    // The failed input must leave no output file behind.
    EXPECT_FALSE(fs::exists(dir / "out" / "garbage_scanned.pdf"));
}

}  // namespace
}  // namespace kestrova

#endif
