#include "core/page_text/page_text.hpp"

#include <cstdio>
#include <functional>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/page_text/extraction_pipeline.hpp"
#include "core/page_text/object_text_reader.hpp"

namespace kestrova {
namespace {

// One whole line per failure, written at once so concurrent runs do not interleave.
void diagnostic(const ExtractionProfile& profile, const std::string& what) {
    const std::string line =
        std::string(profile.log_tag) + " " + what + "; falling back to the object-level reader\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

PageText extract_with_password(const std::string& path, const ExtractionProfile& profile,
                               const std::function<PrimaryResult(const std::string&)>& primary,
                               const std::string& password) {
    PrimaryResult result;
    bool panicked = false;
    try {
        result = primary(path);
    } catch (...) {
        // The guard: whatever the extractor throws must end neither the process nor the run.
        panicked = true;
    }
    if (panicked || result.error) {
        diagnostic(profile, panicked ? "primary text extractor panicked"
                                     : "primary text extractor failed: " + *result.error);
        return read_page_texts_by_objects(path, profile.check_page_tree, password);
    }
    PageText pages;
    for (std::string& text : result.pages) {
        if (!is_blank(text)) pages.push_back(std::move(text));
    }
    // Blank everywhere is an answer, not a failure: the fallback is not asked.
    if (pages.empty()) throw ConversionError(std::string(profile.all_blank_message));
    return pages;
}

}  // namespace

PageText extract_page_texts_with(const std::string& path, const ExtractionProfile& profile,
                                 PrimaryExtractor primary) {
    return extract_with_password(path, profile, primary, {});
}

PageText extract_page_texts(const std::string& path, const ExtractionProfile& profile,
                            const std::string& password) {
    return extract_with_password(
        path, profile,
        [&password](const std::string& file) { return run_primary_extractor(file, password); },
        password);
}

}  // namespace kestrova
