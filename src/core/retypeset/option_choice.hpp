#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/common/conversion_error.hpp"
#include "service/convert_request.hpp"

namespace kestrova {

// The value of a text option among its choices, or fallback when it is absent. Throws
// ConversionError "unsupported {what}: {value} (choose a, b or c)" for any other text, so that a
// value the window never offers is not taken silently for the default.
template <typename T, std::size_t N>
T option_choice(const ConvertRequest& request, const char* key, const char* what,
                const std::array<std::pair<const char*, T>, N>& choices, T fallback) {
    const std::optional<std::string> value = option_string(request, key);
    if (!value) return fallback;
    std::string names;
    for (std::size_t i = 0; i < N; ++i) {
        if (*value == choices[i].first) return choices[i].second;
        if (i > 0) names += i + 1 == N ? " or " : ", ";
        names += choices[i].first;
    }
    throw ConversionError("unsupported " + std::string(what) + ": " + *value + " (choose " + names +
                          ")");
}

}  // namespace kestrova
