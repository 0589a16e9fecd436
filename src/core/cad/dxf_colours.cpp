/*
 * Maps page colours and stroke widths onto values DXF readers can use. A colour becomes the
 * closest palette index by squared RGB distance over indices 1 to 255. A width in points becomes
 * the closest standard lineweight. Both are linear scans in which the first candidate wins a tie.
 */
#include "core/cad/dxf_colours.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "core/cad/aci_palette.hpp"
#include "core/cad/drawing_geometry.hpp"

namespace kestrova {

int nearest_colour_index(layout::Rgb colour) {
    // Black and white both print as index 7, which follows the background.
    if (colour == layout::Rgb{0, 0, 0} || colour == layout::Rgb{255, 255, 255}) return 7;
    int best = 7;
    double best_distance = std::numeric_limits<double>::max();
    for (int index = 1; index <= 255; ++index) {
        const layout::Rgb p = aci_palette_colour(index);
        // The distance is plain squared RGB difference with no perceptual weighting, and the
        // strict < keeps the lowest index among equal distances.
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
    // The negated test also catches NaN, so NaN, zero and negative widths all give lineweight 0.
    if (!(wanted > 0)) return 0;
    // With the strict < a tie goes to the smaller weight. For example, 22 gives 20, and 27.5 gives
    // 25 rather than 30.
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
