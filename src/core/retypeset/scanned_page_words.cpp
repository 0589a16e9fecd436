#include "core/retypeset/scanned_page_words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

using layout::ImageItem;
using layout::PageModel;
using layout::Rect;
using layout::TextSpan;

// The engine's type height above the baseline in ems: 0.74 to 0.80 measured on sans-serif
// text of 10 to 20 pt read at 300 dpi, 0.90 to 0.93 on Chinese text of 10 to 26 pt, whose
// characters fill the em. The line box is no measure: it is 0.75 to 1.15 em on the same text.
constexpr double kTypeHeightPerEm = 0.765;
constexpr double kHanTypeHeightPerEm = 0.92;
// Space a glyph's advance leaves beside its ink, in ems: 0.01 to 0.09 for the letters of the
// common Latin faces. Taken at the top, so that a line set again is never wider than its box
// and does not wrap.
constexpr double kSideBearingEm = 0.09;

// Share of the page an image must cover to be taken for the scan.
constexpr double kScanShare = 0.5;
// Share of the page width a strip of a scan spans.
constexpr double kStripWidth = 0.9;

Rect on_page(const Rect& box, const PageModel& page) {
    return {std::clamp(box.x0, 0.0, page.width), std::clamp(box.y0, 0.0, page.height),
            std::clamp(box.x1, 0.0, page.width), std::clamp(box.y1, 0.0, page.height)};
}

double area(const Rect& box) {
    return std::max(0.0, box.width()) * std::max(0.0, box.height());
}

// Returns whether any image went.
bool drop_scan_images(PageModel& page, bool turned) {
    if (turned) {
        const bool any = !page.images.empty();
        page.images.clear();
        return any;
    }
    const double page_area = page.width * page.height;
    const auto is_strip = [&page](const ImageItem& image) {
        return on_page(image.box, page).width() >= kStripWidth * page.width;
    };
    double strips = 0;
    for (const ImageItem& image : page.images) {
        if (is_strip(image)) strips += area(on_page(image.box, page));
    }
    const bool scanned_in_strips = strips >= kScanShare * page_area;
    return std::erase_if(page.images, [&](const ImageItem& image) {
               return area(on_page(image.box, page)) >= kScanShare * page_area ||
                      (scanned_in_strips && is_strip(image));
           }) > 0;
}

// A picture the engine found on the scan, as an image of its own at its place.
ImageItem picture_item(const RecognisedPicture& picture, double sx, double sy) {
    ImageItem item;
    const GrayImage& image = picture.image;
    item.box = {picture.left * sx, picture.top * sy, (picture.left + image.width) * sx,
                (picture.top + image.height) * sy};
    item.pixel_width = image.width;
    item.pixel_height = image.height;
    item.rgb.reserve(image.pixels.size() * 3);
    for (const std::uint8_t grey : image.pixels) item.rgb.insert(item.rgb.end(), 3, grey);
    return item;
}

bool same_line(const RecognisedWord& a, const RecognisedWord& b) {
    return a.line == b.line;
}

// Chinese has no spaces, and the gaps the engine leaves between its characters would be read
// as spaces: neighbours of one line that meet in CJK script make one word.
bool joins(const RecognisedWord& word, const RecognisedWord& next) {
    return same_line(word, next) && is_cjk(last_character(word.text)) &&
           is_cjk(first_character(next.text));
}

// Per word, whether most characters of its line are Chinese, Japanese or Korean.
std::vector<bool> in_cjk_lines(const std::vector<RecognisedWord>& words) {
    std::vector<bool> cjk(words.size());
    for (std::size_t start = 0; start < words.size();) {
        std::size_t end = start + 1;
        while (end < words.size() && same_line(words[start], words[end])) ++end;
        long balance = 0;  // CJK characters less the others
        for (std::size_t i = start; i < end; ++i) {
            const std::string& text = words[i].text;
            for (std::size_t pos = 0; pos < text.size();) {
                balance += is_cjk(next_code_point(text, pos)) ? 1 : -1;
            }
        }
        std::fill(cjk.begin() + static_cast<long>(start), cjk.begin() + static_cast<long>(end),
                  balance > 0);
        start = end;
    }
    return cjk;
}

}  // namespace

