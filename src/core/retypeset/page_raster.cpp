#include "core/retypeset/page_raster.hpp"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <string>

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

GrayImage render_page_gray(const poppler::page& page, double dpi, int page_number) {
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    const double resolution = render_resolution(page_view(page), dpi);
    const poppler::image image = renderer.render_page(&page, resolution, resolution);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0 ||
        image.format() != poppler::image::format_gray8) {
        throw ConversionError("cannot render page " + std::to_string(page_number));
    }

    GrayImage gray{image.width(), image.height(), {}};
    gray.pixels.resize(static_cast<std::size_t>(gray.width) * gray.height);
    const char* rows = image.const_data();
    for (int y = 0; y < gray.height; ++y) {
        std::memcpy(gray.pixels.data() + static_cast<std::size_t>(y) * gray.width,
                    rows + static_cast<std::size_t>(y) * image.bytes_per_row(), gray.width);
    }
    return gray;
}

}  // namespace kestrova
