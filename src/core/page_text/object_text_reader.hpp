#pragma once

#include <string>

#include "core/page_text/page_text.hpp"

namespace kestrova {

// The fallback reader: walks each page's content operations itself. Throws ConversionError
// with "failed to parse PDF: {error}", "PDF has no pages" (only with check_page_tree) or
// "all pages returned empty text".
PageText read_page_texts_by_objects(const std::string& path, bool check_page_tree);

}  // namespace kestrova
