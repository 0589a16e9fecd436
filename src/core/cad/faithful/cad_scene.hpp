#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrova {

struct Vec2 {
    double x = 0;
    double y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, double k) {
    return {a.x * k, a.y * k};
}

// x' = a·x + c·y + e, y' = b·x + d·y + f: how a block's units land in the drawing.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // Lengths grow by this factor on average (square root of the area scale).
    double length_scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
    Affine then(const Affine& outer) const {
        return {outer.a * a + outer.c * b,           outer.b * a + outer.d * b,
                outer.a * c + outer.c * d,           outer.b * c + outer.d * d,
                outer.a * e + outer.c * f + outer.e, outer.b * e + outer.d * f + outer.f};
    }
    static Affine insert(Vec2 at, double sx, double sy, double rotation_deg, Vec2 base) {
        const double t = rotation_deg * 3.14159265358979323846 / 180;
        const double cs = std::cos(t), sn = std::sin(t);
        Affine m{sx * cs, sx * sn, -sy * sn, sy * cs, 0, 0};
        const Vec2 shifted = m.apply_vector(base);
        m.e = at.x - shifted.x;
        m.f = at.y - shifted.y;
        return m;
    }
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A stroked path in drawing units. The dash pattern is in drawing units too (positive dash,
// negative gap, zero dot); width_units > 0 is a polyline's own width, which wins over the
// line weight.
struct Stroke {
    std::vector<Vec2> points;
    bool closed = false;
    Rgb colour;
    double weight_mm = 0.25;
    double width_units = 0;
    std::vector<double> dashes;
};

// Filled with the even-odd rule.
struct Fill {
    std::vector<std::vector<Vec2>> loops;
    Rgb colour;
};

// One line of text, already aligned: origin is the left end of its baseline.
struct TextLine {
    std::u32string text;
    Vec2 origin;
    double height = 1;    // drawing units
    double rotation = 0;  // radians
    double width_factor = 1;
    double oblique = 0;  // radians
    double width = 0;    // drawing units, as measured
    // The glyphs' up direction is clockwise from the baseline: the line is seen mirrored.
    bool mirrored = false;
    Rgb colour;
};

using SceneItem = std::variant<Stroke, Fill, TextLine>;

struct Scene {
    std::vector<SceneItem> items;
    std::vector<std::string> notes;  // for the log
    std::size_t model_entities = 0;  // in model space, as the file holds them
};

// Box of everything drawn; items that are not finite are not counted.
struct SceneBox {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    bool any() const { return min_x <= max_x; }
};

bool item_is_finite(const SceneItem& item);
SceneBox scene_box(const Scene& scene);

}  // namespace kestrova
