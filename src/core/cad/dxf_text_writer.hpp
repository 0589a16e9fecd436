#pragma once

#include <string>

#include "core/page_text/page_text.hpp"

namespace kestrova {

// The DXF text of the pages: a fixed head, one TEXT entity per page label and per
// non-blank line, stacked downward, and the tail.
struct DxfTextDocument {
    std::string text;
    std::size_t line_entities = 0;  // page labels not counted
};

DxfTextDocument build_page_text_dxf(const PageText& pages);

}  // namespace kestrova
