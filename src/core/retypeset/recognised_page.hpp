#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/retypeset/page_raster.hpp"

namespace kestrova {

// A word found on a page image, in pixels from the top left corner of the page as read: turned
// upright and with its lines level (see RecognisedPage). left and right are the word's own
// extent; line_top and line_bottom those of the type of its text line, the same for every word
// of the line.
struct RecognisedWord {
    std::string text;  // UTF-8
    int left = 0;
    int right = 0;
    int line_top = 0;
    int line_bottom = 0;
    float confidence = 100;  // 0 to 100
    // The line's baseline, and the height of the line's type above it as the engine
    // estimates it for the whole row (its x-height and ascenders); 0 when unknown.
    double baseline = 0;
    double type_height = 0;
    // The text line the word belongs to, counted in reading order: words of one line share it.
    int line = 0;
};

// Words the engine is less sure of than this are left out of a page's text: on photographs
// and textures it finds "words" that are not there.
inline constexpr float kLeastWordConfidence = 40;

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

// From the pixels of an image width x height whose lines slope by skew radians (clockwise)
// into the frame where they are level: turned back about the image's centre.
inline Affine levelling(double skew, double width, double height) {
    const double c = std::cos(skew);
    const double s = std::sin(skew);
    const double cx = width / 2;
    const double cy = height / 2;
    return {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
}

// A picture on a page: a region that the engine's layout analysis takes for an image and
// reads no text in, in the same frame as the words, with what it shows there.
struct RecognisedPicture {
    int left = 0;
    int top = 0;
    GrayImage image = {};
};

// The words of one rendered page. A turned page is read from an upright copy of its
// image, and a skewed one as if it were turned level; the words are placed on the page as
// read, upright and level. to_image takes that frame's pixels onto the rendered image (both
// with x to the right and y down): image x = a*x + c*y + e, image y = b*x + d*y + f for
// {a, b, c, d, e, f}. A word box in that frame lies along its skewed line on the image.
struct RecognisedPage {
    Affine to_image{1, 0, 0, 1, 0, 0};
    std::vector<RecognisedWord> words;  // in reading order
    std::vector<RecognisedPicture> pictures = {};
    // How far the lines of the upright copy slope, in radians clockwise about its centre;
    // to_image turns the level frame by it.
    double skew = 0;
};

// Reads the words off a page image rendered at dpi. One is made for every thread that reads
// pages and used by that thread alone. The image is handed over, so that the engine can let go
// of it once it holds a copy of its own: a page image is as large as one of the engine's
// languages.
using PageRecogniser = std::function<RecognisedPage(GrayImage image, double dpi)>;
using RecogniserFactory = std::function<PageRecogniser()>;

}  // namespace kestrova
