#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/convert_request.hpp"

namespace kestrova {

// The base the input's output names are built from: its file stem (or the fallback), followed
// by the suffix the run gives this file.
std::string output_stem(const ConvertRequest& request, const std::filesystem::path& input,
                        std::string_view fallback);

// The base a user-given output name stands for: trimmed, only its final path component, cut at
// its last dot (unless that dot comes first). None when absent or nothing is left.
std::optional<std::string> output_name_base(const ConvertRequest& request);
// The same for a name given another way.
std::optional<std::string> output_name_base(std::string_view typed);

}  // namespace kestrova
