#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_text/page_text.hpp"

namespace kestrova {

// The fallback reader: walks each page's content operations itself. Throws ConversionError
// with "failed to parse PDF: {error}", "PDF has no pages" (only with check_page_tree) or
// "all pages returned empty text".
PageText read_page_texts_by_objects(const std::string& path, bool check_page_tree,
                                    const std::string& password = {});
// The same for a PDF held in memory.
PageText read_page_texts_by_objects_in_memory(std::string_view bytes, bool check_page_tree);

// For each of the pages (of a loaded document): true when the reader gets no text from it or
// only white space.
std::vector<bool> object_page_blank_flags(const std::vector<QPDFObjectHandle>& pages);

// One page of the page tree as the object-level reader sees it.
struct ObjectPage {
    double width = 0;  // crop box in points, page rotation applied
    double height = 0;
    std::string text;  // empty when the page has no readable text
};

// Every page of the page tree in order, blank and unreadable ones included. Throws
// ConversionError "failed to parse PDF: {error}".
std::vector<ObjectPage> read_pages_by_objects(const std::string& path,
                                              const std::string& password = {});

}  // namespace kestrova
