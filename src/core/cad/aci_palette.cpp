/*
 * Computes the DXF indexed colour for an index. Indexes 1..9 are fixed entries, 250..255 are a
 * grey ramp, and anything outside 1..255 is black. For 10..249, the tens give the hue and the
 * units the saturation and value, which are then converted from HSV to RGB.
 */
#include "core/cad/aci_palette.hpp"

#include <array>
#include <cmath>

namespace kestrova {
namespace {

layout::Rgb rgb(double r, double g, double b) {
    // The small epsilon lets a result that lands just below a whole number through rounding still
    // floor to that number.
    const auto c = [](double v) { return static_cast<std::uint8_t>(std::floor(v + 1e-6)); };
    return {c(r), c(g), c(b)};
}

}  // namespace

// Indexes 10..249 run through 24 hues 15 degrees apart; within a hue the ten entries
// alternate full and light saturation over five falling brightness levels.
layout::Rgb aci_palette_colour(int index) {
    static constexpr std::array<layout::Rgb, 10> kFixed{{{0, 0, 0},
                                                         {255, 0, 0},
                                                         {255, 255, 0},
                                                         {0, 255, 0},
                                                         {0, 255, 255},
                                                         {0, 0, 255},
                                                         {255, 0, 255},
                                                         {255, 255, 255},
                                                         {128, 128, 128},
                                                         {192, 192, 192}}};
    // kFixed[0] is not returned from here; index 0 falls through to black below.
    if (index >= 1 && index <= 9) return kFixed[static_cast<std::size_t>(index)];
    if (index >= 250 && index <= 255) {
        static constexpr std::array<int, 6> kGreys{51, 91, 132, 173, 214, 255};
        const auto v = static_cast<std::uint8_t>(kGreys[static_cast<std::size_t>(index - 250)]);
        return {v, v, v};
    }
    if (index < 10 || index > 249) return {0, 0, 0};
    static constexpr std::array<double, 5> kValues{255, 189, 129, 104, 79};
    // For example, 10..19 give hue 0, 20..29 give hue 15, and so on up to 240..249 at hue 345.
    const double hue = (index / 10 - 1) * 15.0;
    const int shade = index % 10;
    // Shades 0 and 1 share value 255, shades 2 and 3 share 189, and so on. Even shades are fully
    // saturated and odd ones are one third saturated.
    const double v = kValues[static_cast<std::size_t>(shade / 2)];
    const double s = shade % 2 == 0 ? 1.0 : 1.0 / 3.0;
    // HSV to RGB.
    const double h = hue / 60.0;
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // For example, index 21 has hue 15, v 255 and s 1/3, so h is 0.25 in sector 0, p is 170 and t
    // is 191.25, giving (255, 191, 170).
    switch (sector) {
        case 0:
            return rgb(v, t, p);
        case 1:
            return rgb(q, v, p);
        case 2:
            return rgb(p, v, t);
        case 3:
            return rgb(p, q, v);
        case 4:
            return rgb(t, p, v);
        default:
            return rgb(v, p, q);
    }
}

}  // namespace kestrova
