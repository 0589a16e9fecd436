/*
 * Tests read_page_models by building small PDFs in a temporary folder and checking the page models
 * it returns: word spans with boxes, baselines, fonts and links, vector paths, images, page
 * rotation, and the per-page limits that cut a page short. The fixture's read() builds a PDF from
 * FixturePage entries with make_page_pdf, writes it and reads it back with the given
 * PageReadLimits. Tests that need extra objects, such as fonts, images or form fields, build the
 * PDF by hand with PdfBuilder. Coordinates are checked with a top-left origin on a 595 by 842
 * page, so a PDF y becomes 842 minus y.
 */
#include "core/layout/page_model_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/error_text.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova::layout {
namespace {

using testing::FixturePage;
using testing::make_page_pdf;
using testing::PdfBuilder;
using testing::TempDir;

// gtest builds a new fixture for each test, so each test gets its own TempDir and default names
// such as in.pdf never meet files from another test.
class PageModelReader : public ::testing::Test {
  protected:
    // Returns the full path so it can go straight to read_page_models.
    std::filesystem::path write(const std::string& bytes, const std::string& name = "in.pdf") {
        const auto path = dir_ / name;
        testing::write_file(path, bytes);
        return path;
    }

    // A fresh PdfBuilder on each call keeps objects from one read out of the next;
    // default-constructed limits leave the reader's own bounds in force.
    std::vector<PageModel> read(const std::vector<FixturePage>& pages,
                                const PageReadLimits& limits = {}) {
        PdfBuilder pdf;
        return read_page_models(write(make_page_pdf(pdf, pages)), limits);
    }

    // Returns the first span whose text matches exactly, or nullptr, so callers ASSERT_NE before
    // dereferencing; spans hold single words here, so "Hello World" is looked up as "Hello" and
    // "World".
    const TextSpan* find_span(const PageModel& page, const std::string& text) {
        const auto it = std::find_if(page.spans.begin(), page.spans.end(),
                                     [&](const TextSpan& span) { return span.text == text; });
        return it == page.spans.end() ? nullptr : &*it;
    }

    TempDir dir_;
};

TEST_F(PageModelReader, SpansCarryTextPlaceAndFont) {
    // Two text objects: an 18 pt line in F2 and a 10 pt red line that switches from F3 to F4 in
    // the middle of one word; the asserts below show which standard font each resource name gives.
    const auto pages =
        read({{"BT /F2 18 Tf 72 720 Td (Hello World) Tj ET\n"
               "BT /F3 10 Tf 1 0 0 rg 72 700 Td (Ab) Tj /F4 10 Tf (cd) Tj ET"}});
    ASSERT_EQ(pages.size(), 1u);
    const PageModel& page = pages[0];
    EXPECT_EQ(page.number, 1);
    EXPECT_EQ(page.width, 595);
    EXPECT_EQ(page.height, 842);
    EXPECT_TRUE(page.geometry);
    EXPECT_TRUE(page.complete);

    const TextSpan* hello = find_span(page, "Hello");
    ASSERT_NE(hello, nullptr);
    // Origin top-left: baseline 720 up from the bottom is 122 down from the top.
    EXPECT_NEAR(hello->baseline, 122, 0.5);
    EXPECT_NEAR(hello->box.x0, 72, 0.5);
    EXPECT_NEAR(hello->box.x1, 72 + 18 * 2.445, 0.5);  // Helvetica-Bold advance widths
    // For an 18 pt font the box rises more than 10 pt above the baseline at 122 and reaches at
    // least a little below it.
    EXPECT_LT(hello->box.y0, 122 - 10);
    EXPECT_GT(hello->box.y1, 122);
    EXPECT_EQ(hello->font_name, "Helvetica-Bold");
    EXPECT_NEAR(hello->font_size, 18, 0.01);
    EXPECT_TRUE(hello->bold);  // from the name: standard fonts have no flags
    EXPECT_FALSE(hello->italic);
    // space_after records that a word gap follows, so a line can be rejoined with a space after
    // Hello but none after Ab.
    EXPECT_TRUE(hello->space_after);
    EXPECT_EQ(hello->rotation, 0);
    ASSERT_NE(find_span(page, "World"), nullptr);

    // A font change inside a word splits it into spans with no space between them.
    const TextSpan* ab = find_span(page, "Ab");
    const TextSpan* cd = find_span(page, "cd");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(ab->font_name, "Times-Italic");
    EXPECT_TRUE(ab->italic);
    EXPECT_TRUE(ab->serif);
    EXPECT_FALSE(ab->bold);
    EXPECT_EQ(ab->colour, (Rgb{255, 0, 0}));
    EXPECT_FALSE(ab->space_after);
    EXPECT_TRUE(cd->monospace);
    // cd starts where Ab ends, to within half a point, so the two spans sit together as one word.
    EXPECT_NEAR(cd->box.x0, ab->box.x1, 0.5);
}

TEST_F(PageModelReader, ChineseTextThroughAToUnicodeMap) {
    PdfBuilder pdf;
    // A Type 0 font with Identity-H and a ToUnicode map of two two-byte codes; the span text must
    // come from this map and not from the raw codes.
    const int font =
        testing::add_type0_font(pdf, "Identity-H",
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                "2 beginbfchar <0001> <4E2D> <0002> <6587> endbfchar");
    const auto path =
        write(make_page_pdf(pdf, {{.content = "BT /C1 20 Tf 100 500 Td <00010002> Tj ET",
                                   .fonts = "/C1 " + std::to_string(font) + " 0 R"}}));
    const auto pages = read_page_models(path);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].spans.size(), 1u);
    const TextSpan& span = pages[0].spans[0];
    EXPECT_EQ(span.text, "中文");
    EXPECT_NEAR(span.box.x0, 100, 0.5);
    EXPECT_NEAR(span.box.x1, 140, 0.5);  // two glyphs of the default width 1000
    // 500 up from the bottom of an 842 pt page is 842 - 500 = 342 down from the top.
    EXPECT_NEAR(span.baseline, 342, 0.5);
}

