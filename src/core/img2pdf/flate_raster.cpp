/*
 * Holds the raster helpers for lossless image streams: a pixel-count guard, PNG-style row
 * filtering followed by zlib deflate, and a check that zlib data inflates to an exact length.
 * deflate_filtered_rows scores every row with png_prediction, and callers size their rows with
 * raster_row_bytes.
 */
#include "core/img2pdf/flate_raster.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Dividing the limit by the height, rather than multiplying width by height, cannot overflow.
// 20000 × 20000 throws, since 20000 exceeds 268435456 / 20000 = 13421.
void require_placeable_size(long long width, long long height) {
    if (width > 0 && height > 0 &&
        static_cast<unsigned long long>(width) >
            kMaxImagePixels / static_cast<unsigned long long>(height)) {
        throw ConversionError("图片过大（" + std::to_string(width) + " × " +
                              std::to_string(height) + " 像素），无法放入 PDF");
    }
}

// The average rounds down, and Paeth breaks ties towards a, then b; any number outside 1-4
// predicts 0, like filter 0.
int png_prediction(int filter, int a, int b, int c) {
    switch (filter) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4: {
            const int p = a + b - c;
            const int pa = std::abs(p - a);
            const int pb = std::abs(p - b);
            const int pc = std::abs(p - c);
            if (pa <= pb && pa <= pc) return a;
            return pb <= pc ? b : c;
        }
        default:
            return 0;
    }
}

std::size_t raster_row_bytes(int width, int channels, int bits) {
    // Partial bytes round up: ten 1-bit grey pixels take (10 + 7) / 8 = 2 bytes, and five 8-bit
    // RGB pixels take 15.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * bits) + 7) / 8;
}

std::string deflate_filtered_rows(std::span<const std::uint8_t> rows, std::size_t row_bytes,
                                  std::size_t pixel_bytes, int level) {
    // A trailing partial row is dropped, and a row width of 0 gives no rows.
    const std::size_t height = row_bytes == 0 ? 0 : rows.size() / row_bytes;
    // Rows with their filter byte, in a buffer left unset: every byte is written below.
    const std::size_t filtered_size = height * (row_bytes + 1);
    const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(filtered_size);
    const std::vector<std::uint8_t> zero(row_bytes, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows.data() + y * row_bytes;
        const std::uint8_t* up = y == 0 ? zero.data() : row - row_bytes;
        // The filter whose residues are smallest in sum, the first of equals; all five are
        // summed in one pass and only the chosen one is written.
        std::array<unsigned long, 5> sums{};
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // a and c are 0 within the first pixel_bytes bytes of a row; b and c come from the
            // zero row on the first row.
            const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
            const int b = up[i];
            const int c = i >= pixel_bytes ? up[i - pixel_bytes] : 0;
            for (int type = 0; type < 5; ++type) {
                const auto value =
                    static_cast<std::uint8_t>(row[i] - png_prediction(type, a, b, c));
                // Each residue is scored as a signed byte, so 255 counts as 1 and small
                // differences either way score low.
                sums[type] += value < 128 ? value : 256 - value;
            }
        }
        const auto best =
            static_cast<int>(std::min_element(sums.begin(), sums.end()) - sums.begin());
        std::uint8_t* out = filtered.get() + y * (row_bytes + 1);
        out[0] = static_cast<std::uint8_t>(best);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
            const int b = up[i];
            const int c = i >= pixel_bytes ? up[i - pixel_bytes] : 0;
            out[1 + i] = static_cast<std::uint8_t>(row[i] - png_prediction(best, a, b, c));
        }
    }
    // compressBound is the worst-case size, so one compress2 call is enough; the string is then
    // cut to the real length.
    uLongf size = compressBound(static_cast<uLong>(filtered_size));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, filtered.get(),
                  static_cast<uLong>(filtered_size), level) != Z_OK) {
        throw std::runtime_error("cannot compress the image");
    }
    packed.resize(size);
    return packed;
}

std::string inflate_exactly(std::string_view zlib, std::size_t expected, bool keep,
                            const char* damaged) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("cannot start zlib");
    std::string out;
    if (keep) out.reserve(expected);
    std::array<char, 1 << 16> chunk{};
    std::size_t total = 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlib.data()));
    stream.avail_in = static_cast<uInt>(zlib.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        total += produced;
        // Stops once the output passes expected, so an oversized stream is not inflated to its
        // end; the check below then throws.
        if (total > expected) break;
        if (keep) out.append(chunk.data(), produced);
        // Input used up with nothing produced ends the loop without Z_STREAM_END, so the check
        // below throws.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || total != expected) throw ConversionError(damaged);
    return out;
}

}  // namespace kestrova
