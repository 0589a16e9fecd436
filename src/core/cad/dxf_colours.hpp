#pragma once

#include <cstdint>

#include "core/layout/page_model.hpp"

namespace kestrova {

// The indexed colour (1..255) that looks closest, for readers that ignore true colour.
int nearest_colour_index(layout::Rgb colour);

// The value of a true-colour group (420): 0xRRGGBB.
inline std::int32_t true_colour_value(layout::Rgb colour) {
    return (static_cast<std::int32_t>(colour.r) << 16) |
           (static_cast<std::int32_t>(colour.g) << 8) | colour.b;
}

// The nearest standard lineweight, in hundredths of a millimetre, for a width in points.
int lineweight_for(double width_pt);

}  // namespace kestrova
