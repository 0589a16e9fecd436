/*
 * Turns a HATCH record's positional groups into boundary polygons, a solid flag and pattern line
 * families, then clips those families against the polygons into drawable segments. read_hatch
 * moves a Cursor through the groups in file order. It reads the boundary loops first, either as
 * polylines with bulges or as edge lists flattened by read_edges and append_arc. After that it
 * reads the pattern lines, but only when the hatch is not solid. hatch_pattern_segments steps each
 * family across the loops' bounding box, intersects each line with every loop edge, pairs the
 * sorted hits even-odd and passes each inside span to walk_dashes. Large counts are bounded by
 * constants and reported through pattern_cut or cut_short.
 */
#include "core/cad/faithful/dxf_hatch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cad/faithful/spline_curve.hpp"

namespace kestrova {
namespace {

constexpr double kPi = std::numbers::pi;

// Walks the groups in order; a hatch's data is positional, so codes repeat.
class Cursor {
  public:
    // Keeps a reference to the groups, so the vector must outlive the cursor; reading starts at
    // the first group.
    explicit Cursor(const std::vector<DxfGroup>& groups) : groups_(groups) {}

    bool at(int code) const { return pos_ < groups_.size() && groups_[pos_].code == code; }
    bool done() const { return pos_ >= groups_.size(); }
    void skip() { ++pos_; }
    // The value if the next group has this code (then consumed), else the fallback.
    double take(int code, double fallback = 0) {
        // A missing group leaves the position unchanged, so optional groups can be asked for in
        // order without losing step.
        if (!at(code)) return fallback;
        const DxfGroup& g = groups_[pos_++];
        // A group whose value does not read as a real is still consumed; only its value falls
        // back.
        try {
            return g.real();
        } catch (const DxfError&) {
            return fallback;
        }
    }
    long long take_int(int code, long long fallback = 0) {
        const double v = take(code, static_cast<double>(fallback));
        // Values that are not finite, or whose size reaches 1e9, fall back, so the cast to long
        // long stays defined; e.g. a count of 1e12 yields the fallback.
        return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<long long>(v) : fallback;
    }
    // Moves to the next group with the code; false when there is none.
    bool seek(int code) {
        while (pos_ < groups_.size() && groups_[pos_].code != code) ++pos_;
        // Stops on the matching group without consuming it, so the caller's following take_int of
        // that code reads its value.
        return pos_ < groups_.size();
    }

  private:
    const std::vector<DxfGroup>& groups_;
    std::size_t pos_ = 0;
};

// Appends points along an elliptic arc centred at c. major is the vector to angle 0, and the minor
// axis is major turned a quarter turn counterclockwise and scaled by ratio; both end points are
// included.
void append_arc(std::vector<Vec2>& out, Vec2 c, Vec2 major, double ratio, double start_deg,
                double end_deg, bool ccw) {
    double a0 = start_deg * kPi / 180, a1 = end_deg * kPi / 180;
    // Negating both angles for clockwise arcs lets the same parametrisation walk the arc with
    // decreasing t.
    if (!ccw) {
        a0 = -a0;
        a1 = -a1;
    }
    double sweep = a1 - a0;
    // Forces the sweep into the arc's direction, so equal start and end give a full turn; e.g.
    // 350° to 10° counterclockwise sweeps +20°, not -340°.
    if (ccw) {
        while (sweep <= 0) sweep += 2 * kPi;
    } else {
        while (sweep >= 0) sweep -= 2 * kPi;
    }
    // Sweeps that are not finite, or are beyond two turns, add no points.
    if (!std::isfinite(sweep) || std::fabs(sweep) > 4 * kPi) return;
    const Vec2 minor = Vec2{-major.y, major.x} * ratio;
    // One segment per 5° (π/36) of sweep, clamped to 2..256; e.g. a 90° arc gets ceil(18) = 18
    // segments, 19 points.
    const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 36))), 2, 256);
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + sweep * i / n;
        out.push_back(c + major * std::cos(t) + minor * std::sin(t));
    }
}

