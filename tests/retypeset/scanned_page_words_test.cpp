// Recognised words placed into a scanned page's model: pure data, no engine needed.
#include "core/retypeset/scanned_page_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using layout::ImageItem;
using layout::PageModel;
using layout::Rect;
using layout::TextSpan;

// A page of 200 x 100 pt read from an image of 1000 x 500 px: 5 px to the point.
PageModel scanned_page(std::vector<Rect> images) {
    PageModel page;
    page.number = 1;
    page.page_count = 1;
    page.width = 200;
    page.height = 100;
    for (const Rect& box : images) {
        ImageItem image;
        image.box = box;
        image.pixel_width = 10;
        image.pixel_height = 10;
        page.images.push_back(image);
    }
    return page;
}

RecognisedWord word(std::string text, int left, int right, int top, int bottom,
                    float confidence = 90) {
    // Baseline a fifth of the line height above its bottom, type reaching from it to the
    // line's top; words with the same top are on one line.
    return {std::move(text),
            left,
            right,
            top,
            bottom,
            confidence,
            bottom - (bottom - top) / 5.0,
            (bottom - top) * 4 / 5.0,
            top};
}

std::vector<std::string> texts(const PageModel& page) {
    std::vector<std::string> out;
    for (const TextSpan& span : page.spans) out.push_back(span.text);
    return out;
}

void expect_box(const Rect& box, Rect want, double tolerance = 0.01) {
    EXPECT_NEAR(box.x0, want.x0, tolerance);
    EXPECT_NEAR(box.y0, want.y0, tolerance);
    EXPECT_NEAR(box.x1, want.x1, tolerance);
    EXPECT_NEAR(box.y1, want.y1, tolerance);
}

TEST(ScannedPageWords, UprightWordsBecomeSpansInPoints) {
    PageModel page = scanned_page({{0, 0, 200, 100}, {150, 60, 190, 90}});
    RecognisedPage reading;
    reading.words = {word("Quarterly", 100, 300, 50, 100), word("report", 320, 480, 50, 100),
                     word("noise", 600, 700, 50, 100, 12),  // too unsure: left out
                     word("汉字", 100, 180, 150, 190),     word("识别", 185, 265, 150, 190),
                     word("end", 300, 360, 150, 190)};
    EXPECT_EQ(place_recognised_words(page, reading, 1000, 500), 4u);
    ASSERT_EQ(texts(page), (std::vector<std::string>{"Quarterly", "report", "汉字识别", "end"}));
    const TextSpan& first = page.spans[0];
    // The ink box, with the side bearings of a size-10 face beside it.
    expect_box(first.box, {19.1, 10, 60.9, 20});
    EXPECT_NEAR(first.baseline, 18, 0.01);
    // 8 pt of type above the baseline is a size of 10.5 pt, to the whole point.
    EXPECT_EQ(first.font_size, 10);
    EXPECT_EQ(first.font_name, "Helvetica");
    EXPECT_EQ(first.colour, layout::Rgb{});
    EXPECT_EQ(first.rotation, 0);
    // Words of one line are parted by spaces; Chinese characters are one word, as wide as
    // they reach. A line's last word has no space after it.
    expect_box(page.spans[2].box, {19.37, 30, 53.63, 38});
    const std::vector<bool> spaced{true, false, true, false};
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        EXPECT_EQ(page.spans[i].space_after, spaced[i]) << page.spans[i].text;
    }
    // Every word of a line shares its baseline and size; Chinese characters fill more of
    // the em, so the same height of type is a smaller size on a line mostly in Chinese.
    EXPECT_EQ(page.spans[1].baseline, first.baseline);
    EXPECT_EQ(page.spans[1].font_size, first.font_size);
    EXPECT_EQ(page.spans[2].font_size, 7);
    EXPECT_EQ(page.spans[3].font_size, 7);
    // The scan goes, the smaller picture on it stays.
    ASSERT_EQ(page.images.size(), 1u);
    expect_box(page.images[0].box, {150, 60, 190, 90});
    EXPECT_EQ(page.width, 200);
}