TEST_F(PageModelReader, FullWidthTextIsSizedByItsAdvance) {
    // A Type 3 font of two Hangul syllables one em wide: Poppler guesses such fonts' size from
    // a generic glyph width and reports twice the size they are drawn at. A font whose size is
    // known keeps it.
    PdfBuilder pdf;
    // One glyph procedure serves both codes: d1 declares a 1000-unit advance and the glyph fills a
    // 1000 by 800 box.
    const int glyph = pdf.add_stream("", "1000 0 0 0 1000 800 d1 0 0 1000 800 re f");
    const int to_unicode =
        pdf.add_stream("",
                       "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
                       "2 beginbfchar <01> <AC00> <02> <B098> endbfchar endcmap");
    const std::string g = std::to_string(glyph) + " 0 R";
    // The 0.001 FontMatrix makes each 1000-unit width one em, so at 10 pt each glyph advances 10
    // pt.
    const int type3 = pdf.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /g1 " +
        g + " /g2 " + g +
        " >> /Encoding << /Type /Encoding /Differences [1 /g1 /g2] >> /FirstChar 1 /LastChar 2 "
        "/Widths [1000 1000] /Resources << >> /ToUnicode " +
        std::to_string(to_unicode) + " 0 R >>");
    const int type0 =
        testing::add_type0_font(pdf, "Identity-H",
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                "2 beginbfchar <0001> <4E2D> <0002> <6587> endbfchar");
    const auto path =
        write(make_page_pdf(pdf, {{.content = "BT /T3 10 Tf 100 500 Td <0102> Tj ET\n"
                                              "BT /C1 20 Tf 100 400 Td <00010002> Tj ET",
                                   .fonts = "/T3 " + std::to_string(type3) + " 0 R /C1 " +
                                            std::to_string(type0) + " 0 R"}}));
    const auto pages = read_page_models(path);
    ASSERT_EQ(pages.size(), 1u);
    const struct {
        const char* text;
        double size;
    } cases[] = {{"\uAC00\uB098", 10}, {"\u4E2D\u6587", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TextSpan* span = find_span(pages[0], c.text);
        ASSERT_NE(span, nullptr);
        EXPECT_NEAR(span->font_size, c.size, 0.1);
        // The width ties the size to the drawn advance: two one-em glyphs give 2 * 10 = 20 pt for
        // the Type 3 text and 2 * 20 = 40 pt for the Type 0 text.
        EXPECT_NEAR(span->box.width(), 2 * c.size, 0.5);
    }
}

