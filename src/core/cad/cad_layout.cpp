#include "core/cad/cad_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr double kMarginMm = 15;
constexpr double kMinExtent = 0.000001;
constexpr double kCharWidthPerHeight = 0.6;

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) next_code_point(utf8, pos);
    return count;
}

}  // namespace

DrawingBounds::DrawingBounds()
    : min_x(std::numeric_limits<double>::infinity()),
      min_y(std::numeric_limits<double>::infinity()),
      max_x(-std::numeric_limits<double>::infinity()),
      max_y(-std::numeric_limits<double>::infinity()) {}

void DrawingBounds::add(double x, double y) {
    // fmin/fmax return the number when the other operand is NaN.
    min_x = std::fmin(min_x, x);
    min_y = std::fmin(min_y, y);
    max_x = std::fmax(max_x, x);
    max_y = std::fmax(max_y, y);
    any = true;
}

DrawingBounds drawing_bounds(const std::vector<DxfEntity>& entities) {
    DrawingBounds bounds;
    for (const DxfEntity& entity : entities) {
        if (const auto* line = std::get_if<DxfLine>(&entity)) {
            bounds.add(line->start.x, line->start.y);
            bounds.add(line->end.x, line->end.y);
        } else if (const auto* circle = std::get_if<DxfCircle>(&entity)) {
            const auto& c = circle->centre;
            bounds.add(c.x - circle->radius, c.y - circle->radius);
            bounds.add(c.x + circle->radius, c.y + circle->radius);
        } else if (const auto* arc = std::get_if<DxfArc>(&entity)) {
            const auto& c = arc->centre;
            bounds.add(c.x - arc->radius, c.y - arc->radius);
            bounds.add(c.x + arc->radius, c.y + arc->radius);
        } else if (const auto* polyline = std::get_if<DxfPolyline>(&entity)) {
            for (const DxfPoint& v : polyline->vertices) bounds.add(v.x, v.y);
        } else if (const auto* text = std::get_if<DxfText>(&entity)) {
            const double width = kCharWidthPerHeight * text->height *
                                 static_cast<double>(count_characters(text->value));
            bounds.add(text->insert.x, text->insert.y);
            bounds.add(text->insert.x + width, text->insert.y + text->height);
        }
    }
    return bounds;
}

FitTransform fit_to_page(const DrawingBounds& bounds, double page_width_mm, double page_height_mm) {
    const double inner_w = page_width_mm - 2 * kMarginMm;
    const double inner_h = page_height_mm - 2 * kMarginMm;
    const double dx = std::fmax(bounds.max_x - bounds.min_x, kMinExtent);
    const double dy = std::fmax(bounds.max_y - bounds.min_y, kMinExtent);
    const double s = std::fmin(inner_w / dx, inner_h / dy);
    return FitTransform{s, kMarginMm + (inner_w - dx * s) / 2 - bounds.min_x * s,
                        kMarginMm + (inner_h - dy * s) / 2 - bounds.min_y * s};
}

}  // namespace kestrova
