/*
 * Builds the base names that output files are named from. The base is either the input's stem plus
 * a per-run suffix, or a name the user typed, reduced to a bare stem.
 */
#include "core/common/output_names.hpp"

#include "core/common/files.hpp"
#include "core/common/text.hpp"

namespace kestrova {

std::string output_stem(const ConvertRequest& request, const std::filesystem::path& input,
                        std::string_view fallback) {
    return file_stem_or(input, fallback) + request.naming.base_suffix;
}

std::optional<std::string> output_name_base(const ConvertRequest& request) {
    if (!request.outputName) return std::nullopt;
    return output_name_base(*request.outputName);
}

std::optional<std::string> output_name_base(std::string_view typed) {
    std::string_view name = trim_unicode_whitespace(typed);
    // Only the final component counts, so the file always lands directly in the output folder.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty()) return std::nullopt;
    // Example: "  reports/Q3.final.pdf " trims to "reports/Q3.final.pdf", loses its folder to give
    // "Q3.final.pdf", then is cut at the last dot to "Q3.final"; ".notes" keeps its leading dot
    // and stays whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace kestrova
