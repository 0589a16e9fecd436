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
    const DrawingBounds b = drawing_bounds(entities);
    EXPECT_TRUE(b.any);
    EXPECT_EQ(b.min_x, 1);
    EXPECT_EQ(b.min_y, -4);
    EXPECT_DOUBLE_EQ(b.max_x, 32);
    EXPECT_EQ(b.max_y, 12);
}

TEST(DrawingBounds, EmptyTextCountsAndUnsupportedDoesNot) {
    EXPECT_FALSE(drawing_bounds({DxfSkipped{"INSERT"}, DxfPolyline{true, {}}}).any);
    const DrawingBounds b = drawing_bounds({DxfText{{3, 4}, 2, ""}});
    EXPECT_TRUE(b.any);
    EXPECT_EQ(b.min_x, 3);
    EXPECT_EQ(b.max_x, 3);
    EXPECT_EQ(b.max_y, 6);
}

TEST(DrawingBounds, NanLosesToANumber) {
    const DrawingBounds b =
        drawing_bounds({DxfLine{{kNaN, 5}, {2, kNaN}}, DxfLine{{4, 1}, {kNaN, kNaN}}});
    EXPECT_EQ(b.min_x, 2);
    EXPECT_EQ(b.max_x, 4);
    EXPECT_EQ(b.min_y, 1);
    EXPECT_EQ(b.max_y, 5);
}

TEST(FitToPage, CentresInsideTheMargin) {
    DrawingBounds b;
    b.add(0, 0);
    b.add(100, 50);
    const FitTransform fit = fit_to_page(b, 210, 297);
    EXPECT_DOUBLE_EQ(fit.scale, 1.8);  // width limits: 180 / 100
    EXPECT_DOUBLE_EQ(fit.x(0), 15);
    EXPECT_DOUBLE_EQ(fit.x(100), 195);
    EXPECT_DOUBLE_EQ((fit.y(0) + fit.y(50)) / 2, 148.5);
}

TEST(FitToPage, VerticalLineIsScaledByItsHeightAndCentred) {
    DrawingBounds b;
    b.add(5, 0);
    b.add(5, 100);
    const FitTransform fit = fit_to_page(b, 210, 297);
    EXPECT_DOUBLE_EQ(fit.scale, 2.67);
    EXPECT_NEAR(fit.x(5), 105, 1e-5);  // the width is floored at 0.000001, not zero
    EXPECT_DOUBLE_EQ(fit.y(0), 15);
    EXPECT_DOUBLE_EQ(fit.y(100), 282);
}

}  // namespace
}  // namespace kestrova