TEST_F(PageModelReader, PathsAfterTheTransformationWithTheirColours) {
    // Four painted paths: a stroked rectangle, a filled one, one painted by B, which both fills
    // and strokes, and a line drawn under a 2x scale inside q/Q.
    const auto pages =
        read({{"1 0 0 RG 2 w 100 100 200 50 re S\n"
               "0 0 1 rg 100 300 50 50 re f\n"
               "0 1 0 rg 0 0 0 RG 300 300 20 20 re B\n"
               "q 2 0 0 2 0 0 cm 1 w 10 10 m 60 10 l S Q"}});
    ASSERT_EQ(pages.size(), 1u);
    const auto& paths = pages[0].paths;
    ASSERT_EQ(paths.size(), 4u);  // fill and stroke of one path make one shape

    const PathShape& frame = paths[0];
    EXPECT_EQ(frame.stroke, (Rgb{255, 0, 0}));
    EXPECT_FALSE(frame.fill);
    EXPECT_EQ(frame.line_width, 2);
    EXPECT_NEAR(frame.bounds.x0, 100, 1e-6);
    EXPECT_NEAR(frame.bounds.x1, 300, 1e-6);
    // The rectangle spans PDF y 100 to 150, which flips to 842 - 150 = 692 at the top and 842 -
    // 100 = 742 at the bottom.
    EXPECT_NEAR(frame.bounds.y0, 842 - 150, 1e-6);
    EXPECT_NEAR(frame.bounds.y1, 842 - 100, 1e-6);
    // A rectangle gives a move, its sides and a close, so at least five segments, starting with
    // Move and ending with Close.
    ASSERT_GE(frame.segments.size(), 5u);
    EXPECT_EQ(frame.segments.front().kind, PathSegment::Kind::Move);
    EXPECT_EQ(frame.segments.back().kind, PathSegment::Kind::Close);

    EXPECT_EQ(paths[1].fill, (Rgb{0, 0, 255}));
    EXPECT_FALSE(paths[1].stroke);

    EXPECT_EQ(paths[2].fill, (Rgb{0, 255, 0}));
    EXPECT_EQ(paths[2].stroke, (Rgb{0, 0, 0}));

    const PathShape& line = paths[3];
    ASSERT_EQ(line.segments.size(), 2u);
    // The cm doubles every coordinate: the start (10, 10) lands at (20, 842 - 20) and the end x of
    // 60 at 120.
    EXPECT_NEAR(line.segments[0].p.x, 20, 1e-6);
    EXPECT_NEAR(line.segments[0].p.y, 842 - 20, 1e-6);
    EXPECT_NEAR(line.segments[1].p.x, 120, 1e-6);
    EXPECT_EQ(line.line_width, 2);  // 1 unit under a scale of 2
}

TEST_F(PageModelReader, CurvesKeepTheirControlPoints) {
    const auto pages = read({{"0 0 0 RG 10 10 m 20 30 40 50 60 70 c S"}});
    ASSERT_EQ(pages[0].paths.size(), 1u);
    const auto& segments = pages[0].paths[0].segments;
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].kind, PathSegment::Kind::Curve);
    // The first control point (20, 30) keeps x 20, the second (40, 50) becomes y 842 - 50, and the
    // end point (60, 70) keeps x 60.
    EXPECT_NEAR(segments[1].c1.x, 20, 1e-6);
    EXPECT_NEAR(segments[1].c2.y, 842 - 50, 1e-6);
    EXPECT_NEAR(segments[1].p.x, 60, 1e-6);
}

