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
    // A conditional option left out while its condition holds takes its default, as the window
    // would have sent it. Unconditional options stay absent: absence has its own meaning there
    // (no layout is the basic layout).
    for (const OptionSpec& option : manifest_entry.options) {
        if (option.shown_when_key.empty() || option.default_json.empty()) continue;
        const std::string key(option.key);
        if (typed.options.contains(key)) continue;
        const auto control = typed.options.find(std::string(option.shown_when_key));
        if (control == typed.options.end() ||
            control->second != nlohmann::json::parse(option.shown_when_json)) {
            continue;
        }
        typed.options[key] = nlohmann::json::parse(option.default_json);
    }
    return typed;
}

}  // namespace kestrova
