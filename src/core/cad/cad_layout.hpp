#pragma once

#include <optional>
#include <vector>

#include "core/cad/dxf_reader.hpp"

namespace kestrova {

// Extent of the drawable entities in drawing units. A NaN coordinate loses to a number.
struct DrawingBounds {
    double min_x;
    double min_y;
    double max_x;
    double max_y;
    bool any = false;  // some entity contributed (even with only NaN coordinates)

    DrawingBounds();
    void add(double x, double y);
};

// The box one entity covers in drawing units. Circles and arcs give their whole circle; a
// TEXT is estimated 0.6 × height per character wide and counts even when empty.
struct EntityExtent {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
    // Every coordinate and both sides are finite numbers; an entity without this is neither
    // fitted nor drawn, so one overflowing entity cannot spoil the rest of the drawing.
    bool finite = true;
};

// Nothing for a polyline without vertices and for kinds that are not drawn.
std::optional<EntityExtent> entity_extent(const DxfEntity& entity);

// The union of the finite entity extents.
DrawingBounds drawing_bounds(const std::vector<DxfEntity>& entities);

// Uniform scale that fits the bounds inside a 15 mm margin, centred on the page.
struct FitTransform {
    double scale;     // millimetres per drawing unit
    double offset_x;  // millimetres
    double offset_y;

    double x(double drawing_x) const { return drawing_x * scale + offset_x; }
    double y(double drawing_y) const { return drawing_y * scale + offset_y; }
};

FitTransform fit_to_page(const DrawingBounds& bounds, double page_width_mm, double page_height_mm);

}  // namespace kestrova
