/*
 * Works out how a page is shown and renders it to tightly packed pixel buffers. page_view turns
 * the crop box and the page's orientation into the shown size and the matrix back into user space.
 * render_resolution lowers the resolution when the longest side would exceed kMaxRenderSidePx.
 * render_rows renders through poppler and strips each row's padding. The grey and colour functions
 * share render_rows, and the colour one reorders each pixel's bytes afterwards.
 */
#include "core/retypeset/page_raster.hpp"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/common/conversion_error.hpp"

namespace kestrova {

PageView page_view(const poppler::page& page) {
    // Poppler renders the crop box, so the shown page is that box.
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double x0 = box.left();
    const double y0 = box.top();  // poppler's "top" of a page box is its lower y
    const double x1 = box.right();
    const double y1 = box.bottom();
    const double w = box.width();
    const double h = box.height();
    // Each case swaps width and height for a quarter turn. For landscape, user x = x1 - y and user
    // y = y0 + x, so the shown origin lands on the box's corner (x1, y0).
    switch (page.orientation()) {
        case poppler::page::landscape:  // /Rotate 90: the left edge is shown at the top
            return {h, w, {0, 1, -1, 0, x1, y0}};
        case poppler::page::upside_down:
            return {w, h, {-1, 0, 0, -1, x1, y1}};
        case poppler::page::seascape:  // /Rotate 270
            return {h, w, {0, -1, 1, 0, x0, y1}};
        case poppler::page::portrait:
            break;
    }
    return {w, h, {1, 0, 0, 1, x0, y0}};
}

double render_resolution(const PageView& view, double dpi) {
    const double longest_pt = std::max(view.width_pt, view.height_pt);
    if (longest_pt * dpi / 72 <= kMaxRenderSidePx) return dpi;
    return kMaxRenderSidePx * 72 / longest_pt;
}

namespace {

// The page's pixels, bytes_per_pixel of them a pixel, with the rows' padding taken out.
std::vector<std::uint8_t> render_rows(const poppler::page& page, double dpi, int page_number,
                                      poppler::image::format_enum format, int bytes_per_pixel,
                                      int& width, int& height) {
    poppler::page_renderer renderer;
    renderer.set_image_format(format);
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    // The same resolution as render_resolution reports, so callers can map pixels back to points
    // with it.
    const double resolution = render_resolution(page_view(page), dpi);
    const poppler::image image = renderer.render_page(&page, resolution, resolution);
    // A format other than the one asked for would make bytes_per_pixel wrong for the copy below,
    // so it is refused like a missing image.
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0 ||
        image.format() != format) {
        throw ConversionError("cannot render page " + std::to_string(page_number));
    }
    width = image.width();
    height = image.height();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * bytes_per_pixel;
    std::vector<std::uint8_t> pixels(row_bytes * height);
    const char* rows = image.const_data();
    // Copied row by row because bytes_per_row may exceed width * bytes_per_pixel.
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + y * row_bytes,
                    rows + static_cast<std::size_t>(y) * image.bytes_per_row(), row_bytes);
    }
    return pixels;
}

}  // namespace

GrayImage render_page_gray(const poppler::page& page, double dpi, int page_number) {
    GrayImage gray;
    gray.pixels = render_rows(page, dpi, page_number, poppler::image::format_gray8, 1, gray.width,
                              gray.height);
    return gray;
}

RgbImage render_page_rgb(const poppler::page& page, double dpi, int page_number) {
    RgbImage rgb;
    rgb.samples =
        render_rows(page, dpi, page_number, poppler::image::format_bgr24, 3, rgb.width, rgb.height);
    // poppler's bgr24 holds blue first, so swapping the first and third byte of every pixel gives
    // the red, green, blue order of RgbImage.
    for (std::size_t i = 0; i + 2 < rgb.samples.size(); i += 3) {
        std::swap(rgb.samples[i], rgb.samples[i + 2]);
    }
    return rgb;
}

}  // namespace kestrova
