/*
 * Checks that pictures with identical bytes become one media part in both the Word and the
 * PowerPoint package, however often and wherever they are shown. Three pages carry the same logo,
 * and page two also has a picture of its own. read splits each finished package into its media
 * part names and the concatenated text of every other part. count then tallies markup and
 * relationship targets in that text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/page_analysis.hpp"
#include "core/ooxml/media_store.hpp"
#include "core/ooxml/ppt/faithful_deck.hpp"
#include "core/ooxml/word/faithful_docx.hpp"

namespace kestrova {
namespace {

using layout::ImageItem;
using layout::PageModel;

// A 2 by 1 pixel picture in a 60 by 30 box at (x, y). Only the first byte of rgb varies, so two
// calls with the same red give identical pixels.
ImageItem image_at(double x, double y, std::uint8_t red) {
    ImageItem image;
    image.box = {x, y, x + 60, y + 30};
    image.pixel_width = 2;
    image.pixel_height = 1;
    image.rgb = {red, 0, 0, 0, 0, 255};
    return image;
}

// Pages with the same logo at the top, the second page also with a picture of its own; the
// logo's place changes, its pixels do not.
std::vector<PageModel> logo_pages() {
    std::vector<PageModel> pages;
    for (int n = 1; n <= 3; ++n) {
        PageModel page;
        page.number = n;
        page.page_count = 3;
        page.width = 595;
        page.height = 842;
        // The logo moves one point per page (x 41, 42, 43) but keeps its pixels, so sharing a part
        // must depend on content, not position.
        page.images.push_back(image_at(40 + n, 40, 255));
        if (n == 2) page.images.push_back(image_at(200, 400, 10));
        pages.push_back(std::move(page));
    }
    return pages;
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // Restarting the search at at + 1 also counts overlapping matches.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

std::string content(const PackageEntry& entry) {
    // Inline entries carry their bytes in content; spooled ones are read back in chunks from their
    // offset and length in the spool.
    if (!entry.spool) return entry.content;
    std::string out;
    entry.spool->read(entry.offset, entry.length, [&](std::string_view chunk) { out += chunk; });
    return out;
}

// Every media part and what the rest of the package says.
struct Package {
    std::vector<std::string> media;
    std::string text;  // every other part, one after another
};

Package read(const std::vector<PackageEntry>& entries) {
    Package package;
    for (const PackageEntry& entry : entries) {
        // Any name containing /media/ counts as a media part, which covers both word/media/ and
        // ppt/media/.
        if (entry.name.find("/media/") != std::string::npos) {
            package.media.push_back(entry.name);
        } else {
            package.text += content(entry);
        }
    }
    return package;
}

TEST(MediaParts, OnePartPerDistinctPictureInWordAndPowerPoint) {
    FaithfulDocxWriter writer;
    FaithfulDeckBuilder deck;
    for (const PageModel& page : logo_pages()) {
        writer.add_page(page, layout::analyse_page(page));
        deck.add_page(page);
    }
    const Package word = read(writer.finish());
    EXPECT_EQ(word.media,
              (std::vector<std::string>{"word/media/image1.png", "word/media/image2.png"}));
    // Three logos and one page picture give four placements of two parts.
    EXPECT_EQ(count(word.text, "<pic:pic>"), 4u);
    // One relationship per part, however often it is shown.
    EXPECT_EQ(count(word.text, "Target=\"media/image1.png\""), 1u);
    EXPECT_EQ(count(word.text, "Target=\"media/image2.png\""), 1u);

    EXPECT_EQ(deck.pictures(), 2u);
    const Package slides = read(deck.entries());
    EXPECT_EQ(slides.media,
              (std::vector<std::string>{"ppt/media/image1.png", "ppt/media/image2.png"}));
    EXPECT_EQ(count(slides.text, "<p:pic>"), 4u);
    // Each slide has its own relationships, so the logo's part is targeted once per slide: three
    // times.
    EXPECT_EQ(count(slides.text, "Target=\"../media/image1.png\""), 3u);
}

TEST(MediaParts, SameBytesOfAnotherKindOrLengthAreAnotherPart) {
    MediaStore store("x/");
    // Parts are numbered in order of first sight and take the given kind as extension; the same
    // bytes with the same kind return the existing name.
    EXPECT_EQ(store.add("abc", "png"), "image1.png");
    EXPECT_EQ(store.add("abc", "png"), "image1.png");
    EXPECT_EQ(store.add("abc", "jpeg"), "image2.jpeg");
    EXPECT_EQ(store.add("abcd", "png"), "image3.png");
    // Built with an explicit length so the NUL stays in; it shares its first two bytes with abc,
    // so only a comparison over the full length keeps it a separate part.
    EXPECT_EQ(store.add(std::string("ab\0", 3), "png"), "image4.png");
    const std::vector<PackageEntry> entries = store.entries();
    // Five adds, one a repeat, leave four parts, listed in the order they were added under the
    // store's prefix.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "x/image1.png");
    EXPECT_EQ(content(entries[2]), "abcd");
    EXPECT_EQ(content(entries[3]), std::string("ab\0", 3));
}

}  // namespace
}  // namespace kestrova