TEST_F(PageModelReader, ImagesPassJpegThroughAndDecodeTheRest) {
    // A small JPEG of our own: a page with a filled square rendered by pdftoppm.
    PdfBuilder source;
    // The last two FixturePage fields make the source page 100 by 100 points, so the JPEG rendered
    // from it is tiny.
    const auto source_pdf = write(
        make_page_pdf(source, {{"0.2 0.4 0.8 rg 0 0 100 100 re f", {}, {}, 100, 100}}), "sq.pdf");
    const auto jpeg_base = dir_ / "sq";
    // With -singlefile pdftoppm writes sq.jpg next to the base name; a non-zero exit stops the
    // test before the file is read.
    ASSERT_EQ(testing::run_command({"pdftoppm", "-jpeg", "-r", "8", "-singlefile",
                                    source_pdf.string(), jpeg_base.string()})
                  .exit_code,
              0);
    const std::string jpeg = testing::read_file(jpeg_base.string() + ".jpg");
    ASSERT_TRUE(jpeg.starts_with("\xFF\xD8"));
    const int side = 11;  // 100 pt at 8 dpi, rounded up by pdftoppm

    PdfBuilder pdf;
    const std::string dct_dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                                 " /Height " + std::to_string(side) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    const int plain = pdf.add_stream(dct_dict, jpeg);
    // The same JPEG again, with a Decode array that flips each of the three RGB channels.
    const int inverted = pdf.add_stream(dct_dict + " /Decode [1 0 1 0 1 0]", jpeg);
    // A 2 by 1 unfiltered RGB image, three bytes per pixel, matching the rgb vector expected
    // below.
    const int raw = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    // Each cm maps the unit square onto the image's box: the raw image becomes 100 by 50 at (72,
    // 600), which is x 72 to 172 and y 842 - 650 to 842 - 600 from the top.
    const auto file = write(make_page_pdf(
        pdf, {{"q 100 0 0 50 72 600 cm /Raw Do Q q 20 0 0 20 300 300 cm /Jpeg Do Q "
               "q 20 0 0 20 400 300 cm /Inverted Do Q",
               "/XObject << /Raw " + std::to_string(raw) + " 0 R /Jpeg " + std::to_string(plain) +
                   " 0 R /Inverted " + std::to_string(inverted) + " 0 R >>"}}));
    const auto pages = read_page_models(file);
    ASSERT_EQ(pages.size(), 1u);
    const auto& images = pages[0].images;
    // Images are listed in drawing order: Raw, then Jpeg, then Inverted.
    ASSERT_EQ(images.size(), 3u);

    EXPECT_EQ(images[0].pixel_width, 2);
    EXPECT_EQ(images[0].pixel_height, 1);
    EXPECT_TRUE(images[0].jpeg.empty());
    EXPECT_EQ(images[0].rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
    EXPECT_NEAR(images[0].box.x0, 72, 1e-6);
    EXPECT_NEAR(images[0].box.x1, 172, 1e-6);
    EXPECT_NEAR(images[0].box.y0, 842 - 650, 1e-6);
    EXPECT_NEAR(images[0].box.y1, 842 - 600, 1e-6);

    EXPECT_EQ(images[1].jpeg, jpeg);
    EXPECT_TRUE(images[1].rgb.empty());
    EXPECT_EQ(images[1].pixel_width, side);

    // An inverting decode array would change the picture, so it is decoded instead.
    EXPECT_TRUE(images[2].jpeg.empty());
    ASSERT_EQ(images[2].rgb.size(), static_cast<std::size_t>(side * side * 3));
    // Byte offset of the middle pixel of 11 by 11: row 5, column 5, (5 * 11 + 5) * 3 = 180.
    const int centre = (side / 2 * side + side / 2) * 3;
    EXPECT_NEAR(images[2].rgb[centre], 255 - 51, 12);  // 0.2 inverted
    // Blue is 0.8 of 255, which is 204, and 51 once inverted; the tolerance of 12 absorbs JPEG
    // loss.
    EXPECT_NEAR(images[2].rgb[centre + 2], 255 - 204, 12);

    // Over the pixel limit, a JPEG still passes through whole (it is never decoded here) and a
    // decoded image keeps every step-th pixel, so a huge scan is not lost from the page.
    PageReadLimits few_pixels;
    // Four pixels allowed: the 11 by 11 inverted image comes back as 2 by 2 with 12 RGB bytes, and
    // the page is flagged incomplete.
    few_pixels.image_pixels = 4;
    const auto reduced = read_page_models(file, few_pixels);
    ASSERT_EQ(reduced.size(), 1u);
    const auto& kept = reduced[0].images;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].jpeg, jpeg);
    EXPECT_EQ(kept[2].pixel_width, 2);
    EXPECT_EQ(kept[2].pixel_height, 2);
    ASSERT_EQ(kept[2].rgb.size(), 12u);
    EXPECT_NEAR(kept[2].rgb[0], 255 - 51, 12);
    // Thinning leaves the placement unchanged: the 20 pt wide image at x 400 still ends at 420.
    EXPECT_NEAR(kept[2].box.x1, 420, 1e-6);
    EXPECT_FALSE(reduced[0].complete);
}

