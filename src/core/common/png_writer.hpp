#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// A PNG file of 8-bit RGB pixels (row-major, width * height * 3 bytes), no interlacing.
// Throws std::invalid_argument when the sizes do not match.
std::string encode_png_rgb(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace kestrova
