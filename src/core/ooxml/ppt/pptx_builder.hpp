#pragma once

#include <vector>

#include "core/ooxml/package.hpp"
#include "core/page_text/page_text.hpp"

namespace kestrova {

// The 9 + 2n parts of the presentation: one slide per page, titled "Slide {k}", with one
// paragraph per non-blank line of the page.
std::vector<PackageEntry> build_pptx_entries(const PageText& pages);

}  // namespace kestrova
