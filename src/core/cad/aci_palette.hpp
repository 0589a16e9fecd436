#pragma once

#include "core/layout/page_model.hpp"

namespace kestrova {

// The DXF indexed colour (ACI 1..255) as CAD programs show it on a dark screen: 7 and 255 are
// white. Indexes out of range give black. The one palette for reading and for writing DXF.
layout::Rgb aci_palette_colour(int index);

}  // namespace kestrova