// Flattens up to count edges into one point list in file order. Line edges push both ends, so the
// point shared by adjacent edges appears twice.
std::vector<Vec2> read_edges(Cursor& c, long long count) {
    std::vector<Vec2> loop;
    for (long long i = 0; i < count && !c.done(); ++i) {
        // Type 1 reads two end points, 2 a centre with radius and angles, 3 a centre with major
        // axis and ratio, and 4 spline data.
        const long long type = c.take_int(72);
        if (type == 1) {
            const Vec2 a{c.take(10), c.take(20)};
            const Vec2 b{c.take(11), c.take(21)};
            loop.push_back(a);
            loop.push_back(b);
        } else if (type == 2) {
            const Vec2 centre{c.take(10), c.take(20)};
            const double r = c.take(40), s = c.take(50), e = c.take(51);
            const bool ccw = c.take_int(73, 1) != 0;
            // A circular arc is the elliptic case with major (r, 0) and ratio 1.
            append_arc(loop, centre, {r, 0}, 1, s, e, ccw);
        } else if (type == 3) {
            const Vec2 centre{c.take(10), c.take(20)};
            const Vec2 major{c.take(11), c.take(21)};
            const double ratio = c.take(40, 1), s = c.take(50), e = c.take(51);
            const bool ccw = c.take_int(73, 1) != 0;
            append_arc(loop, centre, major, ratio, s, e, ccw);
        } else if (type == 4) {
            // Degree defaults to 3 and is clamped to 1..10 before the unsigned cast.
            const auto degree =
                static_cast<std::size_t>(std::clamp<long long>(c.take_int(94, 3), 1, 10));
            // These groups are consumed to keep the cursor in step; their values are unused.
            c.take(73);
            c.take(74);
            const long long knot_count = c.take_int(95), controls = c.take_int(96);
            std::vector<double> knots, weights;
            // Each list stops at the first group of another code, so an overstated count cannot
            // read into the next edge's data.
            for (long long k = 0; k < knot_count && c.at(40); ++k) knots.push_back(c.take(40));
            std::vector<Vec2> control;
            for (long long k = 0; k < controls && c.at(10); ++k) {
                control.push_back({c.take(10), c.take(20)});
                // Weights are taken only where present, so they may be fewer than the control
                // points, or none.
                if (c.at(42)) weights.push_back(c.take(42));
            }
            std::vector<Vec2> fit;
            if (c.at(97)) {
                const long long fits = c.take_int(97);
                for (long long k = 0; k < fits && c.at(11); ++k)
                    fit.push_back({c.take(11), c.take(21)});
            }
            // Consumed only when present in this order; the values are unused.
            for (const int code : {12, 22, 13, 23}) c.take(code);
            // The curve itself; then a curve through the fit points; the control polygon last.
            std::vector<Vec2> points = control;
            if (auto curve = sample_spline(degree, knots, control, std::move(weights))) {
                points = std::move(*curve);
            } else if (fit.size() >= 2) {
                // Fit points are used only when the spline cannot be sampled; with fewer than two,
                // the control polygon stands.
                points = curve_through_points(fit);
            }
            loop.insert(loop.end(), points.begin(), points.end());
        } else {
            break;  // unknown edge type: the rest of this loop cannot be read
        }
    }
    return loop;
}

}  // namespace

