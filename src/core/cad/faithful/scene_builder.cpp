/*
 * Turns a parsed DXF document into a flat Scene of strokes, fills and text lines, with notes on
 * what was left out. build_scene makes a SceneBuilder, whose run walks the entities; draw resolves
 * each one's colour, weight and line type, maps object coordinates through an Affine, and hands it
 * to a draw_ method by kind. Those methods tessellate into stroke, fill and emit_text, which apply
 * the Context's matrix. Inserts and dimensions recurse through draw_block with a Context holding
 * the placement and the props BYBLOCK children inherit. One budget (spend) caps entities and block
 * placements, XLINE and RAY wait until the rest is drawn, and MTEXT goes through runs, words,
 * lines and columns.
 */
#include "core/cad/faithful/scene_builder.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "core/cad/faithful/aci_colours.hpp"
#include "core/cad/faithful/dxf_hatch.hpp"
#include "core/cad/faithful/mtext_format.hpp"
#include "core/cad/faithful/spline_curve.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDefaultWeightMm = 0.25;
constexpr double kLineSpacing = 5.0 / 3.0;  // MTEXT baseline distance per text height

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    // next_code_point reads one code point at pos and moves pos past it, so the loop ends when the
    // whole string has been read.
    for (std::size_t pos = 0; pos < utf8.size();) out += next_code_point(utf8, pos);
    return out;
}

// One segment per 5 degrees (2π/72), held to 2..256 so a tiny arc still has a bend and a huge
// sweep stays bounded. A quarter arc (π/2) gives 18 segments and a full circle 72. A NaN sweep
// gives 2, and a zero sweep also gives 2 through the clamp.
std::size_t arc_segments(double sweep) {
    const double n = std::ceil(std::fabs(sweep) / (2 * kPi / 72));
    return static_cast<std::size_t>(std::clamp(std::isfinite(n) ? n : 2.0, 2.0, 256.0));
}

