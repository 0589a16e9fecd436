#pragma once

#include <span>
#include <string_view>

namespace kestrova {

// What the feature manifest (features/features.json) says about a feature; the generated
// table in feature_manifest.hpp holds one FeatureSpec per feature, in catalogue order.
enum class OptionType { Select, Number, Text };

struct OptionSpec {
    std::string_view key;
    OptionType type;
    bool hidden;                    // read by the converter but not offered in the window
    std::string_view default_json;  // the default as JSON text; empty when none
    // The option applies only while another option has this value (JSON text); empty key:
    // always.
    std::string_view shown_when_key;
    std::string_view shown_when_json;
};

struct FeatureSpec {
    std::string_view id;
    std::string_view category;
    std::span<const std::string_view> accept;
    bool multiple;
    std::span<const OptionSpec> options;
};

}  // namespace kestrova