// Both the loops and the pattern are found by seeking their count codes, 91 then 78, so the
// pattern is searched for only after the last loop read.
HatchShape read_hatch(const DxfRecord& hatch) {
    HatchShape shape;
    // A hatch not marked solid here can still become solid through the gradient flag below.
    shape.solid = hatch.integer(70) == 1;
    Cursor c(hatch.groups);
    if (c.seek(91)) {
        // The loop count is clamped to 0..100000, and reading also ends when no further 92 group
        // exists.
        const long long loops = std::clamp<long long>(c.take_int(91), 0, 100000);
        for (long long i = 0; i < loops && c.seek(92); ++i) {
            const long long flags = c.take_int(92);
            std::vector<Vec2> loop;
            // Flag bit 2 selects a vertex list with optional bulges instead of an edge list.
            if (flags & 2) {
                const bool bulges = c.take_int(72) != 0;
                c.take(73);
                const long long n = c.take_int(93);
                std::vector<std::pair<Vec2, double>> vs;
                for (long long k = 0; k < n && c.at(10); ++k) {
                    const Vec2 v{c.take(10), c.take(20)};
                    // A vertex without bulges gets bulge 0, a straight segment to the next vertex.
                    vs.emplace_back(v, bulges ? c.take(42) : 0);
                }
                for (std::size_t k = 0; k < vs.size(); ++k) {
                    const auto& [a, bulge] = vs[k];
                    loop.push_back(a);
                    if (std::fabs(bulge) > 1e-9 && std::isfinite(bulge)) {
                        // Each bulge bends the segment to the next vertex; the last vertex wraps
                        // to the first, closing the loop.
                        const Vec2 b = vs[(k + 1) % vs.size()].first;
                        // Included angle is 4·atan(bulge); e.g. bulge 1 gives π, a half circle,
                        // and a negative bulge turns the other way.
                        const double theta = 4 * std::atan(bulge);
                        const Vec2 d = b - a;
                        const double chord = std::hypot(d.x, d.y);
                        if (chord == 0) continue;
                        // r carries theta's sign, which puts the centre on the correct side of the
                        // chord; e.g. chord 2 with bulge 1 gives r = 2/(2·sin(π/2)) = 1, and
                        // cos(π/2) = 0 puts the centre at the midpoint.
                        const double r = chord / (2 * std::sin(theta / 2));
                        const Vec2 centre = (a + b) * 0.5 + Vec2{-d.y / chord, d.x / chord} *
                                                                (r * std::cos(theta / 2));
                        const double start = std::atan2(a.y - centre.y, a.x - centre.x);
                        // Adds 15 interior points; the arc's end point comes from the next vertex.
                        for (int s = 1; s < 16; ++s) {
                            const double t = start + theta * s / 16;
                            loop.push_back(centre + Vec2{std::fabs(r) * std::cos(t),
                                                         std::fabs(r) * std::sin(t)});
                        }
                    }
                }
            } else {
                // The edge count comes from group 93.
                loop = read_edges(c, c.take_int(93));
            }
            // Loops of fewer than three points enclose nothing and are dropped.
            if (loop.size() >= 3) shape.loops.push_back(std::move(loop));
        }
    }
    // A gradient is drawn as a solid fill; its colour is taken from 421, masked to 24 bits, when
    // that group reads as an integer.
    if (hatch.integer(450) == 1) {
        shape.solid = true;
        if (const DxfGroup* g = hatch.find(421)) {
            try {
                shape.gradient_colour = static_cast<std::uint32_t>(g->integer() & 0xFFFFFF);
            } catch (const DxfError&) {
            }
        }
    }
    // Pattern lines are read from the 78 count onward, and each line must begin with its 53 group
    // or reading stops.
    if (!shape.solid && c.seek(78)) {
        const long long lines = std::clamp<long long>(c.take_int(78), 0, 1000);
        for (long long i = 0; i < lines && c.at(53); ++i) {
            HatchLine line;
            line.angle = c.take(53);
            line.base = {c.take(43), c.take(44)};
            line.offset = {c.take(45), c.take(46)};
            const long long dashes = c.take_int(79);
            for (long long k = 0; k < dashes && c.at(49); ++k) {
                const double d = c.take(49);
                // Dashes past kMaxDashElements are still consumed, which keeps the cursor in step,
                // but they are dropped and flagged.
                if (line.dashes.size() < kMaxDashElements) {
                    line.dashes.push_back(d);
                } else {
                    shape.pattern_cut = true;
                }
            }
            shape.pattern.push_back(std::move(line));
        }
    }
    return shape;
}

namespace {

// The dashes of one span [t0, t1] of a pattern line, the pattern starting at the line's
// origin. The walk counts whole periods in lengths measured from t0: far from the origin,
// adding a dash to the position there no longer moves it, and a walk by position would never
// end. False when the span holds too many periods to draw, or the hatch's steps run out (a
// pattern of gaps yields no segment that would end the walk).
bool walk_dashes(const std::vector<double>& dashes, double period, double t0, double t1,
                 Vec2 origin, Vec2 u, double& steps_left, std::vector<HatchSegment>& out) {
    const double span = t1 - t0;
    // The negated <= also rejects a NaN span.
    if (!(span / period <= kMaxDashPeriodsPerSpan)) return false;
    double phase = std::fmod(t0, period);  // where in the pattern t0 falls, exactly
    if (phase < 0) phase += period;
    // Counts the periods from the period start before t0; e.g. period 10, t0 23, t1 40 gives phase
    // 3, span 17, ceil(20/10) = 2.
    const auto periods = static_cast<long long>(std::ceil((span + phase) / period));
    // Charged up front, with one spare period per span, against the budget shared by the whole
    // hatch.
    const double steps = static_cast<double>(periods + 1) * static_cast<double>(dashes.size());
    if (steps > steps_left) return false;
    steps_left -= steps;
    // A period that starts at the span's end adds nothing, as it never did.
    for (long long r = 0; r <= periods && out.size() < kMaxHatchSegments &&
                          static_cast<double>(r) * period - phase < span;
         ++r) {
        // at is measured from t0 and starts at or before 0; e.g. phase 3 with dashes {5, -5} gives
        // a first dash of [-3, 2], clipped to [0, 2].
        double at = static_cast<double>(r) * period - phase;
        for (const double d : dashes) {
            const double len = std::fabs(d);
            // Gaps only advance at; a zero dot inside the span yields a zero-length segment.
            if (d >= 0) {
                const double s0 = std::max(at, 0.0), s1 = std::min(at + len, span);
                if (s0 <= s1) out.push_back({origin + u * (t0 + s0), origin + u * (t0 + s1)});
            }
            at += len;
        }
    }
    return true;
}

}  // namespace

