#pragma once

#include <vector>

#include "core/ooxml/package.hpp"
#include "core/page_text/page_text.hpp"

namespace kestrova {

// The seven parts of the Word package: fixed parts plus "word/document.xml" built from the
// pages (paragraphs at blank lines, line breaks inside them, a page break between pages).
std::vector<PackageEntry> build_docx_entries(const PageText& pages);

}  // namespace kestrova
