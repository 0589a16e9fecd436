/*
 * Draws small PNG previews of a run of pages for the window. The document is opened through
 * with_poppler_document. Each page in the run is rendered so that its longer side is about side
 * pixels, then encoded as PNG. The total page count is returned even when no page is drawn.
 */
#include "core/page_tools/page_thumbnails.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>

#include "core/common/conversion_error.hpp"
#include "core/common/png_writer.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/retypeset/page_raster.hpp"

namespace kestrova {

PageThumbnails render_page_thumbnails(const std::string& path, int first, int count, int side_px) {
    if (count < 0 || count > kMaxThumbnailsPerRequest) {
        throw ConversionError("一次最多生成 " + std::to_string(kMaxThumbnailsPerRequest) +
                              " 张缩略图");
    }
    // For example, a request for 1000 px draws at 320.
    const int side = std::clamp(side_px, kMinThumbnailSidePx, kMaxThumbnailSidePx);
    PageThumbnails result;
    with_poppler_document(path, [&](const poppler::document& doc) {
        result.page_count = doc.pages();
        if (result.page_count <= 0) throw ConversionError("PDF 没有页面");
        if (first < 1 || first > result.page_count) {
            throw ConversionError("页码超出范围：第 " + std::to_string(first) + " 页，共 " +
                                  std::to_string(result.page_count) + " 页");
        }
        // The run is cut at the last page. A count of 0 makes last equal to first - 1, so nothing
        // is drawn, though first must still be a real page.
        const int last = std::min(result.page_count, first + count - 1);
        for (int number = first; number <= last; ++number) {
            // Poppler numbers pages from 0.
            const std::unique_ptr<poppler::page> page(doc.create_page(number - 1));
            if (!page) throw ConversionError("cannot render page " + std::to_string(number));
            const PageView view = page_view(*page);
            // For example, an A4 page in portrait has a longer side of 842 pt; with side 320 that
            // gives 320 * 72 / 842, about 27.4 dpi, or a longer side of about 320 px.
            const double longer = std::max(view.width_pt, view.height_pt);
            // A page with no size still gets a small square instead of a division by zero.
            const double dpi = longer > 0 ? side * 72.0 / longer : 72.0;
            const RgbImage image = render_page_rgb(*page, dpi, number);
            result.pages.push_back({number, image.width, image.height,
                                    encode_png_rgb(image.samples, image.width, image.height)});
        }
    });
    return result;
}

}  // namespace kestrova
