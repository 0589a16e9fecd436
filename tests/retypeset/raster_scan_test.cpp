// pdf2scan in a build with KESTROVA_WITH_RASTER: real page images instead of re-set text.
#if KESTROVA_WITH_RASTER

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
using retypeset_testing::read_page_images;

struct FixturePage {
    std::string attributes;  // MediaBox and the like
    std::string content;
};

// Pages drawing black rectangles, with Helvetica as /F1 for any text.
std::string make_drawing_pdf(const std::vector<FixturePage>& pages) {
    testing::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::string kids;
    for (const FixturePage& page : pages) {
        const int content = pdf.add_stream("", page.content);
        kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R " +
                                       page.attributes + " /Resources << /Font << /F1 " +
                                       std::to_string(font) + " 0 R >> >> /Contents " +
                                       std::to_string(content) + " 0 R >>")) +
                " 0 R ";
    }
    pdf.set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    return pdf.build(catalog);
}

class RasterScanTest : public ::testing::Test {
  protected:
    ConvertRequest request_for(std::vector<std::string> inputs) const {
        ConvertRequest request;
        request.feature = "pdf2scan";
        request.input = std::move(inputs);
        request.outputDir = (dir / "out").string();
        return request;
    }

    std::string error_of(const ConvertRequest& request) {
        return testing::error_text_of([&] { run_pdf2scan(request, "pdf2scan", sink); });
    }

    testing::TempDir dir;
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2scan"};
};

TEST_F(RasterScanTest, RendersEveryPageAsAGreyImageOfItsShownSize) {
    // 144 x 216 pt is 300 x 450 px at 150 dpi. The black rectangle fills the top left quarter.
    const std::string top_left_quarter = "0 g 0 108 72 108 re f\n";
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
    testing::write_file(output, "stale output that must be replaced");

    const ConvertResult result = run_pdf2scan(request_for({input.string()}), "pdf2scan", sink);
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log,
              "PDF → Scanned PDF: 5 pages rendered as 150 dpi greyscale images, no selectable "
              "text.");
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
    EXPECT_TRUE(is_blank(testing::pdftotext(output.string())));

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
        ASSERT_EQ(page.picture.pixels.size(),
                  static_cast<std::size_t>(want.width_px) * want.height_px);

        // Away from the quarter's edges, so anti-aliasing and JPEG ringing do not count.
        const double quarters[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};
        for (int q = 0; q < 4; ++q) {
            const double x = quarters[q][0] + 0.1;
            const double y = quarters[q][1] + 0.1;
            const double grey = page.picture.mean(x, y, x + 0.3, y + 0.3);
            SCOPED_TRACE("quarter " + std::to_string(q) + " mean " + std::to_string(grey));
            if (want.dark[q]) {
                EXPECT_LT(grey, 60);
            } else {
                // Paper has the scan look: not pure white, but light.
                EXPECT_GT(grey, 225);
                EXPECT_LT(grey, 250);
            }
        }
    }
}

TEST_F(RasterScanTest, FailsWithAClearMessage) {
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({testing::TextPage{{"hello"}}}));
    const fs::path locked = dir / "locked.pdf";
    testing::encrypt_pdf(text, locked, "user", "owner");
    const fs::path garbage = dir / "garbage.pdf";
    testing::write_file(garbage, "not a PDF at all");
    testing::write_file(dir / "blocker", "a file, not a folder");
    const fs::path empty = dir / "empty.pdf";
    testing::write_file(empty, make_drawing_pdf({}));
    ConvertRequest blocked = request_for({text.string()});
    blocked.outputDir = (dir / "blocker" / "sub").string();

    const std::pair<ConvertRequest, std::string> cases[] = {
        {request_for({}), "missing input file"},
        {request_for({(dir / "absent.pdf").string()}),
         "file not found: " + (dir / "absent.pdf").string()},
        {request_for({locked.string()}), "the PDF document is protected by a password"},
        {request_for({empty.string()}), "no pages in PDF"},
        {blocked, "Not a directory"},
    };
    for (const auto& [request, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(error_of(request), expected);
    }
    EXPECT_TRUE(
        error_of(request_for({garbage.string()})).starts_with("cannot open the PDF document"));
    EXPECT_FALSE(fs::exists(dir / "out" / "garbage_scanned.pdf"));
}

}  // namespace
}  // namespace kestrova

#endif
