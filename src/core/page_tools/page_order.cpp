/*
 * Turns a typed page list into page numbers in the order written. normalised rewrites the
 * full-width comma, ideographic comma, full-width hyphen and en dash to ASCII. parse_page_order
 * then splits the list on commas and reads each piece as one page or a range with number. Its add
 * lambda checks bounds and repeats, and errors name the first bad piece.
 */
#include "core/page_tools/page_order.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

// The whole trimmed text must be digits, so "12a", "" and "-3" all give nothing. A value above the
// uint32 range fails in from_chars.
std::optional<std::uint32_t> number(std::string_view text) {
    text = trim_unicode_whitespace(text);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string normalised(std::string_view text) {
    std::string out(text);
    for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"，", ","},
                                   {"、", ","},
                                   {"－", "-"},
                                   {"–", "-"}}) {
        // The search resumes at the point of replacement; each replacement is shorter than the
        // text it replaces and never contains it.
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
            out.replace(at, from.size(), to);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint32_t> parse_page_order(std::string_view text, std::uint32_t page_count,
                                            bool allow_repeats) {
    const std::string list = normalised(text);
    std::vector<std::uint32_t> pages;
    // Indexed by page number; slot 0 is unused.
    std::vector<bool> seen(page_count + 1, false);
    const auto add = [&](std::uint32_t page, std::string_view piece) {
        if (page < 1 || page > page_count) {
            throw ConversionError("页码超出范围：" + std::string(piece) + "（共 " +
                                  std::to_string(page_count) + " 页）");
        }
        if (seen[page] && !allow_repeats) {
            throw ConversionError("第 " + std::to_string(page) + " 页重复出现");
        }
        seen[page] = true;
        pages.push_back(page);
    };
    std::size_t start = 0;
    // The <= lets the piece after the last comma be read; start then passes the size and the loop
    // ends. Empty pieces, as in "1,,2" or a trailing comma, are skipped.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view piece =
            trim_unicode_whitespace(std::string_view(list).substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        // Only the first hyphen splits the piece, so in "1-2-3" the rest "2-3" fails as a number.
        const std::size_t hyphen = piece.find('-');
        if (hyphen == std::string_view::npos) {
            const auto page = number(piece);
            if (!page) throw ConversionError("页码无效：" + std::string(piece));
            add(*page, piece);
            continue;
        }
        const auto first = number(piece.substr(0, hyphen));
        const std::string_view rest = trim_unicode_whitespace(piece.substr(hyphen + 1));
        const auto last = rest.empty() ? std::optional(page_count) : number(rest);
        if (!first || !last || *first > *last) {
            throw ConversionError("页码范围无效：" + std::string(piece));
        }
        // Checked before the walk so that "1-4000000000" fails at once.
        if (*first < 1 || *last > page_count) {
            throw ConversionError("页码超出范围：" + std::string(piece) + "（共 " +
                                  std::to_string(page_count) + " 页）");
        }
        for (std::uint32_t page = *first; page <= *last; ++page) add(page, piece);
    }
    // Reached for text such as "," or blanks only.
    if (pages.empty()) throw ConversionError("请填写页码");
    return pages;
}

}  // namespace kestrova
