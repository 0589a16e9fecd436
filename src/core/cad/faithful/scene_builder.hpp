#pragma once

#include <functional>
#include <string_view>

#include "core/cad/faithful/cad_scene.hpp"
#include "core/cad/faithful/dxf_document.hpp"
#include "core/common/cancel_flag.hpp"

namespace kestrova {

// Width of a line of text in ems of the font it will be drawn with.
using TextMeasure = std::function<double(std::u32string_view)>;

// Cap on entities drawn, block contents counted each time they are placed: a guard against
// insert bombs.
inline constexpr std::size_t kMaxDrawnEntities = 1'000'000;

// What a drawing's model space shows, in drawing units: blocks expanded (nested, scaled,
// rotated, arrays, attributes), hidden layers left out, colours, line weights and line types
// resolved. A block that inserts itself is drawn once and noted; the work is bounded, so a
// small file cannot make it run away. A cancel flag, when given, is checked for each entity.
Scene build_scene(const DxfDocument& doc, const TextMeasure& measure,
                  std::size_t max_entities = kMaxDrawnEntities, const CancelFlag* cancel = nullptr);

}  // namespace kestrova
