#include "core/cad/dxf_colours.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "core/cad/drawing_geometry.hpp"

namespace kestrova {
namespace {

struct Rgbd {
    double r, g, b;
};

// The indexed palette: 1-9 fixed, 10-249 as 24 hues of ten shades, 250-255 greys.
Rgbd palette_colour(int index) {
    static constexpr std::array<Rgbd, 10> kFixed{{{0, 0, 0},
                                                  {255, 0, 0},
                                                  {255, 255, 0},
                                                  {0, 255, 0},
                                                  {0, 255, 255},
                                                  {0, 0, 255},
                                                  {255, 0, 255},
                                                  {255, 255, 255},
                                                  {128, 128, 128},
                                                  {192, 192, 192}}};
    if (index < 10) return kFixed[static_cast<std::size_t>(index)];
    if (index >= 250) {
        static constexpr std::array<double, 6> kGreys{51, 80, 105, 130, 190, 255};
        const double v = kGreys[static_cast<std::size_t>(index - 250)];
        return {v, v, v};
    }
    static constexpr std::array<double, 5> kValues{1.0, 0.8, 0.6, 0.5, 0.3};
    const int hue_step = (index - 10) / 10;
    const int shade = (index - 10) % 10;
    const double value = 255 * kValues[static_cast<std::size_t>(shade / 2)];
    const double saturation = shade % 2 == 0 ? 1.0 : 0.5;
    const double h = hue_step * 15.0 / 60.0;
    const double c = value * saturation;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const double m = value - c;
    Rgbd rgb{0, 0, 0};
    switch (static_cast<int>(h)) {
        case 0:
            rgb = {c, x, 0};
            break;
        case 1:
            rgb = {x, c, 0};
            break;
        case 2:
            rgb = {0, c, x};
            break;
        case 3:
            rgb = {0, x, c};
            break;
        case 4:
            rgb = {x, 0, c};
            break;
        default:
            rgb = {c, 0, x};
            break;
    }
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

}  // namespace

int nearest_colour_index(layout::Rgb colour) {
    // Black and white both print as index 7, which follows the background.
    if (colour == layout::Rgb{0, 0, 0} || colour == layout::Rgb{255, 255, 255}) return 7;
    int best = 7;
    double best_distance = std::numeric_limits<double>::max();
    for (int index = 1; index <= 255; ++index) {
        const Rgbd p = palette_colour(index);
        const double dr = p.r - colour.r, dg = p.g - colour.g, db = p.b - colour.b;
        const double distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = index;
        }
    }
    return best;
}

int lineweight_for(double width_pt) {
    static constexpr std::array<int, 24> kWeights{0,  5,   9,   13,  15,  18,  20,  25,
                                                  30, 35,  40,  50,  53,  60,  70,  80,
                                                  90, 100, 106, 120, 140, 158, 200, 211};
    const double wanted = width_pt * kMillimetresPerPoint * 100.0;
    if (!(wanted > 0)) return 0;
    int best = kWeights.back();
    double best_distance = std::numeric_limits<double>::max();
    for (const int w : kWeights) {
        const double distance = std::fabs(w - wanted);
        if (distance < best_distance) {
            best_distance = distance;
            best = w;
        }
    }
    return best;
}

}  // namespace kestrova
