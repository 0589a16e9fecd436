/*
 * Decides which pages that already have a text layer are recognised again, and removes recognised
 * words that land on text already there. text_boxes_of counts the non-blank characters in a page's
 * text boxes and keeps the rectangles of those boxes. should_recognise weighs that count against
 * the text_pages policy. drop_words_on_text then removes each word whose centre falls inside one
 * of the rectangles.
 */
#include "core/retypeset/existing_text.hpp"

#include <poppler-page.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/common/text.hpp"
#include "core/retypeset/option_choice.hpp"

namespace kestrova {

TextPages text_pages_option(const ConvertRequest& request) {
    using Choice = std::pair<const char*, TextPages>;
    return option_choice(
        request, "text_pages", "choice for pages with text",
        std::array{Choice{"keep", TextPages::Keep}, Choice{"sparse", TextPages::Sparse},
                   Choice{"all", TextPages::All}},
        TextPages::Sparse);
}

PageTextBoxes text_boxes_of(const poppler::page& page) {
    PageTextBoxes found;
    for (const poppler::text_box& box : page.text_list()) {
        const auto bytes = box.text().to_utf8();
        const std::string text(bytes.begin(), bytes.end());
        // Characters are counted one code point at a time, skipping blanks, so a box holding only
        // spaces adds nothing to the count and contributes no rectangle.
        std::size_t characters = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            next_code_point(text, pos);
            if (!is_blank(std::string_view(text).substr(start, pos - start))) ++characters;
        }
        if (characters == 0) continue;
        found.characters += characters;
        const poppler::rectf r = box.bbox();
        found.boxes.push_back({r.left(), r.top(), r.right(), r.bottom()});
    }
    return found;
}

bool should_recognise(TextPages policy, bool blank, std::size_t characters) {
    switch (policy) {
        case TextPages::Keep:
            return blank;
        case TextPages::Sparse:
            // Sparse also recognises pages with fewer than kFewCharacters real characters, besides
            // blank ones.
            return blank || characters < kFewCharacters;
        case TextPages::All:
            break;
    }
    // The All policy recognises every page, whatever its text.
    return true;
}

void drop_words_on_text(RecognisedPage& reading, const std::vector<ShownBox>& boxes,
                        double points_per_pixel_x, double points_per_pixel_y) {
    // With no text boxes, every recognised word is kept.
    if (boxes.empty()) return;
    const Affine& m = reading.to_image;
    std::erase_if(reading.words, [&](const RecognisedWord& word) {
        const double cx = (word.left + word.right) / 2.0;
        const double cy = (word.line_top + word.line_bottom) / 2.0;
        // Each word's centre is mapped through to_image and scaled by points per pixel into the
        // units of the text boxes; a centre lying on a box edge counts as inside.
        const double x = (m[0] * cx + m[2] * cy + m[4]) * points_per_pixel_x;
        const double y = (m[1] * cx + m[3] * cy + m[5]) * points_per_pixel_y;
        return std::any_of(boxes.begin(), boxes.end(), [x, y](const ShownBox& box) {
            return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
        });
    });
}

}  // namespace kestrova
