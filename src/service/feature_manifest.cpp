#include "service/feature_manifest.hpp"

#include <algorithm>

namespace kestrova {

const FeatureSpec* find_feature_spec(std::string_view id) {
    const auto specs = feature_specs();
    const auto it =
        std::find_if(specs.begin(), specs.end(), [&](const FeatureSpec& s) { return s.id == id; });
    return it == specs.end() ? nullptr : &*it;
}

bool option_value_fits(const OptionSpec& option, const nlohmann::json& value) {
    switch (option.type) {
        case OptionType::Number:
            return value.is_number();
        case OptionType::Select:
        case OptionType::Text:
            return value.is_string();
    }
    return false;
}

ConvertRequest with_typed_options(const ConvertRequest& request,
                                  const FeatureSpec& manifest_entry) {
    ConvertRequest typed = request;
    for (const OptionSpec& option : manifest_entry.options) {
        const auto it = typed.options.find(std::string(option.key));
        if (it != typed.options.end() && !option_value_fits(option, it->second)) {
            typed.options.erase(it);
        }
    }
    return typed;
}

}  // namespace kestrova
