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
