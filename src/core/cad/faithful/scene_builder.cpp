#include "core/cad/faithful/scene_builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cad/faithful/aci_colours.hpp"
#include "core/cad/faithful/dxf_hatch.hpp"
#include "core/cad/faithful/mtext_format.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDefaultWeightMm = 0.25;
constexpr double kLineSpacing = 5.0 / 3.0;  // MTEXT baseline distance per text height

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();) out += next_code_point(utf8, pos);
    return out;
}

std::size_t arc_segments(double sweep) {
    const double n = std::ceil(std::fabs(sweep) / (2 * kPi / 72));
    return static_cast<std::size_t>(std::clamp(std::isfinite(n) ? n : 2.0, 2.0, 256.0));
}

// Points along an arc, both ends included; angles in radians, sweep signed.
void append_arc(std::vector<Vec2>& out, Vec2 c, double r, double start, double sweep,
                bool skip_first = false) {
    const std::size_t n = arc_segments(sweep);
    for (std::size_t i = skip_first ? 1 : 0; i <= n; ++i) {
        const double t = start + sweep * static_cast<double>(i) / static_cast<double>(n);
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// The segment from a to b bent by a polyline bulge (tan of a quarter of the included angle).
void append_bulge(std::vector<Vec2>& out, Vec2 a, Vec2 b, double bulge) {
    if (std::fabs(bulge) < 1e-9 || !std::isfinite(bulge)) {
        out.push_back(b);
        return;
    }
    const double theta = 4 * std::atan(bulge);
    const Vec2 d = b - a;
    const double chord = std::hypot(d.x, d.y);
    if (chord == 0) return;
    const double r = chord / (2 * std::sin(theta / 2));
    const double h = r * std::cos(theta / 2);  // centre distance from the chord's middle
    const Vec2 mid = (a + b) * 0.5;
    const Vec2 n{-d.y / chord, d.x / chord};
    const Vec2 c = mid + n * h;
    const double start = std::atan2(a.y - c.y, a.x - c.x);
    append_arc(out, c, std::fabs(r), start, theta, true);
    out.back() = b;
}

struct Props {
    Rgb colour;
    double weight_mm = kDefaultWeightMm;
    int weight_code = -3;        // as resolved, for BYBLOCK children
    std::string line_type;       // resolved name
    std::vector<double> dashes;  // local units
    std::string layer;
    std::uint32_t colour_code = 7;  // resolved, for BYBLOCK children (ACI or 0x1000000|rgb)
};

struct Context {
    Affine m;
    Props block;  // what BYBLOCK and layer 0 resolve to
    bool in_block = false;
};

class SceneBuilder {
  public:
    SceneBuilder(const DxfDocument& doc, const TextMeasure& measure, std::size_t max_entities,
                 const CancelFlag* cancel)
        : doc_(doc), measure_(measure), max_entities_(max_entities), cancel_(cancel) {}

    Scene run(bool paper_space_too) {
        Context top;
        top.block.colour = aci_colour(7);
        top.block.layer = "0";
        top.block.line_type = "CONTINUOUS";
        for (const DxfRecord& e : doc_.entities) {
            if (!paper_space_too && e.integer(67) == 1) continue;
            draw(e, top);
            if (stopped_) break;
        }
        if (dense_hatches_ > 0) {
            scene_.notes.push_back(std::to_string(dense_hatches_) +
                                   " 个图案填充过密或过大，部分图案线未绘制");
        }
        return std::move(scene_);
    }

  private:
    const DxfLayerInfo& layer_info(const std::string& name) const {
        static const DxfLayerInfo kDefault;
        const auto it = doc_.layers.find(name);
        return it == doc_.layers.end() ? kDefault : it->second;
    }

    // Colour, weight and line type of an entity, and whether its layer shows.
    std::optional<Props> resolve(const DxfRecord& e, const Context& ctx) {
        Props p;
        std::string layer = upper_name(e.text(8));
        if (layer.empty()) layer = "0";
        if (layer == "0" && ctx.in_block) layer = ctx.block.layer;
        const DxfLayerInfo& info = layer_info(layer);
        if (info.off || info.frozen) return std::nullopt;
        if (e.integer(60) == 1) return std::nullopt;  // invisible
        p.layer = layer;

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

        int weight = static_cast<int>(e.integer(370, -1));
        if (weight == -1) weight = info.line_weight;
        if (weight == -2) weight = ctx.block.weight_code;
        p.weight_code = weight;
        p.weight_mm = weight >= 0 && weight <= 211 ? weight / 100.0 : kDefaultWeightMm;

        std::string type = upper_name(e.text(6));
        if (type.empty() || type == "BYLAYER") type = info.line_type;
        if (type == "BYBLOCK") type = ctx.block.line_type;
        p.line_type = type;
        if (const auto it = doc_.line_types.find(type); it != doc_.line_types.end()) {
            if (it->second.elements_left_out > 0) note_long_pattern(type);
            const double scale = doc_.line_type_scale * e.real(48, 1);
            bool any_gap = false;
            for (const double len : it->second.pattern) {
                p.dashes.push_back(len * scale);
                any_gap = any_gap || len < 0;
            }
            if (!any_gap) p.dashes.clear();
        }
        return p;
    }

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
        if (points.size() < 2) return;
        Stroke s;
        for (Vec2& v : points) v = ctx.m.apply(v);
        s.points = std::move(points);
        s.closed = closed;
        s.colour = p.colour;
        s.weight_mm = p.weight_mm;
        const double k = ctx.m.length_scale();
        s.width_units = width_units * k;
        for (const double d : p.dashes) s.dashes.push_back(d * k);
        scene_.items.emplace_back(std::move(s));
    }

    void fill(std::vector<std::vector<Vec2>> loops, const Props& p, const Context& ctx) {
        Fill f;
        for (auto& loop : loops) {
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
        throw_if_cancelled(cancel_);
        if (++drawn_ <= max_entities_) return true;
        if (!stopped_) {
            scene_.notes.push_back("实体过多，只绘制了前 " + std::to_string(max_entities_) + " 个");
        }
        stopped_ = true;
        return false;
    }

    void draw(const DxfRecord& e, const Context& ctx) {
        if (!spend()) return;
        const std::optional<Props> props = resolve(e, ctx);
        if (!props) return;
        const Props& p = *props;
        const std::string& k = e.kind;
        if (k == "LINE") {
            stroke({{e.real(10), e.real(20)}, {e.real(11), e.real(21)}}, false, p, ctx);
        } else if (k == "CIRCLE") {
            std::vector<Vec2> pts;
            append_arc(pts, {e.real(10), e.real(20)}, e.real(40), 0, 2 * kPi);
            stroke(std::move(pts), true, p, ctx);
        } else if (k == "ARC") {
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
            const Vec2 d = e.find(13) ? Vec2{e.real(13), e.real(23)} : c;
            fill({{a, b, d, c}}, p, ctx);
        } else if (k == "3DFACE") {
            const Vec2 v[4] = {{e.real(10), e.real(20)},
                               {e.real(11), e.real(21)},
                               {e.real(12), e.real(22)},
                               {e.real(13), e.real(23)}};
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
            draw_insert(e, p, ctx);
        } else if (k == "DIMENSION" || k == "ACAD_TABLE") {
            draw_block(upper_name(e.text(2)), Affine{}, p, ctx);
        } else if (k == "LEADER") {
            std::vector<Vec2> pts;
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

    static double number(const DxfGroup& g) {
        try {
            return g.real();
        } catch (const DxfError&) {
            return 0;
        }
    }

    void draw_ellipse(const DxfRecord& e, const Props& p, const Context& ctx) {
        const Vec2 c{e.real(10), e.real(20)}, major{e.real(11), e.real(21)};
        const Vec2 minor = Vec2{-major.y, major.x} * e.real(40, 1);
        const double t0 = e.real(41, 0);
        double t1 = e.real(42, 2 * kPi);
        if (t1 <= t0) t1 += 2 * kPi;
        const std::size_t n = arc_segments(t1 - t0);
        std::vector<Vec2> pts;
        for (std::size_t i = 0; i <= n; ++i) {
            const double t = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n);
            pts.push_back(c + major * std::cos(t) + minor * std::sin(t));
        }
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
        if (vs.empty()) return;
        if (vs.size() == 1) {
            stroke({vs[0].at, vs[0].at}, false, p, ctx);
            return;
        }
        const std::size_t segments = closed ? vs.size() : vs.size() - 1;
        bool constant = true;
        for (std::size_t i = 0; i < segments; ++i) {
            constant = constant && vs[i].start_width == vs[0].start_width &&
                       vs[i].end_width == vs[0].start_width;
        }
        if (constant) {
            std::vector<Vec2> pts{vs[0].at};
            for (std::size_t i = 0; i < segments; ++i) {
                append_bulge(pts, vs[i].at, vs[(i + 1) % vs.size()].at, vs[i].bulge);
            }
            if (closed && pts.size() > 1) pts.pop_back();
            stroke(std::move(pts), closed, p, ctx, std::max(0.0, vs[0].start_width));
            return;
        }
        // Tapering widths: each segment is a filled band around its centre line.
        for (std::size_t i = 0; i < segments; ++i) {
            std::vector<Vec2> centre{vs[i].at};
            append_bulge(centre, vs[i].at, vs[(i + 1) % vs.size()].at, vs[i].bulge);
            const double w0 = vs[i].start_width, w1 = vs[i].end_width;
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
            left.insert(left.end(), right.rbegin(), right.rend());
            fill({std::move(left)}, p, ctx);
        }
    }

    void draw_lwpolyline(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::vector<Vertex> vs;
        const double constant = e.real(43, 0);
        for (const DxfGroup& g : e.groups) {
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
        if (flags & 64) {  // polyface mesh: vertices first, then faces that index them
            std::vector<Vec2> points;
            for (const DxfRecord& v : e.followers) {
                const long long vf = v.integer(70);
                if ((vf & 128) && !(vf & 64)) {
                    const long long idx[4] = {v.integer(71), v.integer(72), v.integer(73),
                                              v.integer(74)};
                    for (int i = 0; i < 4; ++i) {
                        const long long a = idx[i],
                                        b = idx[(i + 1) % 4] ? idx[(i + 1) % 4] : idx[0];
                        if (a <= 0 || b == 0) continue;  // negative: invisible edge
                        const auto ia = static_cast<std::size_t>(a - 1);
                        const auto ib = static_cast<std::size_t>(std::llabs(b) - 1);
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
        const double w0 = e.real(40), w1 = e.real(41);
        std::vector<Vertex> vs;
        for (const DxfRecord& v : e.followers) {
            if (v.integer(70) & 16) continue;  // spline frame control point
            vs.push_back({{v.real(10), v.real(20)}, v.real(42), v.real(40, w0), v.real(41, w1)});
        }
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
        for (const DxfGroup& g : e.groups) {
            if (g.code == 40) knots.push_back(number(g));
            if (g.code == 41) weights.push_back(number(g));
            if (g.code == 10) control.push_back({number(g), 0});
            if (g.code == 20 && !control.empty()) control.back().y = number(g);
            if (g.code == 11) fit.push_back({number(g), 0});
            if (g.code == 21 && !fit.empty()) fit.back().y = number(g);
        }
        const auto degree =
            static_cast<std::size_t>(std::clamp<long long>(e.integer(71, 3), 1, 10));
        const bool closed = (e.integer(70) & 1) != 0;
        if (control.size() <= degree || knots.size() != control.size() + degree + 1) {
            if (fit.size() >= 2) {
                stroke(through_points(fit), false, p, ctx);
            } else {
                stroke(control, closed, p, ctx);
            }
            return;
        }
        if (weights.size() != control.size()) weights.assign(control.size(), 1.0);
        const double lo = knots[degree], hi = knots[control.size()];
        if (!(hi > lo)) {
            stroke(control, false, p, ctx);
            return;
        }
        const std::size_t samples = std::clamp<std::size_t>(control.size() * 8, 16, 2000);
        std::vector<Vec2> pts;
        pts.reserve(samples + 1);
        std::vector<double> wx, wy, ww;
        for (std::size_t s = 0; s <= samples; ++s) {
            const double t = lo + (hi - lo) * static_cast<double>(s) / static_cast<double>(samples);
            // de Boor on the span holding t, in homogeneous coordinates.
            std::size_t k = degree;
            while (k + 1 < control.size() && knots[k + 1] <= t) ++k;
            wx.assign(degree + 1, 0);
            wy.assign(degree + 1, 0);
            ww.assign(degree + 1, 0);
            for (std::size_t j = 0; j <= degree; ++j) {
                const std::size_t i = k - degree + j;
                ww[j] = weights[i];
                wx[j] = control[i].x * weights[i];
                wy[j] = control[i].y * weights[i];
            }
            for (std::size_t r = 1; r <= degree; ++r) {
                for (std::size_t j = degree; j >= r; --j) {
                    const std::size_t i = k - degree + j;
                    const double den = knots[i + degree - r + 1] - knots[i];
                    const double a = den == 0 ? 0 : (t - knots[i]) / den;
                    wx[j] = (1 - a) * wx[j - 1] + a * wx[j];
                    wy[j] = (1 - a) * wy[j - 1] + a * wy[j];
                    ww[j] = (1 - a) * ww[j - 1] + a * ww[j];
                }
            }
            if (ww[degree] != 0) pts.push_back({wx[degree] / ww[degree], wy[degree] / ww[degree]});
        }
        stroke(std::move(pts), false, p, ctx);
    }

    // A smooth curve through the points (centripetal Catmull-Rom), for splines given by
    // their fit points alone.
    static std::vector<Vec2> through_points(const std::vector<Vec2>& pts) {
        if (pts.size() < 3) return pts;
        std::vector<Vec2> out{pts[0]};
        constexpr int kSteps = 16;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Vec2 p1 = pts[i], p2 = pts[i + 1];
            const Vec2 p0 = i > 0 ? pts[i - 1] : p1 * 2 - p2 * 1;
            const Vec2 p3 = i + 2 < pts.size() ? pts[i + 2] : p2 * 2 - p1 * 1;
            const auto knot = [](Vec2 a, Vec2 b) {
                return std::max(std::sqrt(std::hypot(b.x - a.x, b.y - a.y)), 1e-12);
            };
            const double t0 = 0, t1 = knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
            for (int s = 1; s <= kSteps; ++s) {
                const double t = t1 + (t2 - t1) * s / kSteps;
                const Vec2 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
                const Vec2 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
                const Vec2 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
                const Vec2 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
                const Vec2 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
                out.push_back(b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1)));
            }
        }
        return out;
    }

    // A raster image is drawn as its frame: the picture itself lives in another file.
    void draw_image_frame(const DxfRecord& e, const Props& p, const Context& ctx) {
        const Vec2 at{e.real(10), e.real(20)};
        const Vec2 u{e.real(11), e.real(21)}, v{e.real(12), e.real(22)};
        const double w = e.real(13), h = e.real(23);
        std::vector<Vec2> frame{at, at + u * w, at + u * w + v * h, at + v * h};
        stroke(std::move(frame), true, p, ctx);
    }

    void draw_hatch(const DxfRecord& e, const Props& p, const Context& ctx) {
        HatchShape shape = read_hatch(e);
        if (shape.loops.empty()) return;
        Props hp = p;
        hp.dashes.clear();
        if (shape.solid) {
            if (shape.gradient_colour) hp.colour = true_colour(*shape.gradient_colour);
            fill(std::move(shape.loops), hp, ctx);
            return;
        }
        HatchLines lines = hatch_pattern_segments(shape);
        dense_hatches_ += lines.cut_short || shape.pattern_cut;
        for (HatchSegment& s : lines.segments) {
            stroke({s.a, s.b}, false, hp, ctx);
        }
    }

    const DxfTextStyle& style_of(const DxfRecord& e) const {
        static const DxfTextStyle kDefault;
        const auto it = doc_.styles.find(upper_name(e.text(7).empty() ? "STANDARD" : e.text(7)));
        return it == doc_.styles.end() ? kDefault : it->second;
    }

    // Places a line in local units and hands it on in drawing units.
    void emit_text(std::u32string text, Vec2 origin, double height, double rotation,
                   double width_factor, double oblique, double width, const Props& p,
                   const Context& ctx) {
        if (text.empty() || !(height > 0)) return;
        const Vec2 x_axis = ctx.m.apply_vector({std::cos(rotation), std::sin(rotation)});
        const Vec2 y_axis = ctx.m.apply_vector({-std::sin(rotation), std::cos(rotation)});
        const double sx = std::hypot(x_axis.x, x_axis.y), sy = std::hypot(y_axis.x, y_axis.y);
        if (!(sx > 0) || !(sy > 0)) return;
        TextLine t;
        t.text = std::move(text);
        t.origin = ctx.m.apply(origin);
        t.height = height * sy;
        t.rotation = std::atan2(x_axis.y, x_axis.x);
        t.width_factor = width_factor * sx / sy;
        t.oblique = oblique;
        t.width = width * sx;
        t.colour = p.colour;
        scene_.items.emplace_back(std::move(t));
    }

    void draw_text(const DxfRecord& e, const Props& p, const Context& ctx, bool attribute) {
        if (attribute && (e.integer(70) & 1)) return;  // invisible attribute
        const DxfTextStyle& style = style_of(e);
        double height = e.real(40, 0);
        if (!(height > 0)) height = style.height > 0 ? style.height : 2.5;
        double wf = e.real(41, style.width_factor);
        if (!(wf > 0)) wf = 1;
        const double oblique = e.real(51, style.oblique) * kPi / 180;
        double rotation = e.real(50) * kPi / 180;
        const std::u32string text = to_u32(doc_.decode(e.text(1)));
        if (text.empty()) return;
        const long long h = e.integer(72);
        const long long v = e.integer(attribute ? 74 : 73);
        Vec2 origin{e.real(10), e.real(20)};
        const Vec2 second = e.find(11) ? Vec2{e.real(11), e.real(21)} : origin;
        double width = measure_(text) * height * wf;
        if (h == 3 || h == 5) {  // aligned or fit between the two points
            const Vec2 d = second - origin;
            const double len = std::hypot(d.x, d.y);
            if (len > 0 && width > 0) {
                rotation = std::atan2(d.y, d.x);
                if (h == 3) height *= len / width;
                wf *= len / width;
                width = len;
            }
        } else if (h != 0 || v != 0) {
            double dx = 0, dy = 0;
            if (h == 1 || h == 4) dx = -width / 2;
            if (h == 2) dx = -width;
            if (v == 1) dy = 0.2 * height;
            if (v == 2 || h == 4) dy = -height / 2;
            if (v == 3) dy = -height;
            origin = second + Vec2{dx * std::cos(rotation) - dy * std::sin(rotation),
                                   dx * std::sin(rotation) + dy * std::cos(rotation)};
        }
        emit_text(text, origin, height, rotation, wf, oblique, width, p, ctx);
    }

    // Breaks a paragraph so that no line is wider than the limit (where it can break).
    std::vector<std::u32string> wrap(const std::u32string& paragraph, double limit_em) const {
        if (!(limit_em > 0)) return {paragraph};
        std::vector<std::u32string> lines;
        std::u32string line;
        double width = 0;  // of line, kept as characters are added
        std::size_t last_break = std::u32string::npos;
        for (const char32_t c : paragraph) {
            line += c;
            width += measure_(std::u32string_view(&c, 1));
            if (c == U' ' || is_cjk(c)) last_break = line.size();
            if (line.size() > 1 && width > limit_em * 1.001 && last_break != std::u32string::npos &&
                last_break < line.size()) {
                std::u32string rest = line.substr(last_break);
                line.resize(last_break);
                while (!line.empty() && line.back() == U' ') line.pop_back();
                lines.push_back(std::move(line));
                line = std::move(rest);
                width = measure_(line);
                last_break = std::u32string::npos;
            }
        }
        lines.push_back(std::move(line));
        return lines;
    }

    void draw_mtext(const DxfRecord& e, const Props& p, const Context& ctx) {
        std::string raw;
        for (const DxfGroup& g : e.groups) {
            if (g.code == 3) raw += g.text;
        }
        raw += e.text(1);
        const DxfTextStyle& style = style_of(e);
        double height = e.real(40, 0);
        if (!(height > 0)) height = style.height > 0 ? style.height : 2.5;
        double rotation = e.real(50) * kPi / 180;
        if (e.find(11)) {
            const double dx = e.real(11), dy = e.real(21);
            if (dx != 0 || dy != 0) rotation = std::atan2(dy, dx);
        }
        const double wf = style.width_factor > 0 ? style.width_factor : 1;
        const double limit = e.real(41, 0) / (height * wf);
        std::vector<std::u32string> lines;
        for (const std::string& paragraph : mtext_paragraphs(doc_.decode(raw))) {
            for (auto& l : wrap(to_u32(paragraph), limit)) lines.push_back(std::move(l));
        }
        const long long attach = std::clamp<long long>(e.integer(71, 1), 1, 9);
        const double step = height * kLineSpacing * std::clamp(e.real(44, 1), 0.25, 4.0);
        const double block = static_cast<double>(lines.size() - 1) * step + height;
        const long long row = (attach - 1) / 3, col = (attach - 1) % 3;
        double first = -height;  // top attachment: the first baseline one height down
        if (row == 1) first += block / 2;
        if (row == 2) first += block;
        const Vec2 at{e.real(10), e.real(20)};
        const double cs = std::cos(rotation), sn = std::sin(rotation);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double width = measure_(lines[i]) * height * wf;
            const double dx = col == 1 ? -width / 2 : col == 2 ? -width : 0;
            const double dy = first - static_cast<double>(i) * step;
            emit_text(lines[i], at + Vec2{dx * cs - dy * sn, dx * sn + dy * cs}, height, rotation,
                      wf, style.oblique * kPi / 180, width, p, ctx);
        }
    }

    void draw_insert(const DxfRecord& e, const Props& p, const Context& ctx) {
        const std::string name = upper_name(e.text(2));
        const auto it = doc_.blocks.find(name);
        if (it != doc_.blocks.end()) {
            const double sx = e.real(41, 1), sy = e.real(42, 1), rot = e.real(50);
            const auto columns = std::clamp<long long>(e.integer(70, 1), 1, 100000);
            const auto rows = std::clamp<long long>(e.integer(71, 1), 1, 100000);
            const double cs = e.real(44), rs = e.real(45);
            const double t = rot * kPi / 180;
            const Vec2 at{e.real(10), e.real(20)};
            const Vec2 base{it->second.base_x, it->second.base_y};
            for (long long r = 0; r < rows && !stopped_; ++r) {
                for (long long c = 0; c < columns && !stopped_; ++c) {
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
            draw(attrib, ctx);
        }
    }

    void draw_block(const std::string& name, const Affine& placement, const Props& p,
                    const Context& ctx) {
        const auto it = doc_.blocks.find(name);
        if (it == doc_.blocks.end() || !spend()) return;
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            if (std::find(noted_.begin(), noted_.end(), name) == noted_.end()) {
                noted_.push_back(name);
                scene_.notes.push_back("块 " + to_valid_utf8(name) + " 引用自身，只绘制一次");
            }
            return;
        }
        Context inner;
        inner.m = placement.then(ctx.m);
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
        double y = -height;
        for (const std::string& paragraph : mtext_paragraphs(doc_.decode(text))) {
            std::u32string line = to_u32(paragraph);
            const double width = measure_(line) * height;
            emit_text(std::move(line), text_at + Vec2{0, y}, height, 0, 1, 0, width, p, ctx);
            y -= height * kLineSpacing;
        }
    }

    const DxfDocument& doc_;
    const TextMeasure& measure_;
    Scene scene_;
    std::vector<std::string> stack_;
    std::vector<std::string> noted_;
    std::size_t max_entities_;
    std::size_t drawn_ = 0;
    bool stopped_ = false;
    std::size_t dense_hatches_ = 0;
    std::vector<std::string> long_patterns_;  // line types already noted
    const CancelFlag* cancel_;
};

}  // namespace

Scene build_scene(const DxfDocument& doc, const TextMeasure& measure, std::size_t max_entities,
                  const CancelFlag* cancel) {
    Scene scene = SceneBuilder(doc, measure, max_entities, cancel).run(false);
    if (scene.items.empty()) {
        // A drawing kept wholly on its layout sheets: show those.
        scene = SceneBuilder(doc, measure, max_entities, cancel).run(true);
    }
    return scene;
}

}  // namespace kestrova
