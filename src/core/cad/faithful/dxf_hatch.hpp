#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/cad/faithful/cad_scene.hpp"
#include "core/cad/faithful/dxf_document.hpp"

namespace kestrova {

struct HatchLine {
    double angle = 0;  // degrees
    Vec2 base;
    Vec2 offset;                 // from one line of the family to the next
    std::vector<double> dashes;  // positive dash, negative gap, zero dot
};

// A HATCH's boundary loops flattened to polygons, in its own coordinates.
struct HatchShape {
    std::vector<std::vector<Vec2>> loops;
    bool solid = false;
    std::optional<std::uint32_t> gradient_colour;  // a gradient is drawn in its first colour
    std::vector<HatchLine> pattern;
    bool pattern_cut = false;  // dashes beyond kMaxDashElements were left out
};

HatchShape read_hatch(const DxfRecord& hatch);

struct HatchSegment {
    Vec2 a;
    Vec2 b;
};

struct HatchLines {
    std::vector<HatchSegment> segments;
    bool cut_short = false;  // a bound left lines out: the log says so
};

// The pattern lines clipped to the loops (even-odd), dashes applied. Bounded: a pattern
// family too dense to show gives no lines, and the segments stop at kMaxHatchSegments.
HatchLines hatch_pattern_segments(const HatchShape& shape);

inline constexpr std::size_t kMaxHatchLinesPerFamily = 4000;
inline constexpr std::size_t kMaxHatchSegments = 200000;
inline constexpr double kMaxHatchEdgeTests = 2e7;
inline constexpr double kMaxDashPeriodsPerSpan = 10000;
inline constexpr double kMaxHatchDashSteps = 2e7;  // dash elements walked per hatch

}  // namespace kestrova