bool is_scanned_page(const layout::PageModel& page) {
    return page.geometry && (page.spans.empty() || page.text_invisible) && !page.images.empty();
}

std::size_t place_recognised_words(layout::PageModel& page, const RecognisedPage& reading,
                                   int image_width, int image_height) {
    std::vector<RecognisedWord> sure;
    for (const RecognisedWord& word : reading.words) {
        if (word.confidence < kLeastWordConfidence || is_blank(word.text)) continue;
        if (!sure.empty() && joins(sure.back(), word)) {
            sure.back().text += word.text;
            sure.back().right = std::max(sure.back().right, word.right);
            continue;
        }
        sure.push_back(word);
    }
    if (sure.empty() || image_width <= 0 || image_height <= 0) return 0;

    // The copy the words were read in is the image turned by quarter turns: a quarter turn
    // maps its x onto the image's y, a half turn its x onto the image's -x.
    const Affine& to_image = reading.to_image;
    const bool quarter = std::abs(to_image[0]) < 0.5;
    const bool turned = quarter || to_image[0] < 0;
    // A text layer laid over the scan earlier gives way to this reading.
    if (page.text_invisible) {
        page.spans.clear();
        page.text_invisible = false;
    }
    const bool scan_dropped = drop_scan_images(page, turned);
    if (turned) page.paths.clear();  // drawn for the page as shown, not for the upright one
    const double reading_width = quarter ? image_height : image_width;
    const double reading_height = quarter ? image_width : image_height;
    if (quarter) std::swap(page.width, page.height);
    const double sx = page.width / reading_width;
    const double sy = page.height / reading_height;
    const std::vector<bool> cjk = in_cjk_lines(sure);

    for (std::size_t i = 0; i < sure.size(); ++i) {
        const RecognisedWord& word = sure[i];
        // The words are read level, as the page was printed.
        const double x = (word.left + word.right) / 2.0;
        const double y = (word.line_top + word.line_bottom) / 2.0;
        const double half_width = (word.right - word.left) / 2.0;
        const double half_height = (word.line_bottom - word.line_top) / 2.0;
        const double baseline = word.baseline > 0 ? word.baseline : y + half_height;
        const double type_height =
            (word.type_height > 0 ? word.type_height : baseline - word.line_top) * sy;
        TextSpan span;
        span.text = word.text;
        // Whole points: the estimate varies a little from line to line, and the lines of a
        // body of text should share one size.
        span.font_size = std::max(
            1.0, std::round(type_height / (cjk[i] ? kHanTypeHeightPerEm : kTypeHeightPerEm)));
        // The engine boxes the ink; type is set by the glyphs' advances, which take in the
        // side bearings as well. Without them a line set again comes out a little wider
        // than its box and wraps.
        const double bearing = kSideBearingEm * span.font_size;
        span.box = {(x - half_width) * sx - bearing, (y - half_height) * sy,
                    (x + half_width) * sx + bearing, (y + half_height) * sy};
        span.baseline = baseline * sy;
        span.font_name = "Helvetica";
        span.space_after = i + 1 < sure.size() && same_line(word, sure[i + 1]);
        page.spans.push_back(std::move(span));
    }
    // The scan's pictures stay, cut out of it, where the scan itself went.
    if (scan_dropped) {
        for (const RecognisedPicture& picture : reading.pictures) {
            if (picture.image.width > 0 && picture.image.height > 0) {
                page.images.push_back(picture_item(picture, sx, sy));
            }
        }
    }
    return sure.size();
}

}  // namespace kestrova