TEST_F(PageModelReader, PageRotationAndRotatedText) {
    // The first page has /Rotate 90 in its page dictionary; the second sets a text matrix turned a
    // quarter turn counterclockwise.
    const auto pages = read({{"BT /F1 12 Tf 72 720 Td (Turned) Tj ET", {}, "/Rotate 90"},
                             {"BT /F1 12 Tf 0 1 -1 0 300 400 Tm (Up) Tj ET"}});
    ASSERT_EQ(pages.size(), 2u);
    // Turned a quarter clockwise: the page is landscape, PDF x runs down and PDF y right.
    EXPECT_EQ(pages[0].width, 842);
    EXPECT_EQ(pages[0].height, 595);
    const TextSpan* turned = find_span(pages[0], "Turned");
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->rotation, 270);
    // Under the turn, the text start x of 72 shows up as y0 72 and its PDF y of 720 as the
    // baseline 720.
    EXPECT_NEAR(turned->box.y0, 72, 0.5);
    EXPECT_NEAR(turned->baseline, 720, 0.5);

    const TextSpan* up = find_span(pages[1], "Up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->rotation, 90);
    // Upward text runs from its origin toward the top, so the box's lower edge is at the origin's
    // flipped y, 842 - 400 = 442.
    EXPECT_NEAR(up->box.y1, 842 - 400, 0.5);
}

TEST_F(PageModelReader, LinksReachTheSpansTheyCover) {
    // The first Rect covers Visit's line at y 700 and carries a URI action; the second covers Next
    // at 650 and jumps to a page by Dest; Plain at 600 lies under neither.
    const std::string annots =
        "/Annots [<< /Type /Annot /Subtype /Link /Rect [70 695 110 715] "
        "/A << /S /URI /URI (https://example.com/a) >> >> "
        "<< /Type /Annot /Subtype /Link /Rect [70 645 110 665] /Dest [1 /Fit] >>]";
    const auto pages = read({{"BT /F1 12 Tf 72 700 Td (Visit) Tj 0 -50 Td (Next) Tj 0 -50 Td "
                              "(Plain) Tj ET",
                              {},
                              annots},
                             {"BT /F1 12 Tf 72 700 Td (Second) Tj ET"}});
    ASSERT_EQ(pages.size(), 2u);
    const TextSpan* visit = find_span(pages[0], "Visit");
    const TextSpan* next = find_span(pages[0], "Next");
    const TextSpan* plain = find_span(pages[0], "Plain");
    ASSERT_TRUE(visit && next && plain);
    EXPECT_EQ(visit->link, "https://example.com/a");
    EXPECT_EQ(next->link, "#page=2");
    // A span outside every link Rect has no link.
    EXPECT_FALSE(plain->link);
}

TEST_F(PageModelReader, VisitsPagesOneAtATimeInOrder) {
    PdfBuilder pdf;
    const auto path = write(make_page_pdf(
        pdf,
        {{"BT /F1 12 Tf 72 700 Td (One) Tj ET"}, {""}, {"BT /F1 12 Tf 72 700 Td (Three) Tj ET"}}));
    std::vector<int> numbers;
    std::vector<std::size_t> span_counts;
    // The callback overload hands over each page as it is read, in page order; the empty second
    // page is still delivered, with zero spans.
    read_page_models(path, [&](PageModel&& page) {
        numbers.push_back(page.number);
        span_counts.push_back(page.spans.size());
    });
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(span_counts, (std::vector<std::size_t>{1, 0, 1}));
}

TEST_F(PageModelReader, BoundsCutAPageShort) {
    std::string lines;
    for (int i = 0; i < 60; ++i) {
        lines += "0 0 0 RG 10 " + std::to_string(10 + i * 10) + " m 200 " +
                 std::to_string(10 + i * 10) + " l S\n";
    }
    // An inline 4 by 4 grey image, 16 pixels, which is one more than the small_images limit of 15.
    const std::string image = "BI /W 4 /H 4 /CS /G /BPC 8 ID " + std::string(16, '\x80') + " EI";
    struct Case {
        const char* what;
        PageReadLimits limits;
        bool complete;
        std::size_t max_paths;
        std::size_t images;
    };
    // A zero time budget still yields the page, flagged incomplete and with at most 30 paths.
    PageReadLimits no_time;
    no_time.time_per_page = std::chrono::milliseconds(0);
    PageReadLimits few_segments;
    // Each line is two segments, a move and a line, so a limit of 10 fits at most five paths.
    few_segments.path_segments = 10;
    PageReadLimits small_images;
    small_images.image_pixels = 15;
    const std::vector<Case> cases = {
        {"default", {}, true, 60, 1},
        {"no time", no_time, false, 30, 1},
        {"few segments", few_segments, false, 5, 1},
        {"small images", small_images, false, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages =
            read({{lines + image + "\nBT /F1 12 Tf 72 800 Td (After) Tj ET"}}, c.limits);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].complete, c.complete);
        EXPECT_LE(pages[0].paths.size(), c.max_paths);
        if (c.complete) {
            EXPECT_EQ(pages[0].paths.size(), c.max_paths);
        }
        // Images are counted only when all 60 paths were kept, since a cut may stop before the
        // image is reached; small_images keeps its one image yet flags the page incomplete.
        if (c.max_paths == 60) {
            EXPECT_EQ(pages[0].images.size(), c.images);
        }
    }
}

