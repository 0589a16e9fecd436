#include "core/retypeset/scan_look.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace kestrova {
namespace {

constexpr int kInk = 28;     // what black becomes
constexpr int kPaper = 242;  // what white becomes

// The grain of the sensor: each sample moves by up to this either way.
constexpr int kGrain = 10;
// How much darker the paper gets from one side of the sheet to the other, as the lid lets in
// a little less light at one edge.
constexpr double kShading = 10;

std::array<std::uint8_t, 256> tone_table() {
    std::array<std::uint8_t, 256> tone{};
    for (int v = 0; v < 256; ++v)
        tone[v] = static_cast<std::uint8_t>(kInk + v * (kPaper - kInk) / 255);
    return tone;
}

// Numbers from the generator's own output, so they are the same with any standard library.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }
    int between(int low, int high) {
        return low + static_cast<int>(unit() * static_cast<double>(high - low + 1));
    }

  private:
    std::mt19937 engine_;
};

// Interleaved samples with `channels` per pixel, turned clockwise by degrees about the image's
// centre, read between the four nearest pixels; what comes in from outside is white.
std::vector<std::uint8_t> turned(const std::vector<std::uint8_t>& samples, int width, int height,
                                 int channels, double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    std::vector<std::uint8_t> out(samples.size(), 255);
    const auto at = [&](int x, int y, int k) -> double {
        if (x < 0 || y < 0 || x >= width || y >= height) return 255;
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + k];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double sx = cx + c * dx + s * dy - 0.5;
            const double sy = cy - s * dx + c * dy - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            for (int k = 0; k < channels; ++k) {
                const double value =
                    (1 - fy) * ((1 - fx) * at(x0, y0, k) + fx * at(x0 + 1, y0, k)) +
                    fy * ((1 - fx) * at(x0, y0 + 1, k) + fx * at(x0 + 1, y0 + 1, k));
                out[(static_cast<std::size_t>(y) * width + x) * channels + k] =
                    static_cast<std::uint8_t>(std::lround(value));
            }
        }
    }
    return out;
}

void realistic(std::vector<std::uint8_t>& samples, int width, int height, int channels,
               std::uint32_t seed) {
    if (width <= 0 || height <= 0) return;
    samples = turned(samples, width, height, channels, realistic_skew_degrees(seed));
    Dice dice(seed ^ 0x9e3779b9u);
    const std::array<std::uint8_t, 256> tone = tone_table();
    const bool shade_left = dice.unit() < 0.5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double across = static_cast<double>(shade_left ? width - 1 - x : x) / width;
            const int shade = static_cast<int>(kShading * across);
            const int grain = dice.between(-kGrain, kGrain);
            for (int k = 0; k < channels; ++k) {
                std::uint8_t& sample =
                    samples[(static_cast<std::size_t>(y) * width + x) * channels + k];
                // Paper is a little warm: less blue than red.
                const int warm = channels == 3 ? 3 * k : 0;
                sample = static_cast<std::uint8_t>(
                    std::clamp(tone[sample] - shade - warm + grain, 0, 255));
            }
        }
    }
}

}  // namespace

void apply_scan_look(std::span<std::uint8_t> samples) {
    const std::array<std::uint8_t, 256> tone = tone_table();
    for (std::uint8_t& sample : samples) sample = tone[sample];
}

double realistic_skew_degrees(std::uint32_t seed) {
    Dice dice(seed);
    const double magnitude = 0.8 + 0.8 * dice.unit();
    return dice.unit() < 0.5 ? -magnitude : magnitude;
}

void apply_realistic_scan_look(GrayImage& image, std::uint32_t seed) {
    realistic(image.pixels, image.width, image.height, 1, seed);
}

void apply_realistic_scan_look(RgbImage& image, std::uint32_t seed) {
    realistic(image.samples, image.width, image.height, 3, seed);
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
