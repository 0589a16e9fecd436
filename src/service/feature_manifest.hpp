#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "feature_manifest_data.hpp"
#include "service/convert_request.hpp"
#include "service/feature_definition.hpp"

namespace kestrova {

// Every feature of the manifest, in catalogue order.
constexpr std::span<const FeatureSpec> feature_specs() {
    return generated::kFeatureSpecs;
}

// The feature with this exact id, or nullptr.
const FeatureSpec* find_feature_spec(std::string_view id);

// Whether a JSON value has the type the option is read as: a string for select and text
// options, a number for number options.
bool option_value_fits(const OptionSpec& option, const nlohmann::json& value);

// The request with every declared option of a type the converter cannot read removed, so the
// option counts as absent exactly as the typed lookups treat it. Undeclared keys pass unchanged.
// An absent option shown only under a condition that the request meets gets its manifest
// default, so every front end runs with the defaults the window shows.
ConvertRequest with_typed_options(const ConvertRequest& request, const FeatureSpec& manifest_entry);

}  // namespace kestrova
