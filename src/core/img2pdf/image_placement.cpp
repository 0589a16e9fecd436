#include "core/img2pdf/image_placement.hpp"

#include <algorithm>
#include <utility>

namespace kestrova {
namespace {

// The largest page side PDF readers accept.
constexpr double kMaxSide = 14400;
constexpr double kMinSide = 3;
constexpr double kDefaultDpi = 96;

// The upright picture's position (x from the left, y from the top, both 0-1) of the stored
// pixel at (s, t), for each EXIF orientation.
std::pair<double, double> upright(int orientation, double s, double t) {
    switch (orientation) {
        case 2:
            return {1 - s, t};
        case 3:
            return {1 - s, 1 - t};
        case 4:
            return {s, 1 - t};
        case 5:
            return {t, s};
        case 6:
            return {1 - t, s};
        case 7:
            return {1 - t, 1 - s};
        case 8:
            return {t, 1 - s};
        default:
            return {s, t};
    }
}

}  // namespace

PagePaper paper_for(std::string_view choice, double margin_mm) {
    const double margin = std::max(0.0, margin_mm) * 72 / 25.4;
    if (choice == "a4") return {595.28, 841.89, margin};
    if (choice == "a3") return {841.89, 1190.55, margin};
    if (choice == "letter") return {612, 792, margin};
    return {0, 0, margin};
}

ImagePlacement place_image(int width, int height, const PixelDensity& density, int orientation,
                           const PagePaper& paper) {
    const double dpi_x = density.x && *density.x >= 1 ? *density.x : kDefaultDpi;
    const double dpi_y = density.y && *density.y >= 1 ? *density.y : dpi_x;
    // Sizes in inches, so that pixels taller than wide keep their shape.
    const bool turned = orientation >= 5 && orientation <= 8;
    const double stored_w = width / dpi_x;
    const double stored_h = height / dpi_y;
    const double shown_w = turned ? stored_h : stored_w;
    const double shown_h = turned ? stored_w : stored_h;

    ImagePlacement placed;
    double box_w = 0;
    double box_h = 0;
    if (paper.width <= 0) {
        box_w = shown_w * 72;
        box_h = shown_h * 72;
        // A page too large for readers keeps its shape at the largest size they open.
        const double limit = kMaxSide - 2 * paper.margin;
        const double shrink = std::min({1.0, limit / box_w, limit / box_h});
        box_w = std::max(box_w * shrink, kMinSide);
        box_h = std::max(box_h * shrink, kMinSide);
        placed.page_width = box_w + 2 * paper.margin;
        placed.page_height = box_h + 2 * paper.margin;
    } else {
        const bool landscape = shown_w > shown_h;
        placed.page_width = landscape ? paper.height : paper.width;
        placed.page_height = landscape ? paper.width : paper.height;
        const double room_w = std::max(placed.page_width - 2 * paper.margin, kMinSide);
        const double room_h = std::max(placed.page_height - 2 * paper.margin, kMinSide);
        const double scale = std::min(room_w / shown_w, room_h / shown_h);
        box_w = shown_w * scale;
        box_h = shown_h * scale;
    }
    const double left = (placed.page_width - box_w) / 2;
    const double bottom = (placed.page_height - box_h) / 2;

    // Image space has u to the right and v up from the last stored row: stored (s, t) is
    // (u, 1 - v). The matrix is read off the page points of three corners.
    const auto page_point = [&](double u, double v) {
        const auto [x, y] = upright(orientation, u, 1 - v);
        return std::pair{left + x * box_w, bottom + (1 - y) * box_h};
    };
    const auto [e, f] = page_point(0, 0);
    const auto [ux, uy] = page_point(1, 0);
    const auto [vx, vy] = page_point(0, 1);
    placed.matrix = {ux - e, uy - f, vx - e, vy - f, e, f};
    return placed;
}

}  // namespace kestrova
