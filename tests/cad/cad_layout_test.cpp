/*
 * Checks drawing_bounds, which folds DXF entities into one box, and fit_to_page, which turns that
 * box into a FitTransform on a 210 x 297 page. Empty polylines and skipped entities add nothing,
 * empty text still adds its anchor and height, and an entity whose extent is not finite is dropped
 * whole. The fit must keep a 15-unit margin, take its scale from the tighter axis and centre the
 * drawing.
 */
#include "core/cad/cad_layout.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DrawingBounds, WhatEachKindContributes) {
    const std::vector<DxfEntity> entities{
        DxfLine{{1, 2}, {3, -4}},
        DxfArc{{10, 10}, 2, 0, 90},             // the whole circle, not just the arc
        DxfPolyline{false, {}},                 // nothing
        DxfSkipped{"SPLINE"},                   // nothing
        DxfText{{20, 0}, 5, " \u4e2d\u6587 "},  // 4 characters: 0.6 * 5 * 4 = 12 wide
    };
    // The line gives x 1..3 and y -4..2, the arc's whole circle 8..12 on both axes, and the text x
    // 20..32 and y 0..5, so the box is x 1..32 and y -4..12.
    const DrawingBounds b = drawing_bounds(entities);
    EXPECT_TRUE(b.any);
    EXPECT_EQ(b.min_x, 1);
    EXPECT_EQ(b.min_y, -4);
    EXPECT_DOUBLE_EQ(b.max_x, 32);
    EXPECT_EQ(b.max_y, 12);
}

TEST(DrawingBounds, EmptyTextCountsAndUnsupportedDoesNot) {
    EXPECT_FALSE(drawing_bounds({DxfSkipped{"INSERT"}, DxfPolyline{true, {}}}).any);
    // Empty text has no width but still spans its height: x stays at 3 and y runs from 4 to 6.
    const DrawingBounds b = drawing_bounds({DxfText{{3, 4}, 2, ""}});
    EXPECT_TRUE(b.any);
    EXPECT_EQ(b.min_x, 3);
    EXPECT_EQ(b.max_x, 3);
    EXPECT_EQ(b.max_y, 6);
}

TEST(DrawingBounds, EntitiesThatAreNotFiniteAreLeftOut) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        DxfEntity entity;
    };
    const Case cases[] = {
        {"NaN end point", DxfLine{{kNaN, 5}, {2, 3}}},
        {"infinite coordinate", DxfLine{{0, 0}, {kInf, 1}}},
        {"line whose length overflows", DxfLine{{-1e308, 0}, {1e308, 0}}},
        {"circle whose diameter overflows", DxfCircle{{0, 0}, 1e308}},
        {"text of infinite height", DxfText{{1, 1}, kInf, "x"}},
        {"text whose width overflows", DxfText{{1, 1}, 1e308, "long text"}},
        {"polyline with one bad vertex", DxfPolyline{true, {{0, 0}, {kNaN, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(drawing_bounds({c.entity}).any);
        // The finite line alone sets the box, so the dropped entity must neither widen nor shrink
        // it.
        const DrawingBounds b = drawing_bounds({DxfLine{{-2, -3}, {4, 5}}, c.entity});
        EXPECT_EQ(b.min_x, -2);
        EXPECT_EQ(b.min_y, -3);
        EXPECT_EQ(b.max_x, 4);
        EXPECT_EQ(b.max_y, 5);
    }
}

TEST(FitToPage, FiniteEntitiesFarApartStillFit) {
    DrawingBounds b;
    b.add(-1e308, 0);
    b.add(1e308, 1);
    // The width 2e308 is beyond the largest double, yet the scale must stay positive and the two
    // ends must land on the margins 15 and 195.
    const FitTransform fit = fit_to_page(b, 210, 297);
    EXPECT_GT(fit.scale, 0);
    EXPECT_NEAR(fit.x(-1e308), 15, 1e-6);
    EXPECT_NEAR(fit.x(1e308), 195, 1e-6);
    EXPECT_NEAR(fit.y(0.5), 148.5, 1e-6);
}

TEST(FitToPage, CentresInsideTheMargin) {
    DrawingBounds b;
    b.add(0, 0);
    b.add(100, 50);
    const FitTransform fit = fit_to_page(b, 210, 297);
    EXPECT_DOUBLE_EQ(fit.scale, 1.8);  // width limits: 180 / 100
    EXPECT_DOUBLE_EQ(fit.x(0), 15);
    EXPECT_DOUBLE_EQ(fit.x(100), 195);
    // The usable height is 297 - 2 * 15 = 267; at scale 1.8 the drawing is 90 high and is centred
    // on 148.5.
    EXPECT_DOUBLE_EQ((fit.y(0) + fit.y(50)) / 2, 148.5);
}

TEST(FitToPage, VerticalLineIsScaledByItsHeightAndCentred) {
    DrawingBounds b;
    b.add(5, 0);
    b.add(5, 100);
    const FitTransform fit = fit_to_page(b, 210, 297);
    // The height decides here: 267 / 100 = 2.67, far below 180 over the floored width.
    EXPECT_DOUBLE_EQ(fit.scale, 2.67);
    EXPECT_NEAR(fit.x(5), 105, 1e-5);  // the width is floored at 0.000001, not zero
    EXPECT_DOUBLE_EQ(fit.y(0), 15);
    EXPECT_DOUBLE_EQ(fit.y(100), 282);
}

}  // namespace
}  // namespace kestrova
