#pragma once

#include <string>
#include <vector>

#include "support/pdf_builder.hpp"

namespace kestrova::testing {

// One page drawn by raw content operators. Every page has the standard fonts /F1 Helvetica,
// /F2 Helvetica-Bold, /F3 Times-Italic and /F4 Courier (WinAnsiEncoding).
struct FixturePage {
    std::string content;
    std::string resources = {};  // more resource entries, e.g. "/XObject << /Im1 7 0 R >>"
    std::string entries = {};    // more page entries, e.g. "/Rotate 90" or "/Annots [...]"
    double width = 595;
    double height = 842;
    std::string fonts = {};  // more font entries, e.g. "/C1 9 0 R"
};

// Catalog, page tree and pages around objects already added to pdf; returns the file bytes.
std::string make_page_pdf(PdfBuilder& pdf, const std::vector<FixturePage>& pages);

}  // namespace kestrova::testing
