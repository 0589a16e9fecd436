#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// A PNG file of 8-bit RGB pixels (row-major, width * height * 3 bytes). Throws
// std::invalid_argument when the sizes do not match.
std::string encode_png_rgb(const std::vector<std::uint8_t>& rgb, int width, int height);

// The same with an alpha channel: one byte per pixel (0 transparent, 255 opaque); an empty
// alpha gives the plain RGB file.
std::string encode_png_rgba(const std::vector<std::uint8_t>& rgb,
                            const std::vector<std::uint8_t>& alpha, int width, int height);

}  // namespace kestrova
