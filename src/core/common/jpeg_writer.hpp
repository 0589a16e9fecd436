#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrova {

// A baseline JPEG of 8-bit samples, rows from the top without padding: one component is grey,
// three are red, green and blue, four CMYK (stored as given, with Adobe's marker). Quality runs
// from 1 to 100; 75 is the encoder's own default.
// Throws std::invalid_argument when the sizes do not match.
std::string encode_jpeg(std::span<const std::uint8_t> samples, int width, int height,
                        int components, int quality = 75);

}  // namespace kestrova
