/*
 * Checks convex_pieces, which splits one simple outline into convex pieces or refuses to. For each
 * accepted outline the pieces must all turn left, number at most two per reflex corner plus one,
 * add up to the outline's area, and cover each grid sample exactly as often as the outline does.
 * Bow ties, overlong outlines and flat outlines test the refusals and the empty result.
 */
#include "core/cad/convex_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kestrova {
namespace {

using layout::Point;
using Outline = std::vector<Point>;

// Positive when the outline runs counter-clockwise.
double twice_area(const Outline& o) {
    double sum = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const Point p = o[i];
        const Point q = o[(i + 1) % o.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

bool contains(const Outline& o, Point p) {
    bool odd = false;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const Point a = o[i];
        const Point b = o[(i + 1) % o.size()];
        if ((a.y <= p.y) != (b.y <= p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
            odd = !odd;
        }
    }
    return odd;
}

// Alternates radius 10 and 4 over 2 * tips points, so each of the tips inner points is a reflex
// corner.
Outline star(int tips) {
    Outline out;
    for (int k = 0; k < 2 * tips; ++k) {
        const double r = k % 2 == 0 ? 10 : 4;
        const double a = k * std::numbers::pi / tips;
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

TEST(ConvexPieces, SplitSimpleOutlinesIntoConvexPiecesThatTileThem) {
    // Listed clockwise, so pieces that must turn left show that the output is reoriented.
    const Outline l_clockwise{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    // A comb with three teeth, and a square whose sides carry extra points along them.
    const Outline comb{{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
                       {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    const Outline square{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    struct Case {
        std::string name;
        Outline outline;
        std::size_t most_pieces;  // at most two per reflex corner, and one
    };
    const Case cases[] = {
        {"l", l_clockwise, 3},     {"comb", comb, 9},     {"star", star(5), 11},
        {"star 30", star(30), 61}, {"square", square, 1},
    };
    for (const auto& c : cases) {
        const auto pieces = convex_pieces(c.outline);
        ASSERT_TRUE(pieces) << c.name;
        EXPECT_LE(pieces->size(), c.most_pieces) << c.name;
        double total = 0;
        for (const Outline& piece : *pieces) {
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const Point a = piece[i];
                const Point b = piece[(i + 1) % piece.size()];
                const Point d = piece[(i + 2) % piece.size()];
                EXPECT_GE((b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x), -1e-9)
                    << c.name << ": a piece turns right";
            }
            total += twice_area(piece);
        }
        // Every piece turns left and so has positive area, which must match the absolute area of
        // an outline of either winding.
        EXPECT_NEAR(total, std::abs(twice_area(c.outline)), 1e-9) << c.name;
        // Every point of the outline lies in exactly one piece (off-grid, away from edges).
        for (double x = -10.013; x < 10; x += 0.097) {
            for (double y = -10.011; y < 10; y += 0.089) {
                int in = 0;
                for (const Outline& piece : *pieces) in += contains(piece, {x, y}) ? 1 : 0;
                EXPECT_EQ(in, contains(c.outline, {x, y}) ? 1 : 0)
                    << c.name << " at " << x << "," << y;
                // Ends the test at the first mismatch, which would otherwise repeat at thousands
                // of grid points.
                if (HasFailure()) return;
            }
        }
    }
}

TEST(ConvexPieces, RefusesWhatItCannotSplit) {
    // A bow tie crosses itself; a 100-point star is past the bound.
    EXPECT_FALSE(convex_pieces({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
    EXPECT_FALSE(convex_pieces(star(50)));
    // A flat outline encloses nothing.
    const auto flat = convex_pieces({{0, 0}, {1, 0}, {2, 0}, {1, 0}});
    // Here the result holds a value but is empty, unlike the refusals above, which hold none.
    ASSERT_TRUE(flat);
    EXPECT_TRUE(flat->empty());
}

}  // namespace
}  // namespace kestrova
