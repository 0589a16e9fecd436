// PDF pages to images: the pixels poppler's own renderer draws, the chosen pages, formats and
// packaging, and the inputs and options it refuses.
#include "core/pdf_images/pdf2img.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf_images/image_files.hpp"
#include "support/error_text.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using image_testing::decode_jpeg;
using image_testing::decode_png;
using image_testing::mean_difference;
using image_testing::render_with_pdftoppm;
using testing::FixturePage;

// Three small pages in colour: a red box, a blue stroke with text, a rotated page.
std::string colour_pages() {
    // The third page is 300 pt wide and 200 pt high with /Rotate 90, so it is shown 200 wide and
    // 300 high.
    testing::PdfBuilder pdf;
    return testing::make_page_pdf(
        pdf,
        {
            FixturePage{
                "1 0 0 rg 20 20 100 60 re f BT /F1 18 Tf 20 150 Td (One) Tj ET", {}, {}, 200, 200},
            FixturePage{"0 0 1 RG 4 w 10 10 m 190 290 l S BT /F2 12 Tf 30 250 Td (Two) Tj ET",
                        {},
                        {},
                        200,
                        300},
            FixturePage{"0 0.5 0 rg 0 0 100 100 re f", {}, "/Rotate 90", 300, 200},
        });
}

// Each test gets a fresh temporary directory holding doc.pdf, writes its outputs to dir/out and
// keeps every progress event from every run it makes.
class Pdf2ImgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        input = dir / "doc.pdf";
        testing::write_file(input, colour_pages());
    }

    // With no inputs given the fixture document is converted; the JSON options overwrite request
    // entries one by one, and every progress event is appended to events.
    ConvertResult run(const std::vector<std::pair<std::string, nlohmann::json>>& options,
                      std::vector<std::string> inputs = {}) {
        ConvertRequest request{"pdf2img",
                               inputs.empty() ? std::vector{input.string()} : inputs,
                               (dir / "out").string(),
                               std::nullopt,
                               {}};
        for (const auto& [key, value] : options) request.options[key] = value;
        return run_pdf2img(
            request, "pdf2img",
            ProgressSink([this](const ProgressEvent& e) { events.push_back(e); }, "pdf2img"));
    }

    // Runs the conversion and returns the text testing::error_text_of reports for it, which the
    // refusal cases compare with exact messages.
    std::string error_of(const std::vector<std::pair<std::string, nlohmann::json>>& options,
                         std::vector<std::string> inputs = {}) {
        return testing::error_text_of([&] { run(options, std::move(inputs)); });
    }

    testing::TempDir dir;
    fs::path input;
    std::vector<ProgressEvent> events;
};

// Every page must match pdftoppm pixel for pixel at the same resolution, and files are named from
// the input's stem with the page number.
TEST_F(Pdf2ImgTest, PngPagesHaveThePixelsOfPopplersRenderer) {
    const ConvertResult result = run({{"dpi", 96}});
    const fs::path out = dir / "out";
    ASSERT_EQ(result.outputs, (std::vector<std::string>{(out / "doc_p1.png").string(),
                                                        (out / "doc_p2.png").string(),
                                                        (out / "doc_p3.png").string()}));
    EXPECT_EQ(result.log, "已导出 3 页 PNG 图片（96 dpi）");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const image_testing::Rgb ours = decode_png(testing::read_file(result.outputs[page - 1]));
        const image_testing::Rgb reference = render_with_pdftoppm(input, page, 96, dir.path());
        EXPECT_EQ(ours.width, reference.width);
        EXPECT_EQ(ours.height, reference.height);
        EXPECT_EQ(ours.samples, reference.samples);
    }
    // The rotated page is shown turned, as a reader shows it: 200 x 300 pt at 96 dpi.
    const image_testing::Rgb turned = decode_png(testing::read_file(result.outputs[2]));
    // 200 * 96 / 72 = 266.67 pixels rounds to 267; 300 * 96 / 72 = 400.
    EXPECT_EQ(turned.width, 267);
    EXPECT_EQ(turned.height, 400);
    ASSERT_FALSE(events.empty());
    // The last event reports the whole run done, naming the final page and the count.
    EXPECT_EQ(events.back().progress, 100);
    EXPECT_EQ(events.back().message, "已导出第 3 页（3/3）");
}

