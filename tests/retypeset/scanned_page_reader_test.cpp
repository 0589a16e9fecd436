// Page models with scanned pages recognised, a recogniser standing in for the engine.
#include "core/retypeset/scanned_page_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/error_text.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using layout::PageModel;

// Pages given by width in points (all 216 pt high): a positive width is a page showing only
// an image, a negative one a page with the text "Existing words", zero a blank page.
fs::path write_pages(const testing::TempDir& dir, const std::vector<int>& widths) {
    testing::PdfBuilder pdf;
    // One 4 x 4 grey image stream is shared by every image page; each page stretches it to its own
    // size, so the rendered pixel width follows the page width.
    const int image = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        std::string(16, '\x80'));
    std::vector<testing::FixturePage> pages;
    for (const int width : widths) {
        testing::FixturePage page;
        // A blank page (width 0) gets 144 pt, and a text page uses the absolute width, so -144
        // also gives a 144 pt page.
        page.width = width == 0 ? 144 : std::abs(width);
        page.height = 216;
        if (width > 0) {
            // The cm matrix maps the image's unit square onto width x 216 pt at the origin, so the
            // image covers the whole page; q and Q stop that scaling from reaching later drawing.
            page.content = "q " + std::to_string(width) + " 0 0 216 0 0 cm /Im Do Q";
            page.resources = "/XObject << /Im " + std::to_string(image) + " 0 R >>";
        } else if (width < 0) {
            page.content = "BT /F1 12 Tf 20 180 Td (Existing words) Tj ET";
        }
        pages.push_back(page);
    }
    const fs::path path = dir / "pages.pdf";
    testing::write_file(path, testing::make_page_pdf(pdf, pages));
    return path;
}

// Reads every image as one word, "w" and its width in points, across the middle.
RecognisedPage width_word(const GrayImage& image, double dpi) {
    const int w = image.width;
    const int h = image.height;
    // Turns the pixel width back into points, so the word names the page width. For example, a 216
    // pt page rendered at 300 dpi is 900 px wide, and lround(900 * 72 / 300) = 216 gives "w216".
    const std::string text = "w" + std::to_string(static_cast<int>(std::lround(w * 72 / dpi)));
    // The transform is the identity. The word box's left, right, top and bottom are w/4, 3w/4, h/3
    // and h/2 in pixels. On a 216 x 216 pt page that is x 54 to 162 and y 72 to 108 pt, which the
    // first test checks.
    return RecognisedPage{{1, 0, 0, 1, 0, 0}, {{text, w / 4, 3 * w / 4, h / 3, h / 2}}};
}

std::vector<std::string> texts(const PageModel& page) {
    std::vector<std::string> out;
    for (const layout::TextSpan& span : page.spans) out.push_back(span.text);
    return out;
}

// Holds the pages in the order the callback receives them, and each progress event as a (percent,
// message) pair.
struct ReadPages {
    std::vector<PageModel> pages;
    std::vector<std::pair<int, std::string>> progress;
};

ReadPages read(const fs::path& pdf, const ScanRecognition& recognition) {
    ReadPages run;
    const ProgressSink sink(
        [&run](const ProgressEvent& e) { run.progress.emplace_back(e.progress, e.message); },
        "test");
    // Progress is scaled into the range 5 to 10, and each page is handed over by move to the
    // callback.
    read_recognised_page_models(
        pdf, sink, {5, 10}, [&run](PageModel&& page) { run.pages.push_back(std::move(page)); },
        recognition);
    return run;
}

