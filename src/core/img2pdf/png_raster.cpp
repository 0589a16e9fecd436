/*
 * Parses a PNG's chunks and turns its pixels into a FlateRaster without loss. read_chunks checks
 * the header and gathers the palette, tRNS, pHYs and all IDAT data, and read_png_raster then picks
 * a path by colour type and transparency. Opaque non-interlaced data keeps its original zlib
 * stream. Interlaced data is inflated, unfiltered and de-interlaced by decode_rows, then
 * recompressed. Alpha types, and palettes with tRNS, are split into colour plus a mask, while grey
 * or RGB tRNS becomes a colour key.
 */
#include "core/img2pdf/png_raster.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

constexpr const char* kNotPng = "不是有效的 PNG 图片";
constexpr const char* kDamaged = "PNG 图片数据已损坏";

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// One PNG's header fields and chunk bodies as read_chunks leaves them; data is every IDAT body
// joined in file order.
struct PngChunks {
    int width = 0;
    int height = 0;
    int depth = 0;
    int type = 0;
    bool interlaced = false;
    std::string palette;
    std::string transparency;
    std::string data;
    std::optional<double> dpi;
};

// Samples per pixel for each colour type. Unknown types give 0, but depth_allowed has already
// rejected them.
int channels_of(int type) {
    switch (type) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

// The bit depths PNG permits for each colour type; anything else makes read_chunks reject the
// file.
bool depth_allowed(int type, int depth) {
    switch (type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// Each chunk is length, type, body and CRC, which makes 12 bytes of framing; the CRC is not
// checked. IHDR must come first, other chunks are skipped, and reading stops at IEND, so a file
// without IEND fails when its bytes run out.
PngChunks read_chunks(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        throw ConversionError(kNotPng);
    }
    PngChunks png;
    bool header = false;
    std::size_t at = 8;
    while (true) {
        if (at + 12 > bytes.size()) throw ConversionError(kDamaged);
        const std::size_t length = be32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // Compared with the bytes left rather than summing at + 12 + length, so a huge length
        // cannot wrap around.
        if (length > bytes.size() - at - 12) throw ConversionError(kDamaged);
        const std::string_view body = bytes.substr(at + 8, length);
        if (type == "IHDR") {
            if (length != 13) throw ConversionError(kNotPng);
            // Clamped to 2^30 so the cast to int stays positive before require_placeable_size sees
            // it.
            png.width = static_cast<int>(std::min<std::uint32_t>(be32(body, 0), 1U << 30));
            png.height = static_cast<int>(std::min<std::uint32_t>(be32(body, 4), 1U << 30));
            png.depth = static_cast<std::uint8_t>(body[8]);
            png.type = static_cast<std::uint8_t>(body[9]);
            png.interlaced = body[12] != 0;
            // Compression and filter method must be 0 and interlace 0 or 1, the only values PNG
            // defines.
            if (png.width == 0 || png.height == 0 || !depth_allowed(png.type, png.depth) ||
                body[10] != 0 || body[11] != 0 || static_cast<std::uint8_t>(body[12]) > 1) {
                throw ConversionError(kNotPng);
            }
            header = true;
        } else if (!header) {
            throw ConversionError(kNotPng);
        } else if (type == "PLTE") {
            png.palette = std::string(body);
        } else if (type == "tRNS") {
            png.transparency = std::string(body);
        } else if (type == "pHYs" && length == 9 && body[8] == 1) {
            const std::uint32_t per_metre = be32(body, 0);
            if (per_metre > 0) png.dpi = per_metre * 0.0254;
        } else if (type == "IDAT") {
            png.data.append(body);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // A palette must be whole RGB triples; pixel indexes are checked against it only in
    // expand_palette.
    if (png.type == 3 && (png.palette.empty() || png.palette.size() % 3 != 0)) {
        throw ConversionError(kDamaged);
    }
    require_placeable_size(png.width, png.height);
    return png;
}

// Undoes the PNG row filters of one (sub)image in place; `data` holds filter byte + row each.
void unfilter(std::span<std::uint8_t> data, std::size_t row_bytes, std::size_t pixel_bytes,
              std::vector<std::uint8_t>& rows) {
    // Callers size the span to exactly rows × (row_bytes + 1), so the division gives the row
    // count.
    const std::size_t height = data.size() / (row_bytes + 1);
    const std::size_t base = rows.size();
    // Appends after the vector's existing contents; base marks where this image starts.
    rows.resize(base + height * row_bytes);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = data[y * (row_bytes + 1)];
        if (filter > 4) throw ConversionError(kDamaged);
        const std::uint8_t* in = data.data() + y * (row_bytes + 1) + 1;
        std::uint8_t* row = rows.data() + base + y * row_bytes;
        // Unfiltering reads already-decoded output: a is left, b is up and c is up-left. Left is
        // one pixel back, or one byte back for sub-byte pixels.
        const std::uint8_t* up = y == 0 ? nullptr : row - row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= pixel_bytes ? up[i - pixel_bytes] : 0;
            // The uint8 cast wraps the sum modulo 256, as PNG filtering requires.
            row[i] = static_cast<std::uint8_t>(in[i] + png_prediction(filter, a, b, c));
        }
    }
}

// The sample at index x of a packed row.
unsigned sample_at(const std::uint8_t* row, std::size_t x, int depth) {
    // Used for depths of 8 or below. Packed samples start at the high bit: at depth 2, index 5 is
    // bit 10, so byte 1 with shift 8 − 2 − 2 = 4.
    if (depth == 8) return row[x];
    const std::size_t bit = x * static_cast<std::size_t>(depth);
    const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1U << depth) - 1);
}

