#pragma once

#include <string>

#include "core/page_text/page_text.hpp"
#include "core/page_text/primary_extractor.hpp"

namespace kestrova {

using PrimaryExtractor = PrimaryResult (*)(const std::string& path);

// extract_page_texts with the primary extractor given, so its failures can be staged.
PageText extract_page_texts_with(const std::string& path, const ExtractionProfile& profile,
                                 PrimaryExtractor primary);

}  // namespace kestrova