TEST(ScannedPageWords, ScansInStripsGoAndPhotographsStay) {
    const struct {
        const char* name;
        std::vector<Rect> images;
        std::size_t kept;
    } cases[] = {
        {"three strips across the page", {{0, 0, 200, 34}, {0, 34, 200, 67}, {0, 67, 200, 100}}, 0},
        {"one strip and a small picture", {{0, 0, 200, 20}, {20, 40, 60, 80}}, 2},
        {"a scan a little larger than the page", {{-5, -5, 205, 105}}, 0},
        {"two pictures side by side", {{0, 0, 90, 100}, {110, 0, 200, 100}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageModel page = scanned_page(c.images);
        RecognisedPage reading;
        reading.words = {word("text", 100, 200, 50, 100)};
        place_recognised_words(page, reading, 1000, 500);
        EXPECT_EQ(page.images.size(), c.kept);
    }

    // A page where nothing is read with confidence (a photograph) is left as it was.
    PageModel photo = scanned_page({{0, 0, 200, 100}});
    RecognisedPage noise;
    noise.words = {word("~~", 10, 40, 10, 30, 20), word(" ", 50, 60, 10, 30)};
    EXPECT_EQ(place_recognised_words(photo, noise, 1000, 500), 0u);
    EXPECT_TRUE(photo.spans.empty());
    EXPECT_EQ(photo.images.size(), 1u);
}

TEST(ScannedPageWords, PicturesOfTheScanTakeItsPlace) {
    RecognisedPage reading;
    reading.words = {word("caption", 100, 300, 450, 480)};
    // 20 x 10 px of grey 90 at (500, 300) px: 4 x 2 pt at (100, 60).
    reading.pictures = {{500, 300, GrayImage{20, 10, std::vector<std::uint8_t>(200, 90)}}};

    PageModel scan = scanned_page({{0, 0, 200, 100}});
    place_recognised_words(scan, reading, 1000, 500);
    ASSERT_EQ(scan.images.size(), 1u);
    const ImageItem& picture = scan.images[0];
    expect_box(picture.box, {100, 60, 104, 62});
    EXPECT_EQ(picture.pixel_width, 20);
    EXPECT_EQ(picture.pixel_height, 10);
    EXPECT_EQ(picture.rgb, std::vector<std::uint8_t>(600, 90));

    // A page whose images all stay (no scan went) gets nothing more.
    PageModel pictures_only = scanned_page({{20, 40, 60, 80}});
    place_recognised_words(pictures_only, reading, 1000, 500);
    ASSERT_EQ(pictures_only.images.size(), 1u);
    expect_box(pictures_only.images[0].box, {20, 40, 60, 80});
}

TEST(ScannedPageWords, TurnedPagesComeUprightAndSkewedOnesLevel) {
    // The page shows 100 x 200 pt, rendered 500 x 1000 px; its text runs up the page, so the
    // words were read from a copy turned a quarter clockwise, 1000 x 500 px.
    PageModel turned = scanned_page({{0, 0, 100, 200}, {10, 10, 20, 20}});
    std::swap(turned.width, turned.height);
    turned.paths.push_back({});
    RecognisedPage reading;
    reading.to_image = {0, -1, 1, 0, 0, 1000};
    reading.words = {word("upright", 100, 300, 50, 100)};
    place_recognised_words(turned, reading, 500, 1000);
    EXPECT_EQ(turned.width, 200);
    EXPECT_EQ(turned.height, 100);
    ASSERT_EQ(turned.spans.size(), 1u);
    expect_box(turned.spans[0].box, {19.1, 10, 60.9, 20});
    EXPECT_EQ(turned.spans[0].rotation, 0);
    // Nothing drawn for the page as shown fits the upright one.
    EXPECT_TRUE(turned.images.empty());
    EXPECT_TRUE(turned.paths.empty());

    // Upside down: the same size, every image gone too.
    PageModel upside_down = scanned_page({{10, 10, 20, 20}});
    reading.to_image = {-1, 0, 0, -1, 1000, 500};
    place_recognised_words(upside_down, reading, 1000, 500);
    expect_box(upside_down.spans[0].box, {19.1, 10, 60.9, 20});
    EXPECT_TRUE(upside_down.images.empty());

    // Skewed by 2 degrees: the words come level, as the page was printed, and stay where
    // they are read. The engine's boxes of one line differ a little; the line's words are
    // still parted by spaces.
    PageModel skewed = scanned_page({{0, 0, 200, 100}});
    RecognisedPage slanted;
    slanted.skew = 2 * std::numbers::pi / 180;
    slanted.to_image = levelling(-slanted.skew, 1000, 500);
    slanted.words = {word("shows", 100, 200, 30, 70), word("that", 220, 300, 31, 71),
                     word("next", 100, 200, 130, 170)};
    slanted.words[1].line = slanted.words[0].line;
    ASSERT_EQ(place_recognised_words(skewed, slanted, 1000, 500), 3u);
    const struct {
        double x, y;  // centre, points
        bool space_after;
    } placed[] = {{30, 10, true}, {52, 10.2, false}, {30, 30, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Rect& box = skewed.spans[i].box;
        EXPECT_NEAR((box.x0 + box.x1) / 2, placed[i].x, 0.2);
        EXPECT_NEAR((box.y0 + box.y1) / 2, placed[i].y, 0.2);
        EXPECT_NEAR(box.height(), 8, 0.01);
        EXPECT_EQ(skewed.spans[i].space_after, placed[i].space_after);
    }
}

}  // namespace
}  // namespace kestrova
