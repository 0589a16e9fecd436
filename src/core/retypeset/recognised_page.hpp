#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/retypeset/page_raster.hpp"

namespace kestrova {

// A word found on a page image, in pixels from the top left corner of the image it was read
// in. The line box is that of the text line the word belongs to.
struct RecognisedWord {
    std::string text;  // UTF-8
    int left = 0;
    int right = 0;
    int line_top = 0;
    int line_bottom = 0;
    float confidence = 100;  // 0 to 100
};

// An affine map of the plane: x' = a*x + c*y + e, y' = b*x + d*y + f for {a, b, c, d, e, f},
// the order of PDF's cm matrix.
using Affine = std::array<double, 6>;

// First applies first, then second.
inline Affine compose(const Affine& first, const Affine& second) {
    const auto& [a, b, c, d, e, f] = first;
    const auto& [a2, b2, c2, d2, e2, f2] = second;
    return {a * a2 + b * c2, a * b2 + b * d2,      c * a2 + d * c2,
            c * b2 + d * d2, e * a2 + f * c2 + e2, e * b2 + f * d2 + f2};
}

// The words of one rendered page. A turned page is read from an upright copy of its
// image; to_image takes that copy's pixels back onto the rendered image (both with x to the
// right and y down): image x = a*x + c*y + e, image y = b*x + d*y + f for {a, b, c, d, e, f}.
struct RecognisedPage {
    Affine to_image{1, 0, 0, 1, 0, 0};
    std::vector<RecognisedWord> words;  // in reading order
};

// Reads the words off a page image rendered at dpi. One is made for every thread that reads
// pages and used by that thread alone.
using PageRecogniser = std::function<RecognisedPage(const GrayImage& image, double dpi)>;
using RecogniserFactory = std::function<PageRecogniser()>;

}  // namespace kestrova
