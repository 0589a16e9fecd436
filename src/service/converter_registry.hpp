#pragma once

#include <span>
#include <string_view>

#include "service/converter.hpp"

namespace kestrova {

struct FeatureEntry {
    std::string_view id;
    ConverterFn run;
    // All inputs make one output; otherwise each input is converted on its own.
    bool joins_inputs = false;
    // A user-given output name names the output; several inputs number it by position.
    bool named_by_output_name = false;
};

// The converter of every feature, in catalogue order.
std::span<const FeatureEntry> feature_table();
const FeatureEntry* find_feature_entry(std::string_view feature);
ConverterFn find_converter(std::string_view feature);

}  // namespace kestrova
