#pragma once

#include <optional>

#include "core/layout/page_model.hpp"

class GfxState;
class GfxShading;

namespace kestrova::layout {

// A smooth shading sampled into an RGB image over the clipping area of the state, in page
// coordinates: function-based, axial and radial ones at each pixel, triangle and patch meshes
// painted triangle by triangle. Pixels the shading does not reach are transparent. nullopt for
// other shading types or an empty area.
std::optional<ImageItem> rasterise_shading(GfxState& state, GfxShading& shading);

}  // namespace kestrova::layout