// Points along an arc, both ends included; angles in radians, sweep signed.
void append_arc(std::vector<Vec2>& out, Vec2 c, double r, double start, double sweep,
                bool skip_first = false) {
    // n segments give n + 1 points. skip_first drops the start point when the caller already holds
    // it as the previous vertex, so no point is doubled at the joint.
    const std::size_t n = arc_segments(sweep);
    for (std::size_t i = skip_first ? 1 : 0; i <= n; ++i) {
        const double t = start + sweep * static_cast<double>(i) / static_cast<double>(n);
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// The segment from a to b bent by a polyline bulge (tan of a quarter of the included angle).
void append_bulge(std::vector<Vec2>& out, Vec2 a, Vec2 b, double bulge) {
    // A zero, tiny or non-finite bulge is a straight segment, and only b is added because the
    // caller already holds a.
    if (std::fabs(bulge) < 1e-9 || !std::isfinite(bulge)) {
        out.push_back(b);
        return;
    }
    // The included angle keeps the bulge's sign, and a positive sign sweeps counterclockwise from
    // a to b. A bulge of 1 gives θ = π, a half circle.
    const double theta = 4 * std::atan(bulge);
    const Vec2 d = b - a;
    const double chord = std::hypot(d.x, d.y);
    // Coincident ends give no arc, so nothing is added.
    if (chord == 0) return;
    // With bulge 1 and a chord of 2: θ = π, r = 1 and h = 0, so the centre is the chord's
    // midpoint. With bulge 0.5, sin(θ/2) = 0.8 and cos(θ/2) = 0.6, so r = chord/1.6 and h = 0.6r
    // on the left of a→b. A negative bulge makes r and h negative and moves the centre to the
    // right, which is why append_arc gets |r| and the signed θ.
    const double r = chord / (2 * std::sin(theta / 2));
    const double h = r * std::cos(theta / 2);  // centre distance from the chord's middle
    const Vec2 mid = (a + b) * 0.5;
    const Vec2 n{-d.y / chord, d.x / chord};
    const Vec2 c = mid + n * h;
    const double start = std::atan2(a.y - c.y, a.x - c.x);
    append_arc(out, c, std::fabs(r), start, theta, true);
    // The last arc point is overwritten with b exactly, so rounding in cos/sin cannot open a gap
    // at the next vertex.
    out.back() = b;
}

// How an entity's object coordinates land in the plan: the arbitrary axis rule builds the
// OCS axes from the extrusion (210/220/230), and the plan keeps their x and y parts. Mirrored
// geometry is stored with extrusion (0,0,-1), whose x axis points the other way.
Affine object_to_plan(const DxfRecord& e) {
    // The extrusion defaults to +Z (0,0,1). A zero or non-finite length cannot give axes and falls
    // back to the same default transform as plain +Z.
    double nx = e.real(210, 0), ny = e.real(220, 0), nz = e.real(230, 1);
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!std::isfinite(len) || len < 1e-12) return {};
    nx /= len;
    ny /= len;
    nz /= len;
    // Pure +Z needs no transform. A negative z is not taken here: (0,0,-1) still builds axes
    // below.
    if (nx == 0 && ny == 0 && nz > 0) return {};
    // Ax = (Wy or Wz) × N, normalised; Ay = N × Ax.
    double ax = 0, ay = 0, az = 0;
    // For an extrusion within 1/64 of the Z axis in x and y, world Y is crossed with N; otherwise
    // world Z is. For (0,0,-1) this gives Ax = (-1,0,0), and with the cross product below Ay keeps
    // (0,1), so only x flips.
    if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {
        ax = nz;  // (0,1,0) × N
        az = -nx;
    } else {
        ax = -ny;  // (0,0,1) × N
        ay = nx;
    }
    const double alen = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= alen;
    ay /= alen;
    az /= alen;
    // Ay = N × Ax. Only its x and y parts are computed because the plan drops z.
    const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
    // The elevation is taken from group 38 when present, else from the z of the main point (30).
    // Moving along N by it shifts the plan by N's x and y parts.
    const double elevation = e.find(38) ? e.real(38) : e.real(30);
    return {ax, ay, bx, by, nx * elevation, ny * elevation};
}

// Kinds listed here have their coordinates in the object system; any other kind, such as LINE,
// ELLIPSE, SPLINE or MTEXT, is never given the object transform in draw.
bool uses_object_coordinates(const std::string& kind) {
    static constexpr std::string_view kKinds[] = {"CIRCLE", "ARC",    "LWPOLYLINE", "POLYLINE",
                                                  "TEXT",   "ATTRIB", "ATTDEF",     "INSERT",
                                                  "SOLID",  "TRACE",  "HATCH",      "POINT"};
    return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

// The resolved look of one entity. A block's children read the insert's Props through
// Context::block when they say BYBLOCK or sit on layer 0. colour_code and weight_code keep the
// resolved codes so a nested BYBLOCK child gets codes back, not only an Rgb.
struct Props {
    Rgb colour;
    double weight_mm = kDefaultWeightMm;
    int weight_code = -3;        // as resolved, for BYBLOCK children
    std::string line_type;       // resolved name
    std::vector<double> dashes;  // local units
    std::string layer;
    std::uint32_t colour_code = 7;  // resolved, for BYBLOCK children (ACI or 0x1000000|rgb)
};

// m maps an entity's own coordinates into the scene, composed outward through each insert.
// in_block is what lets layer-0 children take block.layer.
struct Context {
    Affine m;
    Props block;  // what BYBLOCK and layer 0 resolve to
    bool in_block = false;
};

// Single-use: run moves scene_ out, so a builder is made once per pass, as build_scene does.
class SceneBuilder {
  public:
    SceneBuilder(const DxfDocument& doc, const TextMeasure& measure, std::size_t max_entities,
                 const CancelFlag* cancel)
        : doc_(doc), measure_(measure), max_entities_(max_entities), cancel_(cancel) {}

    Scene run(bool paper_space_too) {
        // The top context stands in for an enclosing block when a top-level entity says BYBLOCK:
        // ACI 7, layer 0, CONTINUOUS.
        Context top;
        top.block.colour = aci_colour(7);
        top.block.layer = "0";
        top.block.line_type = "CONTINUOUS";
        doc_.for_each_entity([&](const DxfRecord& e) {
            throw_if_cancelled(cancel_);
            // Group 67 = 1 marks paper space. model_entities is counted before the stop check, so
            // it keeps counting model-space entities after the budget runs out.
            const bool paper_space = e.integer(67) == 1;
            scene_.model_entities += !paper_space;
            // Once stopped, the walk continues (cancellation is still checked and counts still
            // rise) but draws nothing.
            if (stopped_ || (paper_space && !paper_space_too)) return;
            draw(e, top);
        });
        // Unbounded lines come last because they are clipped to the box of everything already
        // drawn.
        draw_unbounded_lines();
        if (dense_hatches_ > 0) {
            scene_.notes.push_back(std::to_string(dense_hatches_) +
                                   " 个图案填充过密或过大，部分图案线未绘制");
        }
        // scene_ is moved out; run must not be called again on this builder.
        return std::move(scene_);
    }

  private:
    // An unknown layer name resolves to a default-constructed DxfLayerInfo rather than failing.
    const DxfLayerInfo& layer_info(const std::string& name) const {
        static const DxfLayerInfo kDefault;
        const auto it = doc_.layers.find(name);
        return it == doc_.layers.end() ? kDefault : it->second;
    }

    // Colour, weight and line type of an entity, and whether its layer shows.
    std::optional<Props> resolve(const DxfRecord& e, const Context& ctx) {
        Props p;
        // Layer names are compared upper-cased. An empty name counts as layer 0, and inside a
        // block layer 0 takes the insert's layer, so off/frozen checks then apply to that layer.
        std::string layer = upper_name(e.text(8));
        if (layer.empty()) layer = "0";
        if (layer == "0" && ctx.in_block) layer = ctx.block.layer;
        const DxfLayerInfo& info = layer_info(layer);
        // DEFPOINTS holds dimensions' construction points and is never plotted.
        if (info.off || info.frozen || layer == "DEFPOINTS") return std::nullopt;
        if (e.integer(60) == 1) return std::nullopt;  // invisible
        p.layer = layer;

        // Colour precedence: a true colour (420) wins, then ACI 0 (BYBLOCK) copies the enclosing
        // props, then 1..255 is used directly. 256 (the default), and any other value, falls to
        // the layer's true colour or else its ACI. A true colour keeps bit 24 set in colour_code,
        // e.g. 0xFF8000 becomes 0x1FF8000, so it cannot be mistaken for an ACI.
        const long long aci = e.integer(62, 256);
        if (e.find(420)) {
            const auto rgb = static_cast<std::uint32_t>(e.integer(420) & 0xFFFFFF);
            p.colour = true_colour(rgb);
            p.colour_code = 0x1000000 | rgb;
        } else if (aci == 0) {
            p.colour = ctx.block.colour;
            p.colour_code = ctx.block.colour_code;
        } else if (aci >= 1 && aci <= 255) {
            p.colour = aci_colour(static_cast<int>(aci));
            p.colour_code = static_cast<std::uint32_t>(aci);
        } else if (info.true_colour) {
            p.colour = true_colour(*info.true_colour);
            p.colour_code = 0x1000000 | *info.true_colour;
        } else {
            p.colour = aci_colour(info.colour);
            p.colour_code = static_cast<std::uint32_t>(info.colour);
        }

        // -1 (missing or BYLAYER) is replaced by the layer's weight before -2 (BYBLOCK) is
        // checked, so a layer whose weight is BYBLOCK also resolves to the block's. 0..211 are
        // hundredths of a millimetre (35 is 0.35 mm); anything else, including -3, becomes the
        // 0.25 mm default.
        int weight = static_cast<int>(e.integer(370, -1));
        if (weight == -1) weight = info.line_weight;
        if (weight == -2) weight = ctx.block.weight_code;
        p.weight_code = weight;
        p.weight_mm = weight >= 0 && weight <= 211 ? weight / 100.0 : kDefaultWeightMm;

        // Same order as for weights: BYLAYER first, then BYBLOCK, so a layer whose line type is
        // BYBLOCK still resolves to the block's.
        std::string type = upper_name(e.text(6));
        if (type.empty() || type == "BYLAYER") type = info.line_type;
        if (type == "BYBLOCK") type = ctx.block.line_type;
        p.line_type = type;
        if (const auto it = doc_.line_types.find(type); it != doc_.line_types.end()) {
            if (it->second.elements_left_out > 0) note_long_pattern(type);
            // Lengths are scaled by the drawing's global scale and the entity's own (48). Pattern
            // {0.5, -0.25} with a global 2 and 48 = 1 gives {1, -0.5}.
            const double scale = doc_.line_type_scale * e.real(48, 1);
            bool any_gap = false;
            for (const double len : it->second.pattern) {
                p.dashes.push_back(len * scale);
                any_gap = any_gap || len < 0;
            }
            // A pattern without any negative (gap) element draws as a solid line, as does a name
            // missing from the table.
            if (!any_gap) p.dashes.clear();
        }
        return p;
    }

    // Reports each cut-short line type once however many entities use it.
    void note_long_pattern(const std::string& type) {
        if (std::find(long_patterns_.begin(), long_patterns_.end(), type) != long_patterns_.end()) {
            return;
        }
        long_patterns_.push_back(type);
        scene_.notes.push_back("线型 " + to_valid_utf8(type) + " 的虚线段过多，只用了前 " +
                               std::to_string(kMaxDashElements) + " 段");
    }

    void stroke(std::vector<Vec2> points, bool closed, const Props& p, const Context& ctx,
                double width_units = 0) {
        // A stroke needs two points; a lone point is sent as two equal points by its callers.
        if (points.size() < 2) return;
        Stroke s;
        for (Vec2& v : points) v = ctx.m.apply(v);
        s.points = std::move(points);
        s.closed = closed;
        s.colour = p.colour;
        s.weight_mm = p.weight_mm;
        // Widths and dash lengths are scaled by the matrix's length scale, so a block inserted at
        // scale 2 draws its wide polylines and dashes twice as long.
        const double k = ctx.m.length_scale();
        s.width_units = width_units * k;
        for (const double d : p.dashes) s.dashes.push_back(d * k);
        scene_.items.emplace_back(std::move(s));
    }

    void fill(std::vector<std::vector<Vec2>> loops, const Props& p, const Context& ctx) {
        Fill f;
        for (auto& loop : loops) {
            // Loops of fewer than three points cannot enclose area and are dropped; if none
            // remain, no Fill is added.
            if (loop.size() < 3) continue;
            for (Vec2& v : loop) v = ctx.m.apply(v);
            f.loops.push_back(std::move(loop));
        }
        if (f.loops.empty()) return;
        f.colour = p.colour;
        scene_.items.emplace_back(std::move(f));
    }

    // Counts one unit of work (an entity, or a block placed); false once the budget is spent.
    bool spend() {
        // Every call costs one unit, including entities on hidden layers (draw spends before
        // resolving) and each block placement. The note is added only the first time the budget is
        // exceeded.
        throw_if_cancelled(cancel_);
        if (++drawn_ <= max_entities_) return true;
        if (!stopped_) {
            scene_.notes.push_back("实体过多，只绘制了前 " + std::to_string(max_entities_) + " 个");
        }
        stopped_ = true;
        return false;
    }

    void draw(const DxfRecord& e, const Context& outer) {
        // The budget is spent before the visibility check, so hidden entities still count against
        // max_entities.
        if (!spend()) return;
        const std::optional<Props> props = resolve(e, outer);
        if (!props) return;
        const Props& p = *props;
        const std::string& k = e.kind;
        Context placed;
        // POLYLINE flags 8 (3D polyline), 16 (polygon mesh) and 64 (polyface mesh) hold world
        // coordinates and must not get the object transform.
        const bool world_polyline = k == "POLYLINE" && (e.integer(70) & (8 | 16 | 64)) != 0;
        // The object transform is built only when an extrusion group is present; without one the
        // outer context is used unchanged.
        const bool ocs = uses_object_coordinates(k) && !world_polyline &&
                         (e.find(210) || e.find(220) || e.find(230));
        if (ocs) {
            placed = outer;
            // Object to plan first, then whatever places the enclosing block.
            placed.m = object_to_plan(e).then(outer.m);
        }
        const Context& ctx = ocs ? placed : outer;
        if (k == "LINE") {
            stroke({{e.real(10), e.real(20)}, {e.real(11), e.real(21)}}, false, p, ctx);
        } else if (k == "CIRCLE") {
            std::vector<Vec2> pts;
            append_arc(pts, {e.real(10), e.real(20)}, e.real(40), 0, 2 * kPi);
            stroke(std::move(pts), true, p, ctx);
        } else if (k == "ARC") {
            // Angles are degrees and the sweep is wrapped into (0, 2π]. From 350° to 10°, a1 - a0
            // = -340°, fmod keeps -340° and adding 360° gives 20°. Equal angles draw a full
            // circle.
            const double a0 = e.real(50) * kPi / 180, a1 = e.real(51) * kPi / 180;
            double sweep = std::fmod(a1 - a0, 2 * kPi);
            if (sweep <= 0) sweep += 2 * kPi;
            std::vector<Vec2> pts;
            append_arc(pts, {e.real(10), e.real(20)}, e.real(40), a0, sweep);
            stroke(std::move(pts), false, p, ctx);
        } else if (k == "ELLIPSE") {
            draw_ellipse(e, p, ctx);
        } else if (k == "LWPOLYLINE") {
            draw_lwpolyline(e, p, ctx);
        } else if (k == "POLYLINE") {
            draw_polyline(e, p, ctx);
        } else if (k == "SPLINE") {
            draw_spline(e, p, ctx);
        } else if (k == "POINT") {
            const Vec2 at{e.real(10), e.real(20)};
            stroke({at, at}, false, p, ctx);
        } else if (k == "SOLID" || k == "TRACE") {
            const Vec2 a{e.real(10), e.real(20)}, b{e.real(11), e.real(21)},
                c{e.real(12), e.real(22)};
            // The fill order a, b, d, c turns the zigzag corner order of these entities into an
            // outline. A three-corner one repeats its third corner as the fourth.
            const Vec2 d = e.find(13) ? Vec2{e.real(13), e.real(23)} : c;
            fill({{a, b, d, c}}, p, ctx);
        } else if (k == "3DFACE") {
            const Vec2 v[4] = {{e.real(10), e.real(20)},
                               {e.real(11), e.real(21)},
                               {e.real(12), e.real(22)},
                               {e.real(13), e.real(23)}};
            // Bits 1, 2, 4 and 8 of group 70 hide edges 1 to 4; edge i runs from corner i to
            // corner i+1, wrapping to the first.
            const long long hidden = e.integer(70);
            for (int i = 0; i < 4; ++i) {
                if (!(hidden & (1 << i))) stroke({v[i], v[(i + 1) % 4]}, false, p, ctx);
            }
        } else if (k == "HATCH") {
            draw_hatch(e, p, ctx);
        } else if (k == "TEXT" || k == "ATTRIB") {
            draw_text(e, p, ctx, k == "ATTRIB");
        } else if (k == "MTEXT") {
            draw_mtext(e, p, ctx);
        } else if (k == "INSERT") {
            draw_insert(e, p, ctx, outer);
        } else if (k == "XLINE" || k == "RAY") {
            // Drawn once the extent of everything else is known.
            const Vec2 at = ctx.m.apply({e.real(10), e.real(20)});
            const Vec2 dir = ctx.m.apply_vector({e.real(11), e.real(21)});
            Stroke s;
            s.colour = p.colour;
            s.weight_mm = p.weight_mm;
            for (const double d : p.dashes) s.dashes.push_back(d * ctx.m.length_scale());
            unbounded_.push_back({at, dir, k == "RAY", std::move(s)});
        } else if (k == "WIPEOUT") {
            draw_wipeout(e, ctx);
        } else if (k == "MESH") {
            draw_mesh(e, p, ctx);
        } else if (k == "MLINE") {
            draw_mline(e, p, ctx);
        } else if (k == "DIMENSION" || k == "ARC_DIMENSION" || k == "LARGE_RADIAL_DIMENSION" ||
                   k == "ACAD_TABLE") {
            // The block named by group 2 is drawn with no placement of its own inside the current
            // context, and this entity's props become what its BYBLOCK children inherit.
            draw_block(upper_name(e.text(2)), Affine{}, p, ctx);
        } else if (k == "LEADER") {
            std::vector<Vec2> pts;
            // Each 10 starts a vertex and the next 20 fills its y; a 20 before any 10 is ignored.
            for (const DxfGroup& g : e.groups) {
                if (g.code == 10) pts.push_back({number(g), 0});
                if (g.code == 20 && !pts.empty()) pts.back().y = number(g);
            }
            stroke(std::move(pts), false, p, ctx);
        } else if (k == "IMAGE") {
            draw_image_frame(e, p, ctx);
        } else if (k == "MULTILEADER" || k == "MLEADER") {
            draw_mleader(e, p, ctx);
        }
    }

    // A group whose value cannot be read as a number counts as 0 instead of stopping the drawing.
    static double number(const DxfGroup& g) {
        try {
            return g.real();
        } catch (const DxfError&) {
            return 0;
        }
    }

    // A count or key from a real-valued group: 1e19 or NaN has no integer, so it is held in
    // a range far beyond any real count.
    static long long whole(const DxfGroup& g) {
        // 3.7 gives 3, 1e19 gives 1,000,000,000, and NaN gives 0 because both comparisons with it
        // are false.
        const double v = number(g);
        return v > -1e9 && v < 1e9 ? static_cast<long long>(v) : (v > 0 ? 1'000'000'000 : 0);
    }

    void draw_ellipse(const DxfRecord& e, const Props& p, const Context& ctx) {
        // Group 40 is the minor-to-major ratio, default 1: a major axis (2,0) with ratio 0.5 gives
        // a minor axis (0,1), or (0,-1) when seen from below.
        const Vec2 c{e.real(10), e.real(20)}, major{e.real(11), e.real(21)};
        // The minor axis is extrusion × major: turned the other way when seen from below.
        const double side = e.real(230, 1) < 0 ? -1 : 1;
        const Vec2 minor = Vec2{-major.y, major.x} * (e.real(40, 1) * side);
        const double t0 = e.real(41, 0);
        // 41 and 42 are curve parameters in radians. An end at or before the start wraps by 2π, so
        // the ellipse always runs forward from t0.
        double t1 = e.real(42, 2 * kPi);
        if (t1 <= t0) t1 += 2 * kPi;
        const std::size_t n = arc_segments(t1 - t0);
        std::vector<Vec2> pts;
        for (std::size_t i = 0; i <= n; ++i) {
            const double t = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n);
            pts.push_back(c + major * std::cos(t) + minor * std::sin(t));
        }
        // The outline is closed only for a whole turn; a partial ellipse stays open.
        const bool whole = std::fabs(t1 - t0 - 2 * kPi) < 1e-9;
        stroke(std::move(pts), whole, p, ctx);
    }

    struct Vertex {
        Vec2 at;
        double bulge = 0;
        double start_width = 0;
        double end_width = 0;
    };

    void draw_vertices(const std::vector<Vertex>& vs, bool closed, const Props& p,
                       const Context& ctx) {
        // No vertices draws nothing, and one vertex draws a dot.
        if (vs.empty()) return;
        if (vs.size() == 1) {
            stroke({vs[0].at, vs[0].at}, false, p, ctx);
            return;
        }
        // A closed polyline has one more segment, from the last vertex back to the first.
        const std::size_t segments = closed ? vs.size() : vs.size() - 1;
        bool constant = true;
        // Every segment's start and end width must equal the first start width; then one stroke
        // with that width covers the whole polyline.
        for (std::size_t i = 0; i < segments; ++i) {
            constant = constant && vs[i].start_width == vs[0].start_width &&
                       vs[i].end_width == vs[0].start_width;
        }
        if (constant) {
            std::vector<Vec2> pts{vs[0].at};
            for (std::size_t i = 0; i < segments; ++i) {
                append_bulge(pts, vs[i].at, vs[(i + 1) % vs.size()].at, vs[i].bulge);
            }
            // For a closed polyline the last appended point is vs[0] again; it is dropped because
            // the stroke's closed flag already joins the ends.
            if (closed && pts.size() > 1) pts.pop_back();
            stroke(std::move(pts), closed, p, ctx, std::max(0.0, vs[0].start_width));
            return;
        }
        // Tapering widths: each segment is a filled band around its centre line.
        for (std::size_t i = 0; i < segments; ++i) {
            std::vector<Vec2> centre{vs[i].at};
            append_bulge(centre, vs[i].at, vs[(i + 1) % vs.size()].at, vs[i].bulge);
            const double w0 = vs[i].start_width, w1 = vs[i].end_width;
            // A segment with no positive width is drawn as a thin centre line instead.
            if (w0 <= 0 && w1 <= 0) {
                stroke(std::move(centre), false, p, ctx);
                continue;
            }
            std::vector<Vec2> left, right;
            for (std::size_t j = 0; j < centre.size(); ++j) {
                const Vec2 a = centre[j == 0 ? 0 : j - 1];
                const Vec2 b = centre[j == 0 ? std::min<std::size_t>(1, centre.size() - 1) : j];
                const Vec2 d = b - a;
                const double len = std::hypot(d.x, d.y);
                const Vec2 n = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
                const double t = centre.size() > 1 ? static_cast<double>(j) /
                                                         static_cast<double>(centre.size() - 1)
                                                   : 0;
                const double w = (w0 + (w1 - w0) * t) / 2;
                left.push_back(centre[j] + n * w);
                right.push_back(centre[j] - n * w);
            }
            // The left side forward and the right side backward make one closed outline.
            left.insert(left.end(), right.rbegin(), right.rend());
            fill({std::move(left)}, p, ctx);
        }
    }

    void draw_lwpolyline(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::vector<Vertex> vs;
        // A non-zero constant width (43) is given to every vertex, and per-vertex widths (40, 41)
        // are then ignored.
        const double constant = e.real(43, 0);
        for (const DxfGroup& g : e.groups) {
            // Each 10 starts a vertex and later codes apply to the latest one. Groups before the
            // first 10 belong to the entity itself and are skipped here.
            if (g.code == 10) vs.push_back({{number(g), 0}, 0, constant, constant});
            if (vs.empty()) continue;
            if (g.code == 20) vs.back().at.y = number(g);
            if (g.code == 42) vs.back().bulge = number(g);
            if (g.code == 40 && constant == 0) vs.back().start_width = number(g);
            if (g.code == 41 && constant == 0) vs.back().end_width = number(g);
        }
        draw_vertices(vs, (e.integer(70) & 1) != 0, p, ctx);
    }

    void draw_polyline(const DxfRecord& e, const Props& p, const Context& ctx) {
        const long long flags = e.integer(70);
        // A follower with flag 128 but not 64 is a face; any other follower is a vertex.
        if (flags & 64) {  // polyface mesh: vertices first, then faces that index them
            std::vector<Vec2> points;
            for (const DxfRecord& v : e.followers) {
                const long long vf = v.integer(70);
                // Face indices in 71..74 are 1-based. A 0 marks an unused corner, so the closing
                // edge wraps back to the first index. Face 1,2,3,0 gives edges 1–2, 2–3 and 3–1,
                // and the fourth pass stops at a = 0.
                if ((vf & 128) && !(vf & 64)) {
                    const long long idx[4] = {v.integer(71), v.integer(72), v.integer(73),
                                              v.integer(74)};
                    for (int i = 0; i < 4; ++i) {
                        const long long a = idx[i],
                                        b = idx[(i + 1) % 4] ? idx[(i + 1) % 4] : idx[0];
                        // An edge is shown or hidden by the sign of its start index only; the end
                        // index is taken by its absolute value.
                        if (a <= 0 || b == 0) continue;  // negative: invisible edge
                        const auto ia = static_cast<std::size_t>(a - 1);
                        const auto ib = static_cast<std::size_t>(std::llabs(b) - 1);
                        // Only indices of vertices already read are used; an edge between equal
                        // indices is skipped.
                        if (ia < points.size() && ib < points.size() && ia != ib) {
                            stroke({points[ia], points[ib]}, false, p, ctx);
                        }
                    }
                } else {
                    points.push_back({v.real(10), v.real(20)});
                }
            }
            return;
        }
        // The polyline's default widths (40, 41) apply to any vertex that gives none of its own.
        const double w0 = e.real(40), w1 = e.real(41);
        std::vector<Vertex> vs;
        for (const DxfRecord& v : e.followers) {
            if (v.integer(70) & 16) continue;  // spline frame control point
            vs.push_back({{v.real(10), v.real(20)}, v.real(42), v.real(40, w0), v.real(41, w1)});
        }
        // Only the rows are drawn, each 72 vertices long (at least 1); the columns of the mesh are
        // not stroked.
        if (flags & 16) {  // polygon mesh: draw its rows
            const auto columns = static_cast<std::size_t>(std::max<long long>(e.integer(72), 1));
            for (std::size_t i = 0; i < vs.size(); i += columns) {
                std::vector<Vec2> row;
                for (std::size_t j = i; j < std::min(vs.size(), i + columns); ++j) {
                    row.push_back(vs[j].at);
                }
                stroke(std::move(row), false, p, ctx);
            }
            return;
        }
        draw_vertices(vs, (flags & 1) != 0, p, ctx);
    }

    void draw_spline(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::vector<double> knots, weights;
        std::vector<Vec2> control, fit;
        // Knots, weights, control points and fit points are gathered in order; each 20 or 21 fills
        // the y of the latest point of its kind.
        for (const DxfGroup& g : e.groups) {
            if (g.code == 40) knots.push_back(number(g));
            if (g.code == 41) weights.push_back(number(g));
            if (g.code == 10) control.push_back({number(g), 0});
            if (g.code == 20 && !control.empty()) control.back().y = number(g);
            if (g.code == 11) fit.push_back({number(g), 0});
            if (g.code == 21 && !fit.empty()) fit.back().y = number(g);
        }
        // The degree defaults to 3 and is held to 1..10.
        const auto degree =
            static_cast<std::size_t>(std::clamp<long long>(e.integer(71, 3), 1, 10));
        const bool closed = (e.integer(70) & 1) != 0;
        // Fallbacks in turn: the exact curve from control points, else a curve through the fit
        // points, else the control polygon itself. Only that last one uses the closed flag.
        if (std::optional<std::vector<Vec2>> curve =
                sample_spline(degree, knots, control, weights)) {
            stroke(std::move(*curve), false, p, ctx);
        } else if (fit.size() >= 2) {
            stroke(curve_through_points(fit), false, p, ctx);
        } else {
            stroke(control, closed, p, ctx);
        }
    }

    // dir is the mapped direction as stored, not normalised; clipping works with any non-zero
    // length.
    struct Unbounded {
        Vec2 at;
        Vec2 dir;
        bool ray = false;
        Stroke stroke;
    };

    // Construction lines and rays cut at the box of everything else (or, alone, at a box
    // around their start points).
    void draw_unbounded_lines() {
        // When nothing else was drawn, the box is grown to 1 unit around each start point.
        SceneBox box = scene_box(scene_);
        if (!box.any()) {
            for (const Unbounded& u : unbounded_) {
                box.min_x = std::min(box.min_x, u.at.x - 1);
                box.min_y = std::min(box.min_y, u.at.y - 1);
                box.max_x = std::max(box.max_x, u.at.x + 1);
                box.max_y = std::max(box.max_y, u.at.y + 1);
            }
        }
        for (Unbounded& u : unbounded_) {
            // Liang-Barsky: the parameter range of at + t·dir inside the box.
            double lo = u.ray ? 0 : -INFINITY, hi = INFINITY;
            const double p[4] = {-u.dir.x, u.dir.x, -u.dir.y, u.dir.y};
            const double q[4] = {u.at.x - box.min_x, box.max_x - u.at.x, u.at.y - box.min_y,
                                 box.max_y - u.at.y};
            // A zero direction has no line, so it is never drawn.
            bool inside = std::hypot(u.dir.x, u.dir.y) > 0;
            for (int i = 0; i < 4 && inside; ++i) {
                // A direction parallel to a box side is inside only while the start lies on the
                // inner side of it.
                if (p[i] == 0) {
                    inside = q[i] >= 0;
                } else if (p[i] < 0) {
                    lo = std::max(lo, q[i] / p[i]);
                } else {
                    hi = std::min(hi, q[i] / p[i]);
                }
            }
            // A line that misses the box or only touches it (lo ≥ hi) is dropped, as is any
            // non-finite end.
            if (!inside || !(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) continue;
            u.stroke.points = {u.at + u.dir * lo, u.at + u.dir * hi};
            scene_.items.emplace_back(std::move(u.stroke));
        }
    }

    // A wipeout masks what was drawn before it with the paper's colour.
    void draw_wipeout(const DxfRecord& e, const Context& ctx) {
        const Vec2 at{e.real(10), e.real(20)};
        // u and v are the image's pixel vectors across and up. 13 and 23 give its size in pixels,
        // defaulting to 1.
        const Vec2 u{e.real(11), e.real(21)}, v{e.real(12), e.real(22)};
        // Boundary vertices are in pixels of a 1×1 image, from its top-left corner.
        std::vector<Vec2> boundary;
        for (const DxfGroup& g : e.groups) {
            if (g.code == 14) boundary.push_back({number(g), 0});
            if (g.code == 24 && !boundary.empty()) boundary.back().y = number(g);
        }
        // Image y runs downward, so y is flipped against the height. With h = 1, the corner
        // (-0.5,-0.5) lands at at + v (top left) and (0.5,0.5) at at + u.
        const double h = e.real(23, 1);
        if (boundary.size() == 2) {  // a rectangle by two corners
            boundary = {boundary[0],
                        {boundary[1].x, boundary[0].y},
                        boundary[1],
                        {boundary[0].x, boundary[1].y}};
        }
        // Fewer than three usable boundary points fall back to the whole image rectangle.
        if (boundary.size() < 3)
            boundary = {{-0.5, -0.5},
                        {e.real(13, 1) - 0.5, -0.5},
                        {e.real(13, 1) - 0.5, h - 0.5},
                        {-0.5, h - 0.5}};
        std::vector<Vec2> loop;
        for (const Vec2 b : boundary) loop.push_back(at + u * (b.x + 0.5) + v * (h - b.y - 0.5));
        // The mask is always painted white and takes nothing else from the entity's props.
        Props paper;
        paper.colour = Rgb{255, 255, 255};
        fill({std::move(loop)}, paper, ctx);
    }

    // A subdivision mesh's faces as outlines (its base level, without smoothing).
    void draw_mesh(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::vector<Vec2> vertices;
        std::vector<long long> faces;
        // 92 starts the vertex list and 93 the face list; 94 and 95 end both.
        enum { kNone, kVertices, kFaces } part = kNone;
        for (const DxfGroup& g : e.groups) {
            if (g.code == 92) {
                part = kVertices;
            } else if (g.code == 93) {
                part = kFaces;
            } else if (g.code == 94 || g.code == 95) {
                part = kNone;  // edges and creases follow
            }
            if (part == kVertices && g.code == 10) vertices.push_back({number(g), 0});
            if (part == kVertices && g.code == 20 && !vertices.empty()) {
                vertices.back().y = number(g);
            }
            if (part == kFaces && g.code == 90) faces.push_back(whole(g));
        }
        // The face list is flat: a count n, then n 0-based vertex indices. {3,0,1,2,4,...} is a
        // triangle on vertices 0, 1 and 2, and the next face starts with the 4.
        for (std::size_t i = 0; i < faces.size();) {
            // A negative count is read as 0, so the loop still moves on by one.
            const auto n = static_cast<std::size_t>(std::max<long long>(faces[i], 0));
            std::vector<Vec2> outline;
            for (std::size_t j = 1; j <= n && i + j < faces.size(); ++j) {
                const long long index = faces[i + j];
                // Indices outside the vertex list are left out of the outline, and a face cut
                // short by the end of the list keeps only the indices that exist.
                if (index >= 0 && static_cast<std::size_t>(index) < vertices.size()) {
                    outline.push_back(vertices[static_cast<std::size_t>(index)]);
                }
            }
            stroke(std::move(outline), true, p, ctx);
            i += n + 1;
        }
    }

    // Each element of a multiline: its vertices moved along their miter directions by the
    // element's offset (the first parameter of each element at each vertex).
    void draw_mline(const DxfRecord& e, const Props& p, const Context& ctx) {
        // The element count is held to 0..16; group 71 bit 2 closes the lines.
        const auto elements = static_cast<std::size_t>(std::clamp<long long>(e.integer(73), 0, 16));
        const bool closed = (e.integer(71) & 2) != 0;
        std::vector<std::vector<Vec2>> lines(elements);
        Vec2 vertex, miter;
        std::size_t element = 0;
        bool offset_next = false;
        for (const DxfGroup& g : e.groups) {
            if (g.code == 11) vertex.x = number(g);
            if (g.code == 21) vertex.y = number(g);
            if (g.code == 13) miter.x = number(g);
            // A miter's y comes last for each vertex and is followed by that vertex's element
            // data, so the element count restarts there.
            if (g.code == 23) {
                miter.y = number(g);
                element = 0;
            }
            // 74 announces an element's parameters; only the first 41 after it is used as the
            // offset along the miter. Offset 0.5 at vertex (0,0) with miter (0,1) gives (0,0.5).
            if (g.code == 74) offset_next = true;
            if (g.code == 41 && offset_next) {
                offset_next = false;
                if (element < elements) lines[element].push_back(vertex + miter * number(g));
            }
            // 75 follows each element's parameters, so the next offset belongs to the next
            // element.
            if (g.code == 75) ++element;
        }
        for (std::vector<Vec2>& line : lines) stroke(std::move(line), closed, p, ctx);
    }

    // A raster image is drawn as its frame: the picture itself lives in another file.
    void draw_image_frame(const DxfRecord& e, const Props& p, const Context& ctx) {
        const Vec2 at{e.real(10), e.real(20)};
        const Vec2 u{e.real(11), e.real(21)}, v{e.real(12), e.real(22)};
        // 13 and 23 are the size in pixels; u and v are one pixel along and up, so the far corner
        // is at + u·w + v·h.
        const double w = e.real(13), h = e.real(23);
        std::vector<Vec2> frame{at, at + u * w, at + u * w + v * h, at + v * h};
        stroke(std::move(frame), true, p, ctx);
    }

    void draw_hatch(const DxfRecord& e, const Props& p, const Context& ctx) {
        HatchShape shape = read_hatch(e);
        if (shape.loops.empty()) return;
        // Hatch lines never take the entity's line-type dashes.
        Props hp = p;
        hp.dashes.clear();
        if (shape.solid) {
            // A gradient fills solidly with its colour when one is given; otherwise the fill keeps
            // the entity's colour.
            if (shape.gradient_colour) hp.colour = true_colour(*shape.gradient_colour);
            fill(std::move(shape.loops), hp, ctx);
            return;
        }
        HatchLines lines = hatch_pattern_segments(shape);
        // Each hatch counts at most once, whether its lines were cut short in generation or in the
        // pattern.
        dense_hatches_ += lines.cut_short || shape.pattern_cut;
        for (HatchSegment& s : lines.segments) {
            stroke({s.a, s.b}, false, hp, ctx);
        }
    }

    const DxfTextStyle& style_of(const DxfRecord& e) const {
        static const DxfTextStyle kDefault;
        // Style names are compared upper-cased; no name means STANDARD, and an unknown one gets a
        // default style.
        const auto it = doc_.styles.find(upper_name(e.text(7).empty() ? "STANDARD" : e.text(7)));
        return it == doc_.styles.end() ? kDefault : it->second;
    }

    // Places a line in local units and hands it on in drawing units.
    void emit_text(std::u32string text, Vec2 origin, double height, double rotation,
                   double width_factor, double oblique, double width, const Props& p,
                   const Context& ctx) {
        if (text.empty() || !(height > 0)) return;
        // Both text axes are mapped through the matrix: sx and sy are the scales along and across
        // the text. Height follows sy and width follows sx, so an insert scaled (2,1) keeps the
        // height and doubles the width factor.
        const Vec2 x_axis = ctx.m.apply_vector({std::cos(rotation), std::sin(rotation)});
        const Vec2 y_axis = ctx.m.apply_vector({-std::sin(rotation), std::cos(rotation)});
        const double sx = std::hypot(x_axis.x, x_axis.y), sy = std::hypot(y_axis.x, y_axis.y);
        // A matrix that flattens either axis makes the text invisible, so it is skipped.
        if (!(sx > 0) || !(sy > 0)) return;
        TextLine t;
        t.text = std::move(text);
        t.origin = ctx.m.apply(origin);
        t.height = height * sy;
        t.rotation = std::atan2(x_axis.y, x_axis.x);
        t.width_factor = width_factor * sx / sy;
        t.oblique = oblique;
        t.width = width * sx;
        // A negative determinant of the mapped axes means the text is mirrored.
        t.mirrored = x_axis.x * y_axis.y - x_axis.y * y_axis.x < 0;
        t.colour = p.colour;
        scene_.items.emplace_back(std::move(t));
    }

    void draw_text(const DxfRecord& e, const Props& p, const Context& ctx, bool attribute) {
        // Bit 1 of an attribute's flags hides it.
        if (attribute && (e.integer(70) & 1)) return;  // invisible attribute
        const DxfTextStyle& style = style_of(e);
        double height = e.real(40, 0);
        // Height and width factor fall back to the style's, then to 2.5 and 1.
        if (!(height > 0)) height = style.height > 0 ? style.height : 2.5;
        double wf = e.real(41, style.width_factor);
        if (!(wf > 0)) wf = 1;
        const double oblique = e.real(51, style.oblique) * kPi / 180;
        double rotation = e.real(50) * kPi / 180;
        const std::u32string text = to_u32(doc_.decode(e.text(1)));
        if (text.empty()) return;
        // The vertical alignment is group 73 for TEXT and 74 for ATTRIB.
        const long long h = e.integer(72);
        const long long v = e.integer(attribute ? 74 : 73);
        Vec2 origin{e.real(10), e.real(20)};
        const Vec2 second = e.find(11) ? Vec2{e.real(11), e.real(21)} : origin;
        // The measured width is per unit height, scaled by the height and width factor.
        double width = measure_(text) * height * wf;
        // Measured width 10 between points 20 apart: aligned doubles the height, fit doubles the
        // width factor; either way the text runs along the two points.
        if (h == 3 || h == 5) {  // aligned or fit between the two points
            const Vec2 d = second - origin;
            const double len = std::hypot(d.x, d.y);
            if (len > 0 && width > 0) {
                rotation = std::atan2(d.y, d.x);
                // Aligned keeps the proportions (height grows with the length); fit keeps
                // the height and stretches the characters.
                if (h == 3) {
                    height *= len / width;
                } else {
                    wf *= len / width;
                }
                width = len;
            }
        } else if (h != 0 || v != 0) {
            // For the other alignments the second point is the anchor, and the origin is set back
            // from it in the text's own axes. Right alignment (h = 2) starts the text one width
            // before the anchor. Bottom (v = 1) puts the baseline 0.2 heights above it, and middle
            // (h = 4) centres both ways.
            double dx = 0, dy = 0;
            if (h == 1 || h == 4) dx = -width / 2;
            if (h == 2) dx = -width;
            if (v == 1) dy = 0.2 * height;
            if (v == 2 || h == 4) dy = -height / 2;
            if (v == 3) dy = -height;
            origin = second + Vec2{dx * std::cos(rotation) - dy * std::sin(rotation),
                                   dx * std::sin(rotation) + dy * std::cos(rotation)};
        }
        const long long flags = e.integer(71);
        if (!(flags & 6)) {
            emit_text(text, origin, height, rotation, wf, oblique, width, p, ctx);
            return;
        }
        // Backward (2) and upside down (4) mirror the line about its alignment point, along
        // and across the baseline.
        const Vec2 anchor = (h == 0 && v == 0) || h == 3 || h == 5 ? origin : second;
        const double sx = (flags & 2) ? -1 : 1, sy = (flags & 4) ? -1 : 1;
        // The mirror turns the line's baseline onto the x axis about the anchor, scales by ±1
        // along and across, then turns back; emit_text then sees the negative determinant and
        // marks the line mirrored.
        const Affine to_line = Affine::insert({0, 0}, 1, 1, -rotation * 180 / kPi, anchor);
        const Affine back = Affine::insert(anchor, sx, sy, rotation * 180 / kPi, {0, 0});
        Context mirrored = ctx;
        mirrored.m = to_line.then(back).then(ctx.m);
        emit_text(text, origin, height, rotation, wf, oblique, width, p, mirrored);
    }

    // A stretch of a laid-out MTEXT line: characters of one run, or a stacked run whole.
    struct Piece {
        // Points into the MtextParagraph the run came from, which must outlive the laid-out lines.
        const MtextRun* run = nullptr;
        std::u32string text;
        double width = 0;
    };
    struct MtextLine {
        std::vector<Piece> pieces;
        double width = 0;
        double trailing = 0;        // width of the spaces it ends with
        double height = 0;          // of its tallest run
        bool column_break = false;  // starts a new column
    };

    static constexpr double kStackScale = 0.7;  // stacked parts against the line's height

    // Measure's width per unit height, scaled by height, width factor and tracking.
    double run_width(const MtextStyle& s, std::u32string_view text) const {
        return measure_(text) * s.height * s.width_factor * s.tracking;
    }

    double stack_width(const MtextRun& r) const {
        MtextStyle small = r.style;
        small.height *= kStackScale;
        const double up = run_width(small, to_u32(r.text));
        const double low = run_width(small, to_u32(r.lower));
        // A '#' stack sits side by side around a slash; the other kinds stack, so the wider part
        // sets the width. Parts 2 and 3 wide give 3 for '/' or '^', and 2 + 3 + the slash for '#'.
        return r.kind == '#' ? up + low + run_width(small, U"/") : std::max(up, low);
    }

    // Words of a paragraph, each one or more pieces; a line may break after a word.
    std::vector<MtextLine> words_of(const MtextParagraph& paragraph) const {
        std::vector<MtextLine> words;
        MtextLine word;
        const auto flush = [&] {
            if (!word.pieces.empty()) words.push_back(std::move(word));
            word = {};
        };
        // add is only given non-empty text. trailing is reset on every piece, so only a space at
        // the very end of the word counts.
        const auto add = [&](const MtextRun& run, std::u32string text) {
            const double w = run_width(run.style, text);
            word.trailing = text.back() == U' ' ? run_width(run.style, U" ") : 0;
            word.width += w;
            word.height = std::max(word.height, run.style.height);
            word.pieces.push_back({&run, std::move(text), w});
        };
        for (const MtextRun& run : paragraph.runs) {
            // A stacked run joins the current word whole and never offers a break.
            if (run.stacked) {
                const double w = stack_width(run);
                word.width += w;
                word.trailing = 0;
                word.height = std::max(word.height, run.style.height);
                word.pieces.push_back({&run, {}, w});
                continue;
            }
            std::u32string part;
            // A word ends after each space, and each CJK character is a word of its own. "ab 中c"
            // gives "ab ", "中" and "c", where "c" stays open and can go on into the next run's
            // text.
            for (const char32_t c : to_u32(run.text)) {
                if (is_cjk(c) && !part.empty()) {
                    add(run, std::move(part));
                    part.clear();
                    flush();
                }
                part += c;
                if (c == U' ' || is_cjk(c)) {
                    add(run, std::move(part));
                    part.clear();
                    flush();
                }
            }
            if (!part.empty()) add(run, std::move(part));
        }
        flush();
        return words;
    }

    // Fills lines word by word so that none is wider than the limit where it can break.
    std::vector<MtextLine> lay_out(const MtextParagraph& paragraph, double limit,
                                   double base_height) const {
        std::vector<MtextLine> lines(1);
        // Each word is placed whole, so a line can only break between words.
        for (MtextLine& word : words_of(paragraph)) {
            MtextLine* line = &lines.back();
            // A word moves to a new line only when the line already has something and its width
            // plus the word, minus the word's trailing space, passes the limit by more than 0.1%.
            // Width 7 plus "abc " (4, trailing 1) is 10, which fits a limit of 10. A word wider
            // than the limit on an empty line stays and overflows.
            if (!line->pieces.empty() && limit > 0 &&
                line->width + word.width - word.trailing > limit * 1.001) {
                line = &lines.emplace_back();
            }
            for (Piece& piece : word.pieces) {
                // Pieces of one run join up again: one text line per run and line.
                if (!line->pieces.empty() && line->pieces.back().run == piece.run &&
                    !piece.run->stacked) {
                    line->pieces.back().text += piece.text;
                    line->pieces.back().width += piece.width;
                } else {
                    line->pieces.push_back(std::move(piece));
                }
            }
            // Line widths include the spaces a line ends with; trailing records them so alignment
            // can leave them out.
            line->width += word.width;
            line->trailing = word.trailing;
            line->height = std::max(line->height, word.height);
        }
        for (MtextLine& line : lines) {
            // An empty paragraph still takes one line of the base height.
            if (line.height <= 0) line.height = base_height;
        }
        // Only the paragraph's first line can start a new column.
        lines.front().column_break = paragraph.new_column;
        return lines;
    }

    // Draws a laid-out line in the MTEXT's frame (x along the text, y up, origin the insert).
    void emit_mtext_line(const MtextLine& line, Vec2 start, const Props& p, const Context& frame) {
        // Rules (bars, underlines) are always solid and take the piece's colour.
        Props rule = p;
        rule.dashes.clear();
        double x = start.x;
        for (const Piece& piece : line.pieces) {
            const MtextRun& run = *piece.run;
            const MtextStyle& s = run.style;
            Props coloured = p;
            if (s.colour) coloured.colour = *s.colour;
            rule.colour = coloured.colour;
            const double oblique = s.oblique_deg * kPi / 180;
            const double y = start.y;
            if (!run.stacked) {
                emit_text(piece.text, {x, y}, s.height, 0, s.width_factor, oblique, piece.width,
                          coloured, frame);
            } else {
                const double h = s.height * kStackScale;
                MtextStyle small = s;
                small.height = h;
                const std::u32string up = to_u32(run.text), low = to_u32(run.lower);
                // A '#' stack is one line "a/b" at the small height, raised to sit centred on the
                // full height.
                if (run.kind == '#') {
                    emit_text(up + U"/" + low, {x, y + (s.height - h) / 2}, h, 0, s.width_factor,
                              oblique, piece.width, coloured, frame);
                } else {
                    // With full height 1: small height 0.7, the bar at 0.5, the upper baseline at
                    // 0.65 and the lower at -0.35. Each part is centred in the piece's width.
                    const double bar = y + s.height / 2;
                    const double wu = run_width(small, up), wl = run_width(small, low);
                    emit_text(up, {x + (piece.width - wu) / 2, bar + 0.15 * s.height}, h, 0,
                              s.width_factor, oblique, wu, coloured, frame);
                    emit_text(low, {x + (piece.width - wl) / 2, bar - 0.15 * s.height - h}, h, 0,
                              s.width_factor, oblique, wl, coloured, frame);
                    if (run.kind == '/')
                        stroke({{x, bar}, {x + piece.width, bar}}, false, rule, frame);
                }
            }
            // Underline at -0.2, overline at 1.2 and strike at 0.5 of the run's height, each as
            // long as the piece.
            for (const auto& [on, at] :
                 {std::pair{s.underline, -0.2}, {s.overline, 1.2}, {s.strike, 0.5}}) {
                if (on) {
                    const double ry = y + at * s.height;
                    stroke({{x, ry}, {x + piece.width, ry}}, false, rule, frame);
                }
            }
            x += piece.width;
        }
    }

    void draw_mtext(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::string raw;
        for (const DxfGroup& g : e.groups) {
            // Chunks in group 3 come first, in order, and group 1 ends the text.
            if (g.code == 3) raw += g.text;
        }
        raw += e.text(1);
        const DxfTextStyle& style = style_of(e);
        double height = e.real(40, 0);
        if (!(height > 0)) height = style.height > 0 ? style.height : 2.5;
        double rotation = e.real(50) * kPi / 180;
        // A non-zero direction vector (11/21) overrides the rotation angle.
        if (e.find(11)) {
            const double dx = e.real(11), dy = e.real(21);
            if (dx != 0 || dy != 0) rotation = std::atan2(dy, dx);
        }
        MtextStyle base;
        base.height = height;
        base.width_factor = style.width_factor > 0 ? style.width_factor : 1;
        base.oblique_deg = style.oblique;
        // Group 41 is the wrap width; 0 or less means no wrap.
        double limit = e.real(41, 0);
        // A column of an MTEXT written as its own entity gives the whole width as its own.
        if (const auto it = linked_columns_.find(upper_name(e.text(5)));
            it != linked_columns_.end()) {
            limit = it->second;
        }
        std::vector<MtextLine> lines;
        const std::vector<MtextParagraph> paragraphs = mtext_runs(doc_.decode(raw), base);
        for (const MtextParagraph& paragraph : paragraphs) {  // lines point into these
            for (MtextLine& l : lay_out(paragraph, limit, height)) lines.push_back(std::move(l));
        }
        const MtextColumns columns = mtext_columns(e);
        // Later columns written as their own entities are recorded by handle with this column
        // width, so they wrap the same way when reached.
        if (columns.count > 1) {
            for (const std::string& handle : columns.linked) {
                linked_columns_[upper_name(handle)] = columns.width;
            }
        }
        // Baselines from the top: the first one line height down, then 5/3 of each line's
        // height times the spacing factor. Columns start again at the top, on a column break
        // or when the next line would pass the column's height.
        const double factor = std::clamp(e.real(44, 1), 0.25, 4.0);
        std::vector<Vec2> starts;
        double y = 0, lowest = 0;
        std::size_t column = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double step = lines[i].height * (i == 0 ? 1 : kLineSpacing * factor);
            // A new column starts only with more than one column, never on the first line and
            // never past the last column: on a column break, or when the baseline would pass a
            // positive column height.
            if (columns.count > 1 && i > 0 && column + 1 < columns.count &&
                (lines[i].column_break ||
                 (columns.height_of(column) > 0 && y - step < -columns.height_of(column) - 1e-9))) {
                ++column;
                y = -lines[i].height;
            } else {
                y -= step;
            }
            lowest = std::min(lowest, y);
            starts.push_back({static_cast<double>(column) * (columns.width + columns.gutter), y});
        }
        // Attachment 1..9 reads row by row: top, middle, bottom by left, centre, right. 5 gives
        // row 1 and col 1. With several columns the horizontal part is ignored.
        const long long attach = std::clamp<long long>(e.integer(71, 1), 1, 9);
        const long long row = (attach - 1) / 3, col = columns.count > 1 ? 0 : (attach - 1) % 3;
        // The depth to the lowest baseline, not to the text's bottom edge; middle raises the block
        // by half of it and bottom by all of it.
        const double block = -lowest;
        const double shift = row == 1 ? block / 2 : row == 2 ? block : 0;
        // The frame: seen from below (extrusion -Z) the up direction, extrusion × direction,
        // points down; a rotation without a direction is measured from the object x axis,
        // which points left.
        const double side = e.real(230, 1) < 0 ? -1 : 1;
        if (side < 0 && !e.find(11)) rotation = kPi - rotation;
        Context frame = ctx;
        // The frame puts the MTEXT's own x along the text and y up, flipping y when seen from
        // below.
        frame.m = Affine::insert({e.real(10), e.real(20)}, 1, side, rotation * 180 / kPi, {0, 0})
                      .then(ctx.m);
        if (!raw.empty() && !lines.empty()) {
            // Each column's box: as wide as the wrap (or the widest line), as tall as the
            // column's defined height (or the text).
            // Static columns are all there; dynamic ones as many as the text fills.
            const std::size_t used =
                columns.count > 1 ? (columns.fixed ? columns.count : column + 1) : 1;
            double width = columns.count > 1 ? columns.width : limit;
            // Without a column width or wrap width, the box is as wide as the widest line less its
            // trailing spaces.
            if (!(width > 0)) {
                for (const MtextLine& line : lines)
                    width = std::max(width, line.width - line.trailing);
            }
            std::vector<MtextBox> boxes;
            for (std::size_t c = 0; c < used; ++c) {
                const double tall =
                    columns.count > 1 ? columns.height_of(c) : std::max(0.0, e.real(46, 0));
                // Each box starts at its column's offset, shifted left by half or all of the width
                // for centre and right attachment.
                const double x0 = static_cast<double>(c) * (columns.width + columns.gutter) +
                                  (col == 1   ? -width / 2
                                   : col == 2 ? -width
                                              : 0);
                // A single column grows with text taller than its defined height.
                boxes.push_back({x0, shift, width,
                                 columns.count > 1 && tall > 0 ? tall : std::max(tall, block)});
            }
            // The boxes go into the scene before the lines, so the mask lies under the text.
            draw_mtext_boxes(e, boxes, height, p, frame);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Centre and right alignment are applied line by line, each by its own width without
            // trailing spaces.
            const double width = lines[i].width - lines[i].trailing;
            const double dx = col == 1 ? -width / 2 : col == 2 ? -width : 0;
            emit_mtext_line(lines[i], {starts[i].x + dx, starts[i].y + shift}, p, frame);
        }
    }

    // top is the attachment-shifted top edge; the box reaches down by height from it.
    struct MtextBox {
        double x = 0, top = 0, width = 0, height = 0;  // in the MTEXT's frame, y up
    };

    // The background mask (90: 1 a colour, 2 the paper's) and the text frame (16) of an MTEXT,
    // reaching the fill scale (45) less one text height past the text on every side.
    void draw_mtext_boxes(const DxfRecord& e, const std::vector<MtextBox>& boxes, double height,
                          const Props& p, const Context& frame) {
        // Bit 1 fills with a colour, bit 2 with the paper's colour, and bit 16 draws a frame; with
        // none of these nothing is drawn.
        const long long flags = e.integer(90, 0);
        if (!(flags & (1 | 2 | 16))) return;
        // Fill scale 1.5 with height 2.5 gives a margin of 1.25; values below 1 give no margin.
        const double margin = std::max(0.0, e.real(45, 1.5) - 1) * height;
        // AutoCAD 2013 and later also write the frames as polylines of their own.
        const bool borders_apart =
            std::any_of(e.groups.begin(), e.groups.end(), [](const DxfGroup& g) {
                return g.code == 1000 && g.text == "ACAD_MTEXT_TEXT_BORDERS_BEGIN";
            });
        Props background = p;
        // The paper's colour beats the true colour (421), which beats the ACI (63, default 7; out
        // of range becomes 7).
        if (flags & 2) {
            background.colour = Rgb{255, 255, 255};
        } else if (e.find(421)) {
            background.colour = true_colour(static_cast<std::uint32_t>(e.integer(421) & 0xFFFFFF));
        } else {
            const long long aci = e.integer(63, 7);
            background.colour = aci_colour(aci >= 1 && aci <= 255 ? static_cast<int>(aci) : 7);
        }
        for (const MtextBox& b : boxes) {
            const std::vector<Vec2> outline{{b.x - margin, b.top + margin},
                                            {b.x + b.width + margin, b.top + margin},
                                            {b.x + b.width + margin, b.top - b.height - margin},
                                            {b.x - margin, b.top - b.height - margin}};
            if (flags & (1 | 2)) fill({outline}, background, frame);
            // The frame is skipped when the border marker is present, so the separately written
            // polylines are not doubled.
            if ((flags & 16) && !borders_apart) stroke(outline, true, p, frame);
        }
    }

    struct MtextColumns {
        std::size_t count = 1;
        double width = 0;
        double gutter = 0;
        double height = 0;                // 0: as tall as the text
        std::vector<double> heights;      // each column's own, when given
        std::vector<std::string> linked;  // handles of columns written as entities of their own
        bool fixed = false;               // static: the count is set, not found from the text
        // A column's own positive height wins; otherwise the shared height, where 0 means as tall
        // as the text.
        double height_of(std::size_t column) const {
            return column < heights.size() && heights[column] > 0 ? heights[column] : height;
        }
    };

    // Columns of an MTEXT, from its embedded object: 71 type, 72 count, 44 width, 45 gutter,
    // then each column's height (46) when they differ; else the MTEXT's own defined height.
    static MtextColumns mtext_columns(const DxfRecord& e) {
        MtextColumns c;
        long long type = 0, count = 1;
        for (const DxfGroup& g : e.embedded) {
            if (g.code == 71) type = whole(g);
            if (g.code == 72) count = whole(g);
            if (g.code == 44) c.width = number(g);
            if (g.code == 45) c.gutter = number(g);
            if (g.code == 46) c.heights.push_back(number(g));
        }
        // The extended-data form is read only when there is no embedded object.
        if (e.embedded.empty()) xdata_columns(e, type, count, c);
        // A dynamic type with no count may use up to 100 columns.
        if (type == 2 && count <= 0) count = 100;  // dynamic: as many as the text needs
        // Without a type, more than one column and a positive width, the MTEXT is treated as a
        // single column.
        if (type <= 0 || count <= 1 || !(c.width > 0)) return c;
        c.count = static_cast<std::size_t>(std::min<long long>(count, 100));
        c.fixed = type == 1;
        c.height = std::max(0.0, e.real(46, 0));
        return c;
    }

    // AutoCAD 2013 keeps the columns in extended data instead: a code (1070) before each
    // value, 75 type, 76 count, 48 width, 49 gutter, 50 and the heights; the columns after the
    // first are MTEXT entities of their own, listed by handle.
    static void xdata_columns(const DxfRecord& e, long long& type, long long& count,
                              MtextColumns& c) {
        enum { kNone, kInfo, kLinked } part = kNone;
        int key = 0;
        long long heights_left = 0;
        // Each 1000 marker starts a section and clears any pending key. In the info section a
        // group gives a key and the next one its value: 1070 75 then 1070 1 sets the type to 1.
        for (const DxfGroup& g : e.groups) {
            if (g.code == 1000) {
                const std::string_view marker = g.text;
                part = marker == "ACAD_MTEXT_COLUMN_INFO_BEGIN" ? kInfo
                       : marker == "ACAD_MTEXT_COLUMNS_BEGIN"   ? kLinked
                                                                : kNone;
                key = 0;
                continue;
            }
            if (part == kLinked && g.code == 1005) c.linked.emplace_back(g.text);
            if (part != kInfo) continue;
            // Key 50 announces how many 1040 heights follow directly; those are taken before any
            // new key.
            if (heights_left > 0 && g.code == 1040) {
                c.heights.push_back(number(g));
                --heights_left;
                continue;
            }
            if (key == 0) {
                key = static_cast<int>(whole(g));
                continue;
            }
            const double value = number(g);
            if (key == 75) type = whole(g);
            if (key == 76) count = whole(g);
            if (key == 48) c.width = value;
            if (key == 49) c.gutter = value;
            if (key == 50) heights_left = whole(g);
            key = 0;
        }
    }

    // ctx places the insert (its object coordinates applied); attributes have their own.
    void draw_insert(const DxfRecord& e, const Props& p, const Context& ctx, const Context& outer) {
        const std::string name = upper_name(e.text(2));
        const auto it = doc_.blocks.find(name);
        if (it != doc_.blocks.end()) {
            const double sx = e.real(41, 1), sy = e.real(42, 1), rot = e.real(50);
            // Columns (70) and rows (71) are held to 1..100000; 44 and 45 are their spacings.
            const auto columns = std::clamp<long long>(e.integer(70, 1), 1, 100000);
            const auto rows = std::clamp<long long>(e.integer(71, 1), 1, 100000);
            const double cs = e.real(44), rs = e.real(45);
            const double t = rot * kPi / 180;
            const Vec2 at{e.real(10), e.real(20)};
            const Vec2 base{it->second.base_x, it->second.base_y};
            // Each placement costs one unit of the budget in draw_block, so a large array stops
            // when the budget runs out.
            for (long long r = 0; r < rows && !stopped_; ++r) {
                for (long long c = 0; c < columns && !stopped_; ++c) {
                    // The offset turns with the insert: with rotation 90 and column spacing 10,
                    // the second column is placed 10 units up.
                    const Vec2 off{static_cast<double>(c) * cs, static_cast<double>(r) * rs};
                    const Vec2 place = at + Vec2{off.x * std::cos(t) - off.y * std::sin(t),
                                                 off.x * std::sin(t) + off.y * std::cos(t)};
                    draw_block(name, Affine::insert(place, sx, sy, rot, base), p, ctx);
                }
            }
        }
        // Attributes sit in the coordinates of the insert's own space.
        for (const DxfRecord& attrib : e.followers) {
            if (stopped_) break;
            draw(attrib, outer);
        }
    }

    void draw_block(const std::string& name, const Affine& placement, const Props& p,
                    const Context& ctx) {
        const auto it = doc_.blocks.find(name);
        // A missing block spends no budget, since the check comes first.
        if (it == doc_.blocks.end() || !spend()) return;
        // stack_ holds the names currently being drawn, so a block reached again inside itself is
        // drawn only once. noted_ keeps its note to one per name.
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            if (std::find(noted_.begin(), noted_.end(), name) == noted_.end()) {
                noted_.push_back(name);
                scene_.notes.push_back("块 " + to_valid_utf8(name) + " 引用自身，只绘制一次");
            }
            return;
        }
        Context inner;
        inner.m = placement.then(ctx.m);
        // The insert's props become what the children's BYBLOCK and layer 0 resolve to.
        inner.block = p;
        inner.in_block = true;
        stack_.push_back(name);
        for (const DxfRecord& child : it->second.entities) {
            if (stopped_) break;
            draw(child, inner);
        }
        stack_.pop_back();
    }

    void draw_mleader(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::vector<std::vector<Vec2>> lines;
        bool in_line = false, in_leader = false;
        std::optional<Vec2> landing;
        std::string text;
        Vec2 text_at;
        double height = 2.5;
        for (const DxfGroup& g : e.groups) {
            const std::string_view v = g.text;
            // 302 opens a leader and 303 closes it; 304 LEADER_LINE{ opens a line inside it and
            // 305 closes it.
            if (g.code == 302) {
                in_leader = true;
                landing.reset();
            } else if (g.code == 303) {
                in_leader = false;
            } else if (g.code == 304 && v.starts_with("LEADER_LINE{")) {
                in_line = true;
                lines.emplace_back();
            } else if (g.code == 305) {
                in_line = false;
                // A leader's landing point, read between its lines, is appended to the line that
                // closes after it.
                if (landing && !lines.empty()) lines.back().push_back(*landing);
            } else if (in_line && g.code == 10) {
                lines.back().push_back({number(g), 0});
            } else if (in_line && g.code == 20 && !lines.back().empty()) {
                lines.back().back().y = number(g);
            } else if (in_leader && !in_line && g.code == 10) {
                landing = Vec2{number(g), 0};
            } else if (in_leader && !in_line && g.code == 20 && landing) {
                landing->y = number(g);
            } else if (!in_leader && g.code == 304) {
                text = std::string(v);
            } else if (!in_leader && g.code == 12) {
                text_at.x = number(g);
            } else if (!in_leader && g.code == 22) {
                text_at.y = number(g);
            } else if (!in_leader && g.code == 41) {
                height = number(g);
            }
        }
        for (auto& line : lines) {
            std::reverse(line.begin(), line.end());  // from the landing to the arrow point
            stroke(std::move(line), false, p, ctx);
        }
        if (text.empty() || !(height > 0)) return;
        // Each paragraph is one unwrapped line, the first baseline one height below the text
        // point, the rest 5/3 heights apart, unrotated with width factor 1.
        double y = -height;
        for (const std::string& paragraph : mtext_paragraphs(doc_.decode(text))) {
            std::u32string line = to_u32(paragraph);
            const double width = measure_(line) * height;
            emit_text(std::move(line), text_at + Vec2{0, y}, height, 0, 1, 0, width, p, ctx);
            y -= height * kLineSpacing;
        }
    }

    // The document and measure are referenced, not copied, and must outlive the builder.
    const DxfDocument& doc_;
    const TextMeasure& measure_;
    Scene scene_;
    // XLINEs and RAYs waiting for the scene's box, with their strokes already styled.
    std::vector<Unbounded> unbounded_;
    std::vector<std::string> stack_;
    std::vector<std::string> noted_;
    std::size_t max_entities_;
    std::size_t drawn_ = 0;
    bool stopped_ = false;
    std::size_t dense_hatches_ = 0;
    std::vector<std::string> long_patterns_;  // line types already noted
    // Column width of MTEXT entities that are later columns of one before them, by handle.
    std::map<std::string, double> linked_columns_;
    const CancelFlag* cancel_;
};

}  // namespace

Scene build_scene(const DxfDocument& doc, const TextMeasure& measure, std::size_t max_entities,
                  const CancelFlag* cancel) {
    // Model space first; only if it draws nothing is a second pass made with paper space included.
    // That pass has a fresh budget, and the first pass's notes are dropped with its scene.
    Scene scene = SceneBuilder(doc, measure, max_entities, cancel).run(false);
    if (scene.items.empty()) {
        // A drawing kept wholly on its layout sheets: show those.
        scene = SceneBuilder(doc, measure, max_entities, cancel).run(true);
    }
    return scene;
}

}  // namespace kestrova
