#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/retypeset/page_raster.hpp"

namespace kestrova {

// Gives clean rendered samples the tones of a scanned sheet: ink a little lighter than black,
// paper a little darker than white. No grain or blur: they cost legibility and make the
// compressed images larger.
void apply_scan_look(std::span<std::uint8_t> samples);

// A sheet as a desk scanner gives it back: laid a little askew (0.8 to 1.6 degrees either
// way), on paper of a slightly uneven tone, with the sensor's grain. The same seed gives the
// same scan, so a run can be repeated exactly.
void apply_realistic_scan_look(GrayImage& image, std::uint32_t seed);
void apply_realistic_scan_look(RgbImage& image, std::uint32_t seed);

// The angle, in degrees clockwise, by which apply_realistic_scan_look turns a sheet.
double realistic_skew_degrees(std::uint32_t seed);

// One bit per pixel, rows from the top, each row padded to whole bytes, the first pixel in the
// highest bit; 1 is white, as DeviceGray reads one-bit samples.
struct BitImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
};

// Black where the grey is darker than the threshold, white elsewhere. The threshold sits above
// the middle so that the anti-aliased edges of thin strokes stay ink.
inline constexpr int kBlackThreshold = 160;

BitImage to_black_and_white(const GrayImage& image);

}  // namespace kestrova
