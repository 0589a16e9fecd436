/*
 * Turns comma-separated page numbers and ranges into a sorted page list without duplicates. Range
 * ends are clamped to highest_page, and single pages outside 1..highest_page are dropped.
 */
#include "core/split_merge/page_ranges.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

// An unsigned 32-bit decimal: digits with an optional leading "+", nothing else.
std::optional<std::uint32_t> parse_page_number(std::string_view text) {
    // A lone "+" becomes empty here and is rejected on the next line.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit accumulator cannot wrap; "4294967296" is
        // rejected.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<std::uint32_t> parse_page_ranges(std::string_view text, std::uint32_t highest_page) {
    std::vector<std::uint32_t> pages;
    std::size_t start = 0;
    // Using <= means the piece after the last comma is read, or the whole text when there is no
    // comma; a trailing comma yields an empty piece that is skipped.
    while (start <= text.size()) {
        // find gives npos once no comma remains, and min turns that into text.size().
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece = trim_unicode_whitespace(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;

        if (const std::size_t hyphen = piece.find('-'); hyphen != std::string_view::npos) {
            const auto first = parse_page_number(trim_unicode_whitespace(piece.substr(0, hyphen)));
            const auto last = parse_page_number(trim_unicode_whitespace(piece.substr(hyphen + 1)));
            if (!first || !last) throw ConversionError("页码范围无效：" + std::string(piece));
            // A range starting at 0 selects nothing, like one that runs backwards.
            const std::uint32_t end = std::min(*last, highest_page);
            // With highest_page 5, "3-9" gives 3, 4, 5, and "4-2" gives nothing because the loop
            // never starts.
            if (*first != 0) {
                // A 64-bit counter, so that a range up to the largest page number ends.
                for (std::uint64_t page = *first; page <= end; ++page) {
                    pages.push_back(static_cast<std::uint32_t>(page));
                }
            }
        } else {
            const auto page = parse_page_number(piece);
            if (!page) throw ConversionError("页码无效：" + std::string(piece));
            if (*page >= 1 && *page <= highest_page) pages.push_back(*page);
        }
    }
    // Reached when every piece was empty, out of range or backwards.
    if (pages.empty()) throw ConversionError("未解析到有效页码");
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

}  // namespace kestrova
