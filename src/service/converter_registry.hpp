#pragma once

#include <span>
#include <string_view>

#include "service/converter.hpp"

namespace kestrova {

struct FeatureEntry {
    std::string_view id;
    ConverterFn run;
};

// The converter of every feature, in catalogue order.
std::span<const FeatureEntry> feature_table();
ConverterFn find_converter(std::string_view feature);

}  // namespace kestrova
