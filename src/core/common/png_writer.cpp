/*
 * Writes a minimal PNG. Pixel rows get a filter byte each, with alpha interleaved when it is
 * given, and the rows are compressed with zlib. The result is wrapped in the signature followed by
 * IHDR, IDAT and IEND chunks. The RGB entry point is the alpha one called with no alpha.
 */
#include "core/common/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kestrova {
namespace {

void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk is its data length, the type, the data, then a CRC-32 over the type and data but not the
// length, which is why start is taken after the length is written.
void chunk(std::string& out, std::string_view type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out += type;
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    put32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string encode_png_rgb(const std::vector<std::uint8_t>& rgb, int width, int height) {
    return encode_png_rgba(rgb, {}, width, height);
}

std::string encode_png_rgba(const std::vector<std::uint8_t>& rgb,
                            const std::vector<std::uint8_t>& alpha, int width, int height) {
    // Negative sizes count as 0 in the product, so the size check below never works on a wrapped
    // value and rejects them through the width and height test.
    const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) *
                               static_cast<std::size_t>(std::max(height, 0));
    if (width <= 0 || height <= 0 || rgb.size() != pixels * 3 ||
        (!alpha.empty() && alpha.size() != pixels)) {
        throw std::invalid_argument("pixel buffer does not match the image size");
    }
    const int channels = alpha.empty() ? 3 : 4;
    // Each row starts with filter type 0 (none).
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::string raw;
    // Each row is one filter byte plus its pixels: a 4 by 2 RGBA image gives (16 + 1) * 2 = 34 raw
    // bytes.
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        raw += '\0';
        const auto* line = reinterpret_cast<const char*>(rgb.data()) + y * width * 3;
        if (alpha.empty()) {
            raw.append(line, row);
            continue;
        }
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            raw.append(line + x * 3, 3);
            raw += static_cast<char>(alpha[y * width + x]);
        }
    }
    // compressBound is the largest output zlib can make from this input, so compress2 never runs
    // out of room; the string is shrunk to the real size afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  6) != Z_OK) {
        throw std::runtime_error("cannot compress the image");
    }
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // 8 bits a sample, RGB (2) or RGB with alpha (6), no interlace.
    header += std::string(alpha.empty() ? "\x08\x02\x00\x00\x00" : "\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace kestrova
