#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A Flate image whose rows carry PNG filter bytes (the PDF predictor 15), as a PNG stores them.
struct FlateRaster {
    std::string zlib;
    int width = 0;
    int height = 0;
    int colors = 1;  // 1 grey (or palette index), 3 RGB
    int bits = 8;
    std::string palette;               // RGB triples; set for an indexed image
    std::vector<int> color_key;        // min/max pairs of a colour shown transparent
    std::optional<std::string> alpha;  // predictor-filtered soft mask, one colour at `bits`
};

// The most pixels an image may have: its samples must fit in memory when they are re-encoded.
inline constexpr unsigned long long kMaxImagePixels = 1ULL << 28;

// Throws ConversionError for a picture with more than kMaxImagePixels pixels.
void require_placeable_size(long long width, long long height);

// The value a PNG row filter (0-4) predicts from the bytes left (a), above (b) and above left
// (c).
int png_prediction(int filter, int a, int b, int c);

// Bytes a row of raw samples takes, without its filter byte.
std::size_t raster_row_bytes(int width, int channels, int bits);

// Filters each raw row the PNG way (per row, the filter leaving the smallest sum) and deflates
// at zlib `level` (1-9).
std::string deflate_filtered_rows(std::span<const std::uint8_t> rows, std::size_t row_bytes,
                                  std::size_t pixel_bytes, int level = 9);

// Inflates zlib data that must come to exactly `expected` bytes; throws ConversionError
// (`damaged`) otherwise. With keep false the data is only checked.
std::string inflate_exactly(std::string_view zlib, std::size_t expected, bool keep,
                            const char* damaged);

}  // namespace kestrova