// Each clip copies those in force; one narrowed 20,000 times without a restore once took the
// page's whole time and lost what was drawn after it.
TEST_F(PageModelReader, AClipNarrowedOverAndOverKeepsThePageWhole) {
    std::string content;
    // Each line narrows the clip with the same triangle and no Q ever restores it.
    for (int i = 0; i < 20000; ++i) content += "0 0 m 600 0 l 300 700 l h W n\n";
    const auto pages = read({{content + "0 0 0 RG 100 100 m 400 100 l S"}});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].complete);
    ASSERT_EQ(pages[0].paths.size(), 1u);
    ASSERT_TRUE(pages[0].paths[0].clip_paths);
    // The later path carries at most 32 clips, not 20,000.
    EXPECT_LE(pages[0].paths[0].clip_paths->size(), 32u);
}

TEST_F(PageModelReader, UnreadableForPopplerFallsBackToLinesWithoutGeometry) {
    // Each level lists the next one twice: far too many form fields for poppler to walk.
    PdfBuilder pdf;
    int below = pdf.add("<< /T (leaf) /FT /Tx >>");
    for (int level = 0; level < 60; ++level) {
        const std::string kid = std::to_string(below) + " 0 R";
        // Both Kids entries point at the same object, so 60 levels give 2^60 routes down to the
        // leaf.
        below = pdf.add("<< /Kids [" + kid + " " + kid + "] >>");
    }
    const int form = pdf.add("<< /Fields [" + std::to_string(below) + " 0 R] >>");
    std::string bytes = make_page_pdf(
        pdf, {{"BT /F1 12 Tf 72 700 Td (Form page) Tj T* (Second line) Tj ET", {}, "/Rotate 90"}});
    const std::string catalog = "<< /Type /Catalog /Pages ";
    // Puts the AcroForm into the catalog that make_page_pdf wrote by rewriting the catalog's
    // opening text.
    bytes.replace(bytes.find(catalog), catalog.size(),
                  "<< /Type /Catalog /AcroForm " + std::to_string(form) + " 0 R /Pages ");
    const auto pages = read_page_models(write(bytes));
    ASSERT_EQ(pages.size(), 1u);
    // A false geometry flag marks output from the fallback reader; the page size still honours
    // /Rotate 90, giving 842 by 595, and each text line becomes one span.
    EXPECT_FALSE(pages[0].geometry);
    EXPECT_EQ(pages[0].width, 842);
    EXPECT_EQ(pages[0].height, 595);
    ASSERT_EQ(pages[0].spans.size(), 2u);
    EXPECT_EQ(pages[0].spans[0].text, "Form page");
    EXPECT_EQ(pages[0].spans[1].text, "Second line");
}

TEST_F(PageModelReader, FilesNeitherReaderOpensAreErrors) {
    PdfBuilder pdf;
    const auto open = write(make_page_pdf(pdf, {{"BT /F1 12 Tf 72 700 Td (Secret) Tj ET"}}));
    const auto locked = dir_ / "locked.pdf";
    // Encrypted with a user password the reader is not given, so the reader cannot open it.
    testing::encrypt_pdf(open, locked, "user", "owner");
    for (const auto& path : {locked, write("not a PDF at all", "junk.pdf")}) {
        SCOPED_TRACE(path.filename().string());
        const std::string error = testing::error_text_of([&] { read_page_models(path); });
        // The locked file and the junk bytes must both raise an error whose text starts with the
        // same prefix.
        EXPECT_TRUE(error.starts_with("failed to parse PDF: ")) << error;
    }
}

}  // namespace
}  // namespace kestrova::layout
