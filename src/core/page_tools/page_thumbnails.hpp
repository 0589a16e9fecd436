#pragma once

#include <string>
#include <vector>

namespace kestrova {

// Bounds on what one thumbnail request may ask for, so that the window cannot make the back
// end draw large images or many pages at once.
inline constexpr int kMinThumbnailSidePx = 32;
inline constexpr int kMaxThumbnailSidePx = 320;
inline constexpr int kMaxThumbnailsPerRequest = 24;

struct PageThumbnail {
    int page = 0;  // 1-based
    int width = 0;
    int height = 0;
    std::string png;
};

struct PageThumbnails {
    int page_count = 0;
    std::vector<PageThumbnail> pages;
};

// Pages first..first+count-1 of the PDF at path (cut at its last page; count 0 draws none and
// only counts the pages), each drawn so that its longer side is side_px pixels (held within the
// bounds above). Throws ConversionError for a first page outside the document, a count outside
// 0..kMaxThumbnailsPerRequest, and a document that cannot be opened (a password included).
PageThumbnails render_page_thumbnails(const std::string& path, int first, int count, int side_px);

}  // namespace kestrova
