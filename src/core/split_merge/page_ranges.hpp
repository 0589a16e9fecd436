#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova {

// Reads a page selection such as "1-3, 5, 8-": pieces separated by ASCII commas, each a page
// number or a range "a-b". Returns the selected pages from 1 to highest_page, ascending and
// without duplicates. Throws ConversionError naming the first bad piece, or when nothing is
// selected.
std::vector<std::uint32_t> parse_page_ranges(std::string_view text, std::uint32_t highest_page);

}  // namespace kestrova
