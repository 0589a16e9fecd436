#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace poppler {
class page;
}

namespace kestrova {

// 8-bit grey pixels, rows from the top, no padding between rows.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// 8-bit red, green and blue samples of each pixel in turn, rows from the top, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

// A page as a reader shows it: its crop box turned by its /Rotate.
struct PageView {
    double width_pt = 0;
    double height_pt = 0;
    // The cm matrix from shown space (origin at the lower left, y up, points) into the
    // page's own user space.
    std::array<double, 6> to_user_space{1, 0, 0, 1, 0, 0};
};

PageView page_view(const poppler::page& page);

// Longest side of a rendered page, in pixels: a poster-sized page would otherwise need
// gigabytes at the usual resolutions.
inline constexpr int kMaxRenderSidePx = 10000;

// The resolution render_page_gray uses for the page: dpi, or less for a very large page.
double render_resolution(const PageView& view, double dpi);

// The shown page on white paper, anti-aliased. Throws ConversionError
// "cannot render page {page_number}" when poppler gives no image.
GrayImage render_page_gray(const poppler::page& page, double dpi, int page_number);

// The same in colour.
RgbImage render_page_rgb(const poppler::page& page, double dpi, int page_number);

}  // namespace kestrova