void put_sample(std::uint8_t* row, std::size_t x, int depth, unsigned value) {
    if (depth == 8) {
        row[x] = static_cast<std::uint8_t>(value);
        return;
    }
    const std::size_t bit = x * static_cast<std::size_t>(depth);
    const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
    // Bits are ORed in, so the row must start zeroed; decode_rows clears rows before any pass
    // writes.
    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
}

// The raw rows of the whole image, interlaced passes put back in place.
std::vector<std::uint8_t> decode_rows(const PngChunks& png) {
    const int channels = channels_of(png.type);
    const int bits = channels * png.depth;
    // At least one byte: sub-byte pixels filter against the previous byte.
    const std::size_t pixel_bytes = std::max(1, bits / 8);
    const std::size_t row_bytes = raster_row_bytes(png.width, channels, png.depth);
    std::vector<std::uint8_t> rows;
    if (!png.interlaced) {
        std::string raw = inflate_exactly(png.data, png.height * (row_bytes + 1), true, kDamaged);
        unfilter({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()}, row_bytes, pixel_bytes,
                 rows);
        return rows;
    }
    struct Pass {
        int x0, y0, dx, dy;
    };
    // The seven Adam7 passes: first column, first row, column step and row step.
    constexpr std::array<Pass, 7> passes = {{{0, 0, 8, 8},
                                             {4, 0, 8, 8},
                                             {0, 4, 4, 8},
                                             {2, 0, 4, 4},
                                             {0, 2, 2, 4},
                                             {1, 0, 2, 2},
                                             {0, 1, 1, 2}}};
    std::size_t expected = 0;
    for (const Pass& p : passes) {
        // Pass width counts the columns x0, x0 + dx and so on below the width. For width 10 and
        // pass 2 that is (10 − 4 + 7) / 8 = 1.
        const int w = png.width > p.x0 ? (png.width - p.x0 + p.dx - 1) / p.dx : 0;
        const int h = png.height > p.y0 ? (png.height - p.y0 + p.dy - 1) / p.dy : 0;
        // Empty passes store nothing, not even filter bytes, so they add nothing to the expected
        // size.
        if (w > 0 && h > 0) expected += h * (raster_row_bytes(w, channels, png.depth) + 1);
    }
    std::string raw = inflate_exactly(png.data, expected, true, kDamaged);
    rows.assign(png.height * row_bytes, 0);
    std::size_t offset = 0;
    for (const Pass& p : passes) {
        const int w = png.width > p.x0 ? (png.width - p.x0 + p.dx - 1) / p.dx : 0;
        const int h = png.height > p.y0 ? (png.height - p.y0 + p.dy - 1) / p.dy : 0;
        if (w == 0 || h == 0) continue;
        const std::size_t pass_row = raster_row_bytes(w, channels, png.depth);
        std::vector<std::uint8_t> pass;
        // Each pass is unfiltered on its own, and its first row has no row above.
        unfilter({reinterpret_cast<std::uint8_t*>(raw.data()) + offset, h * (pass_row + 1)},
                 pass_row, pixel_bytes, pass);
        offset += h * (pass_row + 1);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* from = pass.data() + y * pass_row;
            std::uint8_t* to = rows.data() + (p.y0 + y * p.dy) * row_bytes;
            for (int x = 0; x < w; ++x) {
                const std::size_t target = p.x0 + static_cast<std::size_t>(x) * p.dx;
                // Whole-byte pixels are copied pixel_bytes at a time. Sub-byte samples are moved
                // one by one, since a pass column need not start on a byte.
                if (bits >= 8) {
                    std::copy_n(from + x * pixel_bytes, pixel_bytes, to + target * pixel_bytes);
                } else {
                    put_sample(to, target, png.depth, sample_at(from, x, png.depth));
                }
            }
        }
    }
    return rows;
}

