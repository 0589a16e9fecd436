#include "core/retypeset/scan_look.hpp"

#include <algorithm>
#include <array>
#include <random>

namespace kestrova {
namespace {

constexpr int kInk = 28;     // what black becomes
constexpr int kPaper = 242;  // what white becomes
constexpr int kGrain = 3;    // largest step of the grain either way

}  // namespace

void apply_scan_look(GrayImage& image, std::uint32_t seed) {
    std::array<std::uint8_t, 256> tone{};
    for (int v = 0; v < 256; ++v)
        tone[v] = static_cast<std::uint8_t>(kInk + v * (kPaper - kInk) / 255);

    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> grain(-kGrain, kGrain);
    for (std::uint8_t& pixel : image.pixels) {
        pixel = static_cast<std::uint8_t>(std::clamp(tone[pixel] + grain(random), 0, 255));
    }
}

}  // namespace kestrova
