// Batch name planning on inputs read from the bytes (one path a line; the first byte chooses
// the naming): every planned name is distinct from every other input's output base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/common/files.hpp"
#include "core/common/text.hpp"
#include "service/batch_runner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    kestrova::ConvertRequest request;
    request.feature = "pdf2excel";
    request.outputDir = "/tmp/out";
    for (const std::string_view line : kestrova::split_lines(text)) {
        request.input.emplace_back(line);
    }
    if (request.input.size() > 256) return 0;
    const bool numbered = data[0] & 1;
    if (data[0] & 2) request.outputName = "named";
    const std::vector<kestrova::PlannedName> plan =
        kestrova::plan_output_names(request, kestrova::BatchNaming{numbered});
    if (plan.size() != request.input.size()) std::abort();
    if (numbered && request.outputName) return 0;
    std::set<std::string> bases;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const std::string base =
            kestrova::file_stem_or(std::filesystem::path(request.input[k]), "") +
            plan[k].base_suffix;
        if (!bases.insert(base).second) std::abort();  // two inputs would write one name
    }
    return 0;
}