// Splits interleaved colour and alpha samples into two rasters.
FlateRaster split_alpha(const std::vector<std::uint8_t>& rows, int width, int height, int colors,
                        int depth) {
    // Alpha types have depth 8 or 16 only, so each pixel is colors + 1 whole samples with no
    // padding.
    const std::size_t sample = depth / 8;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> colour(pixels * colors * sample);
    std::vector<std::uint8_t> alpha(pixels * sample);
    bool opaque = true;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* pixel = rows.data() + i * (colors + 1) * sample;
        std::copy_n(pixel, colors * sample, colour.data() + i * colors * sample);
        std::copy_n(pixel + colors * sample, sample, alpha.data() + i * sample);
        // The mask is dropped only if every alpha byte is FF, which also covers 16-bit FFFF.
        for (std::size_t k = 0; k < sample; ++k) opaque = opaque && alpha[i * sample + k] == 0xFF;
    }
    FlateRaster raster;
    raster.width = width;
    raster.height = height;
    raster.colors = colors;
    raster.bits = depth;
    raster.zlib = deflate_filtered_rows(colour, width * colors * sample, colors * sample);
    if (!opaque) raster.alpha = deflate_filtered_rows(alpha, width * sample, sample);
    return raster;
}

// A palette image with transparent entries: the colours and their alpha, 8 bits each.
std::vector<std::uint8_t> expand_palette(const PngChunks& png,
                                         const std::vector<std::uint8_t>& rows) {
    // Output is 8-bit RGBA for split_alpha. Entries past the tRNS length stay opaque (FF), and an
    // index past the palette throws.
    const std::size_t row_bytes = raster_row_bytes(png.width, 1, png.depth);
    const std::size_t entries = png.palette.size() / 3;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(png.width) * png.height * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const unsigned index = sample_at(rows.data() + y * row_bytes, x, png.depth);
            if (index >= entries) throw ConversionError(kDamaged);
            for (int k = 0; k < 3; ++k)
                *out++ = static_cast<std::uint8_t>(png.palette[index * 3 + k]);
            *out++ = index < png.transparency.size()
                         ? static_cast<std::uint8_t>(png.transparency[index])
                         : 0xFF;
        }
    }
    return rgba;
}

}  // namespace

PngRaster read_png_raster(std::string_view bytes) {
    PngChunks png = read_chunks(bytes);
    const int channels = channels_of(png.type);
    const bool has_alpha = png.type == 4 || png.type == 6;
    const bool keyed = !png.transparency.empty() && (png.type == 0 || png.type == 2);
    PngRaster result;
    result.dpi = png.dpi;
    // These plain fields serve the keyed, palette and grey or RGB cases; both alpha paths replace
    // the whole raster.
    FlateRaster& raster = result.raster;
    raster.width = png.width;
    raster.height = png.height;
    raster.bits = png.depth;
    raster.colors = png.type == 2 || png.type == 6 ? 3 : 1;

    if (has_alpha) {
        // channels − 1 colour samples: 1 for grey plus alpha, 3 for RGBA.
        raster = split_alpha(decode_rows(png), png.width, png.height, channels - 1, png.depth);
        return result;
    }
    if (png.type == 3 && !png.transparency.empty()) {
        // The palette is dropped, since each entry's alpha needs the expanded 8-bit colours.
        raster = split_alpha(expand_palette(png, decode_rows(png)), png.width, png.height, 3, 8);
        return result;
    }
    if (png.type == 3) raster.palette = png.palette;
    if (keyed) {
        // One colour shown transparent: its samples, each as a range of one.
        for (int k = 0; k < raster.colors && 2 * k + 1 < static_cast<int>(png.transparency.size());
             ++k) {
            const int value = (static_cast<std::uint8_t>(png.transparency[2 * k]) << 8) |
                              static_cast<std::uint8_t>(png.transparency[2 * k + 1]);
            raster.color_key.insert(raster.color_key.end(), {value, value});
        }
    }
    const std::size_t row_bytes = raster_row_bytes(png.width, channels, png.depth);
    if (!png.interlaced) {
        // The file's own compressed rows are already what the PDF predictor reads.
        inflate_exactly(png.data, png.height * (row_bytes + 1), false, kDamaged);
        raster.zlib = std::move(png.data);
        return result;
    }
    const std::vector<std::uint8_t> rows = decode_rows(png);
    // Recompressed in plain row order, since the PDF reads rows top to bottom without interlacing.
    raster.zlib = deflate_filtered_rows(rows, row_bytes, std::max(1, channels * png.depth / 8));
    return result;
}

}  // namespace kestrova