// The family's lines are numbered k, with origins at base + offset·k. Only the numbers whose
// normal distance reaches the loops' bounding box are drawn.
HatchLines hatch_pattern_segments(const HatchShape& shape) {
    HatchLines lines;
    std::vector<HatchSegment>& out = lines.segments;
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const auto& loop : shape.loops) {
        for (const Vec2& p : loop) {
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            max_x = std::max(max_x, p.x);
            max_y = std::max(max_y, p.y);
        }
    }
    // No loop points, or an unbounded box, draws nothing; the flag is set only when there was a
    // pattern to draw.
    if (!(min_x <= max_x) || !std::isfinite(max_x - min_x) || !std::isfinite(max_y - min_y)) {
        lines.cut_short = !shape.pattern.empty();
        return lines;
    }
    const Vec2 corners[4] = {{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}};
    std::size_t edges = 0;
    for (const auto& loop : shape.loops) edges += loop.size();
    std::vector<double> hits;
    double steps_left = kMaxHatchDashSteps;
    for (const HatchLine& family : shape.pattern) {
        const double a = family.angle * kPi / 180;
        const Vec2 u{std::cos(a), std::sin(a)}, n{-u.y, u.x};
        // Only offset's component along the normal separates the lines; its component along u
        // shifts where each line's dashes start.
        const double spacing = family.offset.x * n.x + family.offset.y * n.y;
        if (!(std::fabs(spacing) > 0) || !std::isfinite(spacing)) continue;
        double lo = INFINITY, hi = -INFINITY;
        for (const Vec2& p : corners) {
            const double d = ((p.x - family.base.x) * n.x + (p.y - family.base.y) * n.y) / spacing;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        const double first = std::floor(lo), last = std::ceil(hi);
        // Each line meets every edge: bound the work, not only the lines.
        if (!(last - first < static_cast<double>(kMaxHatchLinesPerFamily)) ||
            (last - first) * static_cast<double>(edges) > kMaxHatchEdgeTests) {
            lines.cut_short = true;
            continue;
        }
        double period = 0;
        for (const double d : family.dashes) period += std::fabs(d);
        // Counted: far out, adding 1 to a line number no longer changes it.
        const auto lines_in_box = static_cast<long long>(last - first);
        for (long long i = 0; i <= lines_in_box; ++i) {
            const double k = first + static_cast<double>(i);
            const Vec2 origin = family.base + family.offset * k;
            hits.clear();
            for (const auto& loop : shape.loops) {
                // The test is half-open by sign, so a vertex lying on the line is counted once
                // where the boundary passes through it.
                for (std::size_t i = 0; i < loop.size(); ++i) {
                    const Vec2 p = loop[i], q = loop[(i + 1) % loop.size()];
                    const double dp = (p.x - origin.x) * n.x + (p.y - origin.y) * n.y;
                    const double dq = (q.x - origin.x) * n.x + (q.y - origin.y) * n.y;
                    if ((dp > 0) == (dq > 0)) continue;
                    // The signs differ here, so dp - dq is non-zero.
                    const double s = dp / (dp - dq);
                    const Vec2 x = p + (q - p) * s;
                    // Each hit is stored as its distance along u from this line's origin.
                    hits.push_back((x.x - origin.x) * u.x + (x.y - origin.y) * u.y);
                }
            }
            std::sort(hits.begin(), hits.end());
            // Sorted hits pair into inside spans by the even-odd rule; an odd last hit is ignored.
            for (std::size_t i = 0; i + 1 < hits.size(); i += 2) {
                const double t0 = hits[i], t1 = hits[i + 1];
                // Without a usable dash period, the span is drawn whole.
                if (family.dashes.empty() || !(period > 0)) {
                    out.push_back({origin + u * t0, origin + u * t1});
                } else if (!walk_dashes(family.dashes, period, t0, t1, origin, u, steps_left,
                                        out)) {
                    lines.cut_short = true;
                }
                // The segment limit holds across all families, ending the whole walk.
                if (out.size() >= kMaxHatchSegments) {
                    lines.cut_short = true;
                    return lines;
                }
            }
        }
    }
    return lines;
}

}  // namespace kestrova