TEST(ScannedPageReader, RecognisesOnlyScannedPagesAndKeepsTheirOrder) {
    testing::TempDir dir;
    // The pages are, in order: a text page, a 144 pt image page, a blank page and a 216 pt image
    // page.
    const fs::path pdf = write_pages(dir, {-144, 144, 0, 216});
    std::atomic<int> calls = 0;
    // The count is atomic because the recogniser may be called from a reading thread other than
    // the test's.
    const ScanRecognition recognition{[&calls]() -> PageRecogniser {
                                          return [&calls](const GrayImage& image, double dpi) {
                                              ++calls;
                                              return width_word(image, dpi);
                                          };
                                      },
                                      1};
    const ReadPages run = read(pdf, recognition);
    ASSERT_EQ(run.pages.size(), 4u);
    // Page numbers start at 1 and arrive in document order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.pages[i].number, i + 1);
    // The text page and the blank page are never recognised.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(texts(run.pages[0]), (std::vector<std::string>{"Existing", "words"}));
    EXPECT_EQ(texts(run.pages[1]), std::vector<std::string>{"w144"});
    EXPECT_TRUE(run.pages[2].spans.empty());
    EXPECT_EQ(texts(run.pages[3]), std::vector<std::string>{"w216"});
    // The word lies where it was seen; the scan under it is gone.
    const layout::Rect& box = run.pages[3].spans[0].box;
    // The centre 108 is (54 + 162) / 2, and 72 and 108 are 216/3 and 216/2, so the span keeps the
    // spot where the recogniser saw the word.
    EXPECT_NEAR((box.x0 + box.x1) / 2, 108, 0.3);
    EXPECT_NEAR(box.y0, 72, 0.3);
    EXPECT_NEAR(box.y1, 108, 0.3);
    EXPECT_TRUE(run.pages[1].images.empty());
    // Only recognised pages report progress. Page 2 of 4 gives 5 + 5 * 2/4 = 7.5, shown as 7, and
    // page 4 of 4 reaches 10.
    EXPECT_EQ(run.progress, (std::vector<std::pair<int, std::string>>{
                                {7, "recognising page 2/4"}, {10, "recognising page 4/4"}}));

    // Without a recogniser the pages are read as they are.
    const ReadPages plain = read(pdf, ScanRecognition{});
    ASSERT_EQ(plain.pages.size(), 4u);
    EXPECT_TRUE(plain.pages[1].spans.empty());
    EXPECT_EQ(plain.pages[1].images.size(), 1u);
    EXPECT_TRUE(plain.progress.empty());
}

TEST(ScannedPageReader, RecognisesAheadOnSeveralThreads) {
    testing::TempDir dir;
    // Each page has its own width, so each recognised word shows which page it came from.
    const std::vector<int> widths{72, 73, 74, 75, 76, 77};
    const fs::path pdf = write_pages(dir, widths);

    std::mutex mutex;
    std::condition_variable changed;
    int reading = 0;       // calls under way
    int most_at_once = 0;  // the largest number of calls under way together
    std::set<std::thread::id> threads_seen;
    std::atomic<int> made = 0;
    const ScanRecognition recognition{[&]() -> PageRecogniser {
                                          ++made;
                                          return [&](const GrayImage& image, double dpi) {
                                              // The lock guards reading, most_at_once and
                                              // threads_seen, which every reading thread updates.
                                              std::unique_lock lock(mutex);
                                              threads_seen.insert(std::this_thread::get_id());
                                              most_at_once = std::max(most_at_once, ++reading);
                                              changed.notify_all();
                                              // Waits a while for another call to start beside
                                              // it.
                                              changed.wait_for(lock, std::chrono::seconds(2),
                                                               [&] { return most_at_once >= 2; });
                                              --reading;
                                              return width_word(image, dpi);
                                          };
                                      },
                                      3};
    const ReadPages run = read(pdf, recognition);
    EXPECT_GE(most_at_once, 2);
    EXPECT_LE(made.load(), 3);
    // Each thread makes its own recogniser, so the number of distinct threads must equal the
    // number of recognisers made.
    EXPECT_EQ(threads_seen.size(), static_cast<std::size_t>(made.load()));
    ASSERT_EQ(run.pages.size(), widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Even when pages are read in parallel, each page's word still lands on its own page, in
        // page order.
        EXPECT_EQ(texts(run.pages[i]), std::vector<std::string>{"w" + std::to_string(widths[i])});
    }
    ASSERT_EQ(run.progress.size(), widths.size());
    EXPECT_EQ(run.progress.back().second, "recognising page 6/6");

    // A page that cannot be read ends the reading with its error.
    const ScanRecognition failing{[]() -> PageRecogniser {
                                      return [](const GrayImage& image, double dpi) {
                                          RecognisedPage page = width_word(image, dpi);
                                          // The 75 pt page, page 4, throws while the others read
                                          // normally.
                                          if (page.words[0].text == "w75") {
                                              throw ConversionError("cannot read page 4");
                                          }
                                          return page;
                                      };
                                  },
                                  2};
    std::vector<int> visited;
    // The message of the exception thrown by the call must be the recogniser's own text, passed
    // through unchanged.
    EXPECT_EQ(testing::error_text_of([&] {
                  const ProgressSink sink([](const ProgressEvent&) {}, "test");
                  read_recognised_page_models(
                      pdf, sink, {0, 100},
                      [&visited](PageModel&& page) { visited.push_back(page.number); }, failing);
              }),
              "cannot read page 4");
    // Page 4 and later never reach the callback; how many of the first three arrive before the
    // error depends on timing.
    EXPECT_LE(visited.size(), 3u);
}

}  // namespace
}  // namespace kestrova
