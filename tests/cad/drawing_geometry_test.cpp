/*
 * Checks fit_circle, which recognises a run of cubic Béziers as a full circle or an arc, and the
 * path steps to_subpaths, stroke_shapes and fill_outlines. Paths are built with the segment
 * helpers, split into subpaths under a PagePlacement, then either turned into drawing shapes for
 * stroking or flattened into outlines for filling. The stroke tests fix which shape each kind of
 * path becomes and where spline control points land; the fill test bounds the flattening error.
 */
#include "core/cad/drawing_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kestrova {
namespace {

using layout::PathSegment;
using layout::PathShape;
using layout::Point;
using Kind = PathSegment::Kind;

// Handle length of the usual Bézier quarter circle.
constexpr double kQuarter = 0.5523;

// The arc from a0 to a1 degrees (either direction, at most 90 degrees) as one Bézier.
CubicBezier arc_bezier(Point c, double r, double a0, double a1) {
    const double t0 = a0 * std::numbers::pi / 180, t1 = a1 * std::numbers::pi / 180;
    // The handle length is 4/3 tan(sweep / 4); for 90 degrees that is 4/3 * 0.41421 = 0.5523, the
    // kQuarter value. A negative sweep makes k negative, which turns the handles the other way.
    const double k = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
    const Point p0{c.x + r * std::cos(t0), c.y + r * std::sin(t0)};
    const Point p1{c.x + r * std::cos(t1), c.y + r * std::sin(t1)};
    // Each handle leaves its end point along the circle's tangent, k * r long.
    return {p0,
            {p0.x - k * r * std::sin(t0), p0.y + k * r * std::cos(t0)},
            {p1.x + k * r * std::sin(t1), p1.y - k * r * std::cos(t1)},
            p1};
}

std::vector<CubicBezier> arc_run(Point c, double r, double from, double to, int pieces) {
    std::vector<CubicBezier> run;
    // Splits from..to into equal sweeps of one Bézier each; 30..390 in 8 pieces gives 45 degrees
    // per piece.
    for (int i = 0; i < pieces; ++i) {
        run.push_back(arc_bezier(c, r, from + (to - from) * i / pieces,
                                 from + (to - from) * (i + 1) / pieces));
    }
    return run;
}

// The four-segment circle as drawing programs write it, with a fixed handle factor.
std::vector<CubicBezier> handle_circle(Point c, double r, double k) {
    // Top, right, bottom, left: clockwise with y up, against the direction of arc_run for rising
    // angles.
    const Point top{c.x, c.y + r}, right{c.x + r, c.y}, bottom{c.x, c.y - r}, left{c.x - r, c.y};
    return {{top, {c.x + k * r, c.y + r}, {c.x + r, c.y + k * r}, right},
            {right, {c.x + r, c.y - k * r}, {c.x + k * r, c.y - r}, bottom},
            {bottom, {c.x - k * r, c.y - r}, {c.x - r, c.y - k * r}, left},
            {left, {c.x - r, c.y + k * r}, {c.x - k * r, c.y + r}, top}};
}

TEST(FitCircle, RecognisesCirclesAndArcsOnly) {
    struct Case {
        const char* name;
        std::vector<CubicBezier> run;
        bool circular;
        bool full;
        double start, end;  // degrees, when an arc
    };
    const Point c{10, 20};
    // Stretching every point's y distance from the centre by 1.01 makes an ellipse, which
    // fit_circle must reject.
    auto squashed = handle_circle(c, 5, kQuarter);
    for (auto& b : squashed) {
        for (Point* p : {&b.p0, &b.c1, &b.c2, &b.p1}) p->y = c.y + (p->y - c.y) * 1.01;
    }
    // Arcs must come back counter-clockwise, with angles in 0..360: 180 to 0 drawn clockwise reads
    // 0..180, and -30..40 reads 330..40.
    const Case cases[] = {
        {"clockwise four-segment circle", handle_circle(c, 5, kQuarter), true, true, 0, 0},
        {"handle factor 0.551915", handle_circle(c, 5, 0.551915), true, true, 0, 0},
        {"counter-clockwise circle of eight", arc_run(c, 50, 30, 390, 8), true, true, 0, 0},
        {"quarter arc", arc_run(c, 5, 0, 90, 1), true, false, 0, 90},
        {"half turn drawn clockwise", arc_run(c, 5, 180, 0, 2), true, false, 0, 180},
        {"arc across 0 degrees", arc_run(c, 5, -30, 40, 1), true, false, 330, 40},
        {"ellipse 1 % taller", squashed, false, false, 0, 0},
        {"straight curve", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, false, false, 0, 0},
        {"S curve", {{{0, 0}, {1, 1}, {2, -1}, {3, 0}}}, false, false, 0, 0},
        {"two arcs turning opposite ways",
         {arc_bezier({0, 0}, 1, 180, 90), arc_bezier({0, 2}, 1, 270, 360)},
         false,
         false,
         0,
         0},
    };
    for (const auto& tc : cases) {
        const auto fit = fit_circle(tc.run);
        ASSERT_EQ(fit.has_value(), tc.circular) << tc.name;
        if (!fit) continue;
        EXPECT_EQ(fit->full_circle, tc.full) << tc.name;
        // Only the eight-piece circle has radius 50; the other circular cases use 5 about the same
        // centre.
        const double r = tc.name == std::string("counter-clockwise circle of eight") ? 50 : 5;
        EXPECT_NEAR(fit->centre.x, c.x, 1e-6) << tc.name;
        EXPECT_NEAR(fit->centre.y, c.y, 1e-6) << tc.name;
        EXPECT_NEAR(fit->radius, r, 1e-6) << tc.name;
        if (!tc.full) {
            EXPECT_NEAR(fit->start_angle, tc.start, 1e-6) << tc.name;
            EXPECT_NEAR(fit->end_angle, tc.end, 1e-6) << tc.name;
        }
    }
}

PathSegment move(double x, double y) {
    // PathSegment is built as kind, end point, then the two control points, which is why curve()
    // passes its end point first.
    return {Kind::Move, {x, y}, {}, {}};
}
PathSegment line(double x, double y) {
    return {Kind::Line, {x, y}, {}, {}};
}
PathSegment curve(Point c1, Point c2, Point p) {
    return {Kind::Curve, p, c1, c2};
}
PathSegment close() {
    return {Kind::Close, {}, {}, {}};
}

std::vector<PathSegment> segments_of(const std::vector<CubicBezier>& run) {
    std::vector<PathSegment> out{move(run[0].p0.x, run[0].p0.y)};
    for (const auto& b : run) out.push_back(curve(b.c1, b.c2, b.p1));
    return out;
}

std::string kinds(const std::vector<DrawingShape>& shapes) {
    // Indexed by the DrawingShape alternative index, so this order must follow the order of the
    // variant's alternatives.
    static const char* names[] = {"line", "polyline", "circle", "arc", "spline"};
    std::string out;
    for (const auto& s : shapes) {
        if (!out.empty()) out += ' ';
        out += names[s.index()];
        if (const auto* p = std::get_if<DrawingPolyline>(&s)) {
            out += (p->closed ? "(closed " : "(open ") + std::to_string(p->vertices.size()) + ")";
        }
    }
    return out;
}

// The entity chosen does not depend on scale or on the y flip, so any placement will do.
constexpr PagePlacement kIdentityY{0, 0};

TEST(StrokeShapes, ChoosesTheEntityForEachKindOfPath) {
    struct Case {
        const char* name;
        std::vector<PathSegment> segments;
        std::string expected;
    };
    auto rounded = [] {
        // A rounded rectangle: four sides joined by quarter arcs.
        std::vector<PathSegment> s{move(10, 0), line(90, 0)};
        for (const auto& [cx, cy, a0] : {std::tuple{90.0, 10.0, 270.0},
                                         {90.0, 90.0, 0.0},
                                         {10.0, 90.0, 90.0},
                                         {10.0, 10.0, 180.0}}) {
            const auto b = arc_bezier({cx, cy}, 10, a0, a0 + 90);
            s.push_back(curve(b.c1, b.c2, b.p1));
            if (a0 == 270.0) s.push_back(line(100, 90));
            if (a0 == 0.0) s.push_back(line(10, 100));
            if (a0 == 90.0) s.push_back(line(0, 10));
        }
        s.push_back(close());
        return s;
    }();
    auto circle = segments_of(handle_circle({50, 50}, 20, kQuarter));
    circle.push_back(close());
    // In "closed by returning to the start" the repeated start point is not kept, so three
    // vertices remain.
    const Case cases[] = {
        {"one segment", {move(0, 0), line(10, 0)}, "line"},
        {"open run", {move(0, 0), line(10, 0), line(10, 10)}, "polyline(open 3)"},
        {"rectangle",
         {move(0, 0), line(10, 0), line(10, 5), line(0, 5), close()},
         "polyline(closed 4)"},
        {"closed by returning to the start",
         {move(0, 0), line(10, 0), line(10, 5), line(0, 0)},
         "polyline(closed 3)"},
        {"zero-length pieces dropped", {move(0, 0), line(0, 0), line(10, 0), line(10, 0)}, "line"},
        {"two subpaths", {move(0, 0), line(1, 0), move(5, 5), line(6, 6)}, "line line"},
        {"circle", circle, "circle"},
        {"arc", segments_of(arc_run({0, 0}, 10, 0, 120, 2)), "arc"},
        {"free curve", {move(0, 0), curve({1, 1}, {2, -1}, {3, 0})}, "spline"},
        {"curve then straight tail",
         {move(0, 0), curve({1, 1}, {2, -1}, {3, 0}), curve({4, 1}, {5, -1}, {6, 0}), line(9, 0)},
         "spline line"},
        {"rounded rectangle", rounded, "line arc line arc line arc line arc"},
        {"a lone point draws nothing", {move(3, 3), close()}, ""},
    };
    for (const auto& tc : cases) {
        std::vector<DrawingShape> shapes;
        PathShape path;
        path.segments = tc.segments;
        // A path may give several subpaths and each subpath several shapes; all are gathered in
        // order before the comparison.
        for (const auto& subpath : to_subpaths(path, kIdentityY)) {
            for (auto& s : stroke_shapes(subpath)) shapes.push_back(std::move(s));
        }
        EXPECT_EQ(kinds(shapes), tc.expected) << tc.name;
    }
}

TEST(StrokeShapes, SplineControlPointsChainTheCurves) {
    PathShape path;
    path.segments = {move(0, 0), curve({1, 1}, {2, -1}, {3, 0}), curve({4, 1}, {5, 2}, {6, 0})};
    // As the expectations below show, PagePlacement{100, 10} shifts x by 100 mm and flips y
    // against a page 10 pt high.
    const auto shapes = stroke_shapes(to_subpaths(path, PagePlacement{100, 10}).front());
    ASSERT_EQ(shapes.size(), 1u);
    const auto& points = std::get<DrawingSpline>(shapes[0]).control_points;
    // The two curves share their joining point: 1 + 3 * 2 = 7 control points.
    ASSERT_EQ(points.size(), 7u);
    // Mapped to millimetres, y flipped against the page height, x shifted by the page offset.
    const double mm = 25.4 / 72;
    EXPECT_NEAR(points[0].x, 100, 1e-9);
    EXPECT_NEAR(points[0].y, 10 * mm, 1e-9);
    // Point 5 is the second curve's second control point (5, 2): x 100 + 5 mm, y (10 - 2) mm.
    EXPECT_NEAR(points[5].x, 100 + 5 * mm, 1e-9);
    EXPECT_NEAR(points[5].y, 8 * mm, 1e-9);
}

TEST(FillOutlines, FlattensCurvesWithinTheError) {
    PathShape path;
    path.segments = segments_of(handle_circle({0, 0}, 100, kQuarter));
    path.segments.push_back(close());
    path.segments.push_back(move(0, 0));  // a stray point adds no outline
    const auto subpaths = to_subpaths(path, kIdentityY);
    // The flatness is compared below against radii in millimetres; a 100 pt circle is about 35.28
    // mm across the radius.
    const auto outlines = fill_outlines(subpaths, 0.01);
    ASSERT_EQ(outlines.size(), 1u);
    // More than 40 points shows that the curves were subdivided and not replaced by their end
    // points.
    EXPECT_GT(outlines[0].size(), 40u);
    const double r = 100 * 25.4 / 72;
    for (std::size_t i = 0; i < outlines[0].size(); ++i) {
        const Point a = outlines[0][i], b = outlines[0][(i + 1) % outlines[0].size()];
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        // Chord midpoints stay within the flatness (plus the Bézier's own 0.03 %).
        EXPECT_LT(r - std::hypot(mid.x, mid.y), 0.01 + 3e-4 * r);
    }
}

}  // namespace
}  // namespace kestrova
