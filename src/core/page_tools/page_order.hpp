#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova {

// Reads a page list such as "3, 1-2, 9-" in the order written: pieces separated by commas
// (ASCII or full-width), each a page, a range "a-b" (a <= b) or an open range "a-" up to the
// last page. Pages must lie within 1..page_count; a page named twice throws when
// allow_repeats is false. Throws ConversionError naming the first bad piece, or when the
// text selects nothing.
std::vector<std::uint32_t> parse_page_order(std::string_view text, std::uint32_t page_count,
                                            bool allow_repeats);

}  // namespace kestrova
