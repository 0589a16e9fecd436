/*
 * Turns DXF entities into a page placement. entity_extent estimates the box each drawable entity
 * covers. drawing_bounds joins the boxes that are finite into one DrawingBounds. fit_to_page then
 * derives one uniform scale and an offset that centre those bounds inside a 15 mm margin.
 * FitTransform::x and FitTransform::y apply that scale and offset to each drawing coordinate.
 */
#include "core/cad/cad_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

// Kept on every side of the page, so the usable width and height are each reduced by twice this
// value.
constexpr double kMarginMm = 15;
// Floor on each side of the bounds. For a horizontal line dy is 0, so it becomes 1e-6; inner_h /
// dy is then huge and fmin picks the width ratio instead of dividing by zero.
constexpr double kMinExtent = 0.000001;
constexpr double kCharWidthPerHeight = 0.6;

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    // The loop never moves pos itself; count rises once per next_code_point call, so the result is
    // the number of calls needed to reach the end of the string.
    for (std::size_t pos = 0; pos < utf8.size(); ++count) next_code_point(utf8, pos);
    return count;
}

}  // namespace

// With infinite starting values the first add replaces them outright; until then min is greater
// than max.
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
    // Set even when every coordinate was NaN, since fmin and fmax then keep the infinities.
    any = true;
}

std::optional<EntityExtent> entity_extent(const DxfEntity& entity) {
    EntityExtent e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), true};
    const auto add = [&e](double x, double y) {
        // A NaN or infinite coordinate clears finite, but the min and max are still updated.
        e.finite = e.finite && std::isfinite(x) && std::isfinite(y);
        e.min_x = std::fmin(e.min_x, x);
        e.min_y = std::fmin(e.min_y, y);
        e.max_x = std::fmax(e.max_x, x);
        e.max_y = std::fmax(e.max_y, y);
    };
    if (const auto* line = std::get_if<DxfLine>(&entity)) {
        add(line->start.x, line->start.y);
        add(line->end.x, line->end.y);
    } else if (const auto* circle = std::get_if<DxfCircle>(&entity)) {
        const auto& c = circle->centre;
        // Arcs below take the same box as circles: their angles are not used, so the full circle
        // is covered.
        add(c.x - circle->radius, c.y - circle->radius);
        add(c.x + circle->radius, c.y + circle->radius);
    } else if (const auto* arc = std::get_if<DxfArc>(&entity)) {
        const auto& c = arc->centre;
        add(c.x - arc->radius, c.y - arc->radius);
        add(c.x + arc->radius, c.y + arc->radius);
    } else if (const auto* polyline = std::get_if<DxfPolyline>(&entity)) {
        if (polyline->vertices.empty()) return std::nullopt;
        for (const DxfPoint& v : polyline->vertices) add(v.x, v.y);
    } else if (const auto* text = std::get_if<DxfText>(&entity)) {
        // For example "abc" at height 2 gives 0.6 × 2 × 3 = 3.6, so the box runs from insert to
        // insert + (3.6, 2). Empty text still adds a zero-width box.
        const double width =
            kCharWidthPerHeight * text->height * static_cast<double>(count_characters(text->value));
        add(text->insert.x, text->insert.y);
        add(text->insert.x + width, text->insert.y + text->height);
    } else {
        return std::nullopt;
    }
    // Finite ends can still give an overflowing side, such as -1e308 to 1e308; that entity is then
    // marked not finite too.
    e.finite = e.finite && std::isfinite(e.max_x - e.min_x) && std::isfinite(e.max_y - e.min_y);
    return e;
}

DrawingBounds drawing_bounds(const std::vector<DxfEntity>& entities) {
    DrawingBounds bounds;
    for (const DxfEntity& entity : entities) {
        const std::optional<EntityExtent> e = entity_extent(entity);
        if (!e || !e->finite) continue;
        bounds.add(e->min_x, e->min_y);
        bounds.add(e->max_x, e->max_y);
    }
    return bounds;
}

FitTransform fit_to_page(const DrawingBounds& bounds, double page_width_mm, double page_height_mm) {
    if (!std::isfinite(bounds.max_x - bounds.min_x) ||
        !std::isfinite(bounds.max_y - bounds.min_y)) {
        // Finite entities far apart: fit the halved box, which cannot overflow, at half scale.
        DrawingBounds half = bounds;
        // Halving every coordinate halves the spread so it stays finite. The offsets from the
        // halved fit stay valid: x/2 × s + o equals x × (s/2) + o.
        half.min_x /= 2;
        half.min_y /= 2;
        half.max_x /= 2;
        half.max_y /= 2;
        FitTransform fit = fit_to_page(half, page_width_mm, page_height_mm);
        fit.scale /= 2;
        return fit;
    }
    const double inner_w = page_width_mm - 2 * kMarginMm;
    const double inner_h = page_height_mm - 2 * kMarginMm;
    const double dx = std::fmax(bounds.max_x - bounds.min_x, kMinExtent);
    const double dy = std::fmax(bounds.max_y - bounds.min_y, kMinExtent);
    // The smaller ratio makes both sides fit. For a 297×210 page the inner area is 267×180; bounds
    // 100×50 give 2.67 against 3.6, so 2.67 is used.
    const double s = std::fmin(inner_w / dx, inner_h / dy);
    // Centring step: with the numbers above the height takes 133.5 mm and leaves 46.5 mm, so 23.25
    // mm is added. Subtracting min × s moves min_x and min_y to the start of the fitted box.
    return FitTransform{s, kMarginMm + (inner_w - dx * s) / 2 - bounds.min_x * s,
                        kMarginMm + (inner_h - dy * s) / 2 - bounds.min_y * s};
}

}  // namespace kestrova
