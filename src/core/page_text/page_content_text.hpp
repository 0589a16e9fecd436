#pragma once

#include <functional>
#include <optional>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>

#include "core/page_text/font_decoder.hpp"

namespace kestrova {

// The decoder of a font resource of the page by its name ("/F1"); null when there is none.
using FontLookup = std::function<const FontDecoder*(const std::string& resource_name)>;

// The text of a page's content operations (all its content streams joined): shown strings
// decoded with the current font, line feeds at T*, ET, ' and ". Nothing when the page must
// contribute nothing: its content cannot be obtained, decoded or parsed, or a Tf has no operand.
std::optional<std::string> collect_page_text(QPDFPageObjectHelper page, const FontLookup& fonts);

}  // namespace kestrova