TEST_F(Pdf2ImgTest, JpegPagesFollowTheChosenRangeAndResolution) {
    // The page list has spaces and is out of order, yet the outputs come back in page order, page
    // 1 before page 3.
    const ConvertResult result = run({{"format", "jpeg"}, {"dpi", 144}, {"pages", " 3, 1 "}});
    const fs::path out = dir / "out";
    ASSERT_EQ(result.outputs, (std::vector<std::string>{(out / "doc_p1.jpg").string(),
                                                        (out / "doc_p3.jpg").string()}));
    EXPECT_EQ(result.log, "已导出 2 页 JPG 图片（144 dpi）");
    EXPECT_FALSE(fs::exists(out / "doc_p2.jpg"));
    const image_testing::Rgb first = decode_jpeg(testing::read_file(result.outputs[0]));
    const image_testing::Rgb reference = render_with_pdftoppm(input, 1, 144, dir.path());
    // 200 pt at 144 dpi is 200 * 144 / 72 = 400 pixels each way.
    EXPECT_EQ(first.width, 400);
    EXPECT_EQ(first.height, 400);
    // Lossy, but the same picture: a few grey levels apart on average.
    EXPECT_LT(mean_difference(first, reference), 3.0);
}

TEST_F(Pdf2ImgTest, ZipHoldsOneImagePerPageAndNothingElseIsWritten) {
    // With zip packing the only output is one archive named from the input's stem.
    const ConvertResult result = run({{"pack", "zip"}, {"dpi", 72}, {"pages", "2-3"}});
    const fs::path zip = dir / "out" / "doc_images.zip";
    ASSERT_EQ(result.outputs, std::vector<std::string>{zip.string()});
    EXPECT_EQ(result.log, "已导出 2 页 PNG 图片（72 dpi），打包为 doc_images.zip");
    // Exactly one entry in the output directory: the page images written for the archive are not
    // left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
    // unzip -Z1 lists member names one per line; -p writes a member's bytes to standard output for
    // decoding.
    const auto listing = testing::run_command({"unzip", "-Z1", zip.string()});
    EXPECT_EQ(listing.output, "doc_p2.png\ndoc_p3.png\n");
    const auto page = testing::run_command({"unzip", "-p", zip.string(), "doc_p2.png"});
    EXPECT_EQ(decode_png(page.output).samples,
              render_with_pdftoppm(input, 2, 72, dir.path()).samples);
    // The bar never runs backwards while the archive is written.
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_GE(events[i].progress, events[i - 1].progress);
    }
}

// A page 14400 pt wide and 100 pt high, which at the requested 600 dpi would be 120000 pixels
// wide.
TEST_F(Pdf2ImgTest, AVeryLargePageIsDrawnAtALowerResolutionAndTheLogSaysSo) {
    testing::PdfBuilder pdf;
    const fs::path banner = dir / "banner.pdf";
    testing::write_file(
        banner,
        testing::make_page_pdf(pdf, {FixturePage{"0 g 0 0 100 100 re f", {}, {}, 14400, 100}}));
    const ConvertResult result = run({{"dpi", 600}}, {banner.string()});
    ASSERT_EQ(result.outputs.size(), 1U);
    const image_testing::Rgb image = decode_png(testing::read_file(result.outputs[0]));
    // At the reported 50 dpi the width is 14400 * 50 / 72 = 10000 pixels and the height 100 * 50 /
    // 72 = 69.4, giving 69.
    EXPECT_EQ(image.width, 10000);
    EXPECT_EQ(image.height, 69);
    EXPECT_EQ(result.log,
              "已导出 1 页 PNG 图片（600 dpi）\n页面过大，已降低分辨率：第 1 页 50 dpi");
}

TEST_F(Pdf2ImgTest, RefusesBadOptionsAndUnreadableInputs) {
    const fs::path locked = dir / "locked.pdf";
    // The locked copy needs a password to open, and no option supplies one, so qpdf's own message
    // comes back.
    testing::encrypt_pdf(input, locked, "user", "owner");
    const fs::path empty = dir / "empty.pdf";
    testing::PdfBuilder pdf;
    testing::write_file(empty, testing::make_page_pdf(pdf, {}));
    const fs::path garbage = dir / "garbage.pdf";
    testing::write_file(garbage, "not a PDF at all");

    const struct {
        std::vector<std::pair<std::string, nlohmann::json>> options;
        fs::path input;
        std::string error;
    } cases[] = {
        {{{"dpi", 71}}, input, "分辨率需在 72–600 dpi 之间"},
        {{{"dpi", 601}}, input, "分辨率需在 72–600 dpi 之间"},
        {{{"pages", "2-x"}}, input, "页码范围无效：2-x"},
        {{{"pages", "7-9"}}, input, "未解析到有效页码"},
        {{}, locked, "the PDF document is protected by a password"},
        {{}, empty, "PDF 没有页面"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(error_of(c.options, {c.input.string()}), c.error);
    }
    // Only the start of the message is fixed, since what follows depends on the parse failure.
    EXPECT_TRUE(error_of({}, {garbage.string()}).starts_with("cannot open the PDF document"));
    // None of the refused runs leaves a page image behind.
    EXPECT_FALSE(fs::exists(dir / "out" / "doc_p1.png"));
}

}  // namespace
}  // namespace kestrova
