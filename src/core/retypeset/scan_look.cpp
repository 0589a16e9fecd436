#include "core/retypeset/scan_look.hpp"

#include <array>

namespace kestrova {
namespace {

constexpr int kInk = 28;     // what black becomes
constexpr int kPaper = 242;  // what white becomes

}  // namespace

void apply_scan_look(std::span<std::uint8_t> samples) {
    std::array<std::uint8_t, 256> tone{};
    for (int v = 0; v < 256; ++v)
        tone[v] = static_cast<std::uint8_t>(kInk + v * (kPaper - kInk) / 255);
    for (std::uint8_t& sample : samples) sample = tone[sample];
}

BitImage to_black_and_white(const GrayImage& image) {
    BitImage out{image.width, image.height, {}};
    const std::size_t row_bytes = (static_cast<std::size_t>(image.width) + 7) / 8;
    out.bits.assign(row_bytes * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        std::uint8_t* bits = out.bits.data() + y * row_bytes;
        for (int x = 0; x < image.width; ++x) {
            if (row[x] >= kBlackThreshold)
                bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

}  // namespace kestrova
