#pragma once

#include <optional>
#include <string>

#include "core/layout/page_model.hpp"
#include "core/ooxml/ppt/slide_frame.hpp"

namespace kestrova {

// "RRGGBB" as DrawingML writes sRGB colours.
std::string hex_colour(const layout::Rgb& colour);

// <a:solidFill> of the colour.
std::string solid_fill_xml(const layout::Rgb& colour);

// The fill colour when the path is a filled rectangle covering (nearly) the whole page.
std::optional<layout::Rgb> page_background(const layout::PathShape& path, double page_width,
                                           double page_height);

// The corners when the path is one axis-aligned rectangle, else nothing.
std::optional<layout::Rect> as_rectangle(const layout::PathShape& path);

// A <p:sp> for a filled and/or stroked path: a rect preset for rectangles, custom geometry for
// anything else. Empty when the path draws nothing.
std::string path_shape_xml(const layout::PathShape& path, const SlideFrame& frame, int id);

}  // namespace kestrova
