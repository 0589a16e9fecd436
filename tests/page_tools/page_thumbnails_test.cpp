// Page thumbnails for the page picker: sizes follow each page's shape and turn, the pages asked
// for are the pages drawn, and requests outside the document or its bounds are refused.
#include "core/page_tools/page_thumbnails.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "pdf_images/image_files.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::FixturePage;

// Each test gets a directory named after itself, cleared before use and removed afterwards,
// holding a three-page input: a 200x300 red page, a 300x200 green page and a 100x400 blue page
// with /Rotate 90.
class PageThumbnailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kestrova-thumbs-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        input = dir / "three.pdf";
        testing::PdfBuilder pdf;
        // Red portrait, green landscape, blue portrait turned a quarter (shown landscape).
        testing::write_file(
            input,
            testing::make_page_pdf(
                pdf, {FixturePage{"1 0 0 rg 0 0 200 300 re f", {}, {}, 200, 300},
                      FixturePage{"0 1 0 rg 0 0 300 200 re f", {}, {}, 300, 200},
                      FixturePage{"0 0 1 rg 0 0 100 400 re f", {}, "/Rotate 90", 100, 400}}));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path input;
};

// What one drawn thumbnail shows: its page number, decoded size and centre pixel, whose colour
// tells which of the three coloured pages was drawn.
struct Seen {
    int page, width, height;
    std::uint8_t r, g, b;  // the centre pixel
};

// Decodes each PNG, checks that its pixel size matches the size the thumbnail reports, and samples
// the middle pixel.
std::vector<Seen> seen(const PageThumbnails& thumbs) {
    std::vector<Seen> out;
    for (const PageThumbnail& thumb : thumbs.pages) {
        const image_testing::Rgb image = image_testing::decode_png(thumb.png);
        EXPECT_EQ(image.width, thumb.width);
        EXPECT_EQ(image.height, thumb.height);
        // Three bytes per RGB pixel at row height/2 and column width/2: for 80x120 that is
        // (60*80+40)*3 = 14520.
        const std::size_t at =
            (static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 3;
        out.push_back({thumb.page, image.width, image.height, image.samples[at],
                       image.samples[at + 1], image.samples[at + 2]});
    }
    return out;
}

bool operator==(const Seen& a, const Seen& b) {
    return a.page == b.page && a.width == b.width && a.height == b.height && a.r == b.r &&
           a.g == b.g && a.b == b.b;
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{page " << s.page << " " << s.width << "x" << s.height << " rgb " << int(s.r) << ","
        << int(s.g) << "," << int(s.b) << "}";
}

// side bounds the longer side and the shorter follows the page's shape as shown. Page 1 at 120
// gives 80x120, and page 3, 100x400 turned a quarter, gives 120x30.
TEST_F(PageThumbnailsTest, DrawsThePagesAskedForAtTheirShapeWithinTheBounds) {
    const struct {
        int first, count, side;
        int page_count;
        std::vector<Seen> pages;
    } cases[] = {
        // Counting alone draws nothing.
        {1, 0, 120, 3, {}},
        {1, 1, 120, 3, {{1, 80, 120, 255, 0, 0}}},
        // A run past the last page stops there; the turned page is shown on its side.
        {2, 24, 120, 3, {{2, 120, 80, 0, 255, 0}, {3, 120, 30, 0, 0, 255}}},
        // Sizes beyond the bounds are held to them.
        {2, 1, 100000, 3, {{2, kMaxThumbnailSidePx, 213, 0, 255, 0}}},
        {2, 1, 1, 3, {{2, kMinThumbnailSidePx, 21, 0, 255, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        const PageThumbnails thumbs =
            render_page_thumbnails(input.string(), c.first, c.count, c.side);
        // page_count reports the whole document in every row, also when count is 0 and nothing is
        // drawn.
        EXPECT_EQ(thumbs.page_count, c.page_count);
        EXPECT_EQ(seen(thumbs), c.pages);
    }
}

// Bad ranges and unreadable files throw ConversionError. Messages are compared as prefixes, so any
// detail after them may vary.
TEST_F(PageThumbnailsTest, RefusesPagesOutsideTheDocumentAndUnreadableFiles) {
    const fs::path locked = dir / "locked.pdf";
    // A user password keeps the file from opening without it, which makes the locked case.
    testing::encrypt_pdf(input, locked, "user", "owner");
    const fs::path empty = dir / "empty.pdf";
    testing::PdfBuilder pdf;
    testing::write_file(empty, testing::make_page_pdf(pdf, {}));
    // The lowest first page is written -2147483647 - 1 because the literal 2147483648 is not an
    // int; its message must still print that value. Counts above kMaxThumbnailsPerRequest and
    // negative counts share one message.
    const struct {
        fs::path file;
        int first, count;
        std::string error;
    } cases[] = {
        {input, 0, 1, "页码超出范围：第 0 页，共 3 页"},
        {input, 4, 1, "页码超出范围：第 4 页，共 3 页"},
        {input, -2147483647 - 1, 1, "页码超出范围：第 -2147483648 页，共 3 页"},
        {input, 1, kMaxThumbnailsPerRequest + 1, "一次最多生成 24 张缩略图"},
        {input, 1, -1, "一次最多生成 24 张缩略图"},
        {locked, 1, 1, "the PDF document is protected by a password"},
        {empty, 1, 1, "PDF 没有页面"},
        {dir / "missing.pdf", 1, 1, "cannot open the PDF document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            render_page_thumbnails(c.file.string(), c.first, c.count, 120);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
    }
}

}  // namespace
}  // namespace kestrova
