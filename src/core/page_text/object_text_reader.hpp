#pragma once

#include <string>
#include <string_view>

#include "core/page_text/page_text.hpp"

namespace kestrova {

// The fallback reader: walks each page's content operations itself. Throws ConversionError
// with "failed to parse PDF: {error}", "PDF has no pages" (only with check_page_tree) or
// "all pages returned empty text".
PageText read_page_texts_by_objects(const std::string& path, bool check_page_tree);
// The same for a PDF held in memory.
PageText read_page_texts_by_objects_in_memory(std::string_view bytes, bool check_page_tree);

}  // namespace kestrova
