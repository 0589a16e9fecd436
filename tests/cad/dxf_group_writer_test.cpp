/*
 * Checks format_dxf_real against a table. Output is fixed notation with at least one decimal and
 * at most six for 1/3; negative zero, values below that precision and NaN are all written as 0.0.
 */
#include "core/cad/dxf_group_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

TEST(DxfReal, FixedNotationWithAtLeastOneDecimal) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {3.0, "3.0"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.333333"},
        {1e-7, "0.0"},
        {-1e-7, "0.0"},
        {123456789.5, "123456789.5"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_dxf_real(value), text) << value;
}

}  // namespace
}  // namespace kestrova
