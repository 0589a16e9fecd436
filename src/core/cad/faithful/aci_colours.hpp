#pragma once

#include "core/cad/faithful/cad_scene.hpp"

namespace kestrova {

// The colour of a DXF colour index (ACI, 1..255) as drawn on white paper: 7 (white on a
// dark screen) and 255 are black. Indexes out of range give black.
Rgb aci_colour(int index);

// A true colour from group 420 (0xRRGGBB); pure white is drawn black like colour 7.
Rgb true_colour(std::uint32_t value);

}  // namespace kestrova
