#pragma once

#include <cstdint>

#include "core/retypeset/page_raster.hpp"

namespace kestrova {

// Gives a clean rendering the look of a scanned sheet: ink a little lighter than black, paper a
// little darker than white, and a faint grain. The grain comes from seed, so a page always
// comes out the same.
void apply_scan_look(GrayImage& image, std::uint32_t seed);

}  // namespace kestrova
