/*
 * Checks clip_region, which cuts a fill, given as loops and a fill rule, by every clipping area in
 * force and returns loops around the part that shows. It also checks bridge_holes, which joins
 * holes to their outlines. Results are judged only by the signed area of all loops together and by
 * an even-odd test at chosen points, so loop order and starting vertices do not matter. Further
 * cases require pieces touching at a corner to stay apart, and huge or NaN coordinates to yield
 * finite points.
 */
#include "core/cad/clip_region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kestrova {
namespace {

using layout::Point;
using Loop = std::vector<Point>;

// Runs counter-clockwise with y up when x0 < x1 and y0 < y1, so its shoelace area is positive.
Loop box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A regular polygon with the given point count inscribed in the circle, running counter-clockwise
// from angle 0.
Loop circle(double cx, double cy, double r, int points) {
    Loop out;
    for (int k = 0; k < points; ++k) {
        const double a = 2 * std::numbers::pi * k / points;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// Sums the shoelace terms of every loop, so clockwise loops count as negative; a hole wound
// against its outline is subtracted.
double area(const std::vector<Loop>& loops) {
    double sum = 0;
    for (const Loop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const Point p = loop[i];
            const Point q = loop[(i + 1) % loop.size()];
            sum += (p.x * q.y - q.x * p.y) / 2;
        }
    }
    return sum;
}

// A crossing test over all loops at once: each edge that straddles p's height to the right of p
// flips the answer, so a point inside both an outline and its hole counts as outside.
bool even_odd_holds(const std::vector<Loop>& loops, Point p) {
    bool odd = false;
    for (const Loop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const Point a = loop[i];
            const Point b = loop[(i + 1) % loop.size()];
            if ((a.y <= p.y) != (b.y <= p.y) &&
                p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
                odd = !odd;
            }
        }
    }
    return odd;
}

// An L made of a 200 x 100 bar and a 100 x 100 upright: 20000 + 10000 = 30000.
const Loop kL{{100, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 300}, {100, 300}};

// All clipping areas in a case apply together; the in and out points must fall inside or outside
// the result.
struct Case {
    std::string name;
    std::vector<Loop> fill;
    bool fill_even_odd;
    std::vector<ClipArea> clips;
    double area;
    std::vector<Point> in, out;
};

// n triangles of 0.5 r^2 sin(2 pi / n) each; the disc cases need it because circle() draws
// polygons.
double polygon_area(int points, double r) {
    return 0.5 * points * r * r * std::sin(2 * std::numbers::pi / points);
}

TEST(ClipRegion, FillCutToAnyClippingPathIsTheLoopsAroundWhatShows) {
    // In the first case the box keeps the part of the L with x >= 150: 150..300 by 100..200 gives
    // 15000, and 150..200 by 200..300 gives 5000.
    const Case cases[] = {
        {"concave clip",
         {box(150, 50, 350, 350)},
         true,
         {{{kL}, false}},
         150 * 100 + 50 * 100,
         {{250, 150}, {175, 250}},
         {{250, 250}, {120, 150}, {175, 320}}},
        // Sides the fill shares with the clip are one side of the result, not two.
        {"shared sides",
         {kL},
         true,
         {{{box(100, 100, 300, 300)}, false}},
         30000,
         {{150, 250}},
         {{250, 250}}},
        {"hole in the fill",
         {box(150, 50, 350, 350), box(160, 110, 190, 140)},
         true,
         {{{kL}, false}},
         150 * 100 + 50 * 100 - 30 * 30,
         {{250, 150}},
         {{175, 125}}},
        // Text-shaped: two outlines of one clipping path.
        {"two outlines",
         {box(5, 2, 25, 8)},
         true,
         {{{box(0, 0, 10, 10), box(20, 0, 30, 10)}, false}},
         2 * 5 * 6,
         {{7, 5}, {22, 5}},
         {{15, 5}, {2, 5}}},
        {"ring, even-odd",
         {box(0, 40, 100, 60)},
         true,
         {{{box(0, 0, 100, 100), box(25, 25, 75, 75)}, true}},
         100 * 20 - 50 * 20,
         {{10, 50}, {90, 50}},
         {{50, 50}}},
        // Both outlines run the same way: nonzero fills the middle.
        {"ring, nonzero",
         {box(0, 40, 100, 60)},
         true,
         {{{box(0, 0, 100, 100), box(25, 25, 75, 75)}, false}},
         100 * 20,
         {{50, 50}},
         {}},
        // A fill whose own outlines overlap, filled nonzero then even-odd.
        {"fill nonzero",
         {box(0, 0, 20, 10), box(10, 0, 30, 10)},
         false,
         {{{box(-5, -5, 40, 40)}, false}},
         300,
         {{15, 5}},
         {}},
        {"fill even-odd",
         {box(0, 0, 20, 10), box(10, 0, 30, 10)},
         true,
         {{{box(-5, -5, 40, 40)}, false}},
         200,
         {{5, 5}, {25, 5}},
         {{15, 5}}},
        {"clip of 200 points",
         {box(0, 0, 100, 100)},
         true,
         {{{circle(0, 0, 50, 200)}, false}},
         polygon_area(200, 50) / 4,
         {{10, 10}, {30, 30}},
         {{40, 40}, {-10, 10}}},
        // Two clipping paths in force: three quarters of the disc.
        {"two clips",
         {box(0, 0, 400, 400)},
         true,
         {{{circle(200, 200, 100, 256)}, false}, {{kL}, false}},
         0.75 * polygon_area(256, 100),
         {{150, 150}, {150, 250}, {250, 150}},
         {{250, 250}}},
        {"nothing inside", {box(500, 500, 600, 600)}, true, {{{kL}, false}}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const auto loops = clip_region(c.fill, c.fill_even_odd, c.clips);
        // The tolerance is relative, with a floor of 1 so that the zero-area case still has a
        // margin.
        EXPECT_NEAR(area(loops), c.area, 1e-6 * std::max(c.area, 1.0)) << c.name;
        for (const Point p : c.in) {
            EXPECT_TRUE(even_odd_holds(loops, p)) << c.name << " " << p.x << "," << p.y;
        }
        for (const Point p : c.out) {
            EXPECT_FALSE(even_odd_holds(loops, p)) << c.name << " " << p.x << "," << p.y;
        }
    }
}

TEST(ClipRegion, PiecesTouchingAtACornerStaySeparateLoops) {
    // The two clip squares meet only at (10, 10), and the result must not join them through that
    // corner.
    const auto loops = clip_region({box(-5, -5, 25, 25)}, true,
                                   {{{box(0, 0, 10, 10), box(10, 10, 20, 20)}, false}});
    ASSERT_EQ(loops.size(), 2u);
    for (const Loop& loop : loops) {
        EXPECT_EQ(loop.size(), 4u);
        // A positive area also shows that each piece runs counter-clockwise.
        EXPECT_NEAR(area({loop}), 100, 1e-6);
    }
}

TEST(ClipRegion, HolesAreJoinedToTheirOutlineForOneOutlinePerPiece) {
    // A ring beside a plain square: the ring becomes one outline with its hole joined in.
    const auto loops =
        clip_region({box(0, 0, 200, 100)}, true,
                    {{{box(0, 0, 100, 100), box(25, 25, 75, 75), box(150, 0, 200, 50)}, true}});
    // bridge_holes must leave two polygons: the ring, with more than four points and an area of
    // 7500, and the 50 x 50 square.
    const auto polygons = bridge_holes(loops);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_NEAR(area(polygons), 100 * 100 - 50 * 50 + 50 * 50, 1e-6);
    for (const Loop& polygon : polygons) {
        const bool ring = polygon.size() > 4;
        EXPECT_NEAR(area({polygon}), ring ? 7500 : 2500, 1e-6);
        EXPECT_EQ(even_odd_holds({polygon}, {50, 50}), false);
        EXPECT_EQ(even_odd_holds({polygon}, {10, 50}), ring);
        EXPECT_EQ(even_odd_holds({polygon}, {175, 25}), !ring);
    }
}

TEST(ClipRegion, PointsBeyondAnyPageOrNoNumberGiveFiniteLoops) {
    const double nan = std::nan("");
    // Coordinates of 1e300 and a NaN, used once as a nonzero fill and once as an even-odd clip
    // against the same 20 x 20 box.
    const Loop hostile{{0, 0}, {1e300, 0}, {nan, 5}, {0, 1e300}};
    for (const auto& loops : {clip_region({hostile}, false, {{{box(-10, -10, 10, 10)}, false}}),
                              clip_region({box(-10, -10, 10, 10)}, true, {{{hostile}, true}})}) {
        EXPECT_FALSE(loops.empty());
        for (const Loop& loop : loops) {
            for (const Point p : loop) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

}  // namespace
}  // namespace kestrova
