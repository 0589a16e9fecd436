/*
 * Maps a glyph name to Unicode text. It strips any '.' suffix, splits the rest on '_' into
 * components, and resolves each component in turn: first the Zapf Dingbats index table when asked,
 * then the sorted Adobe Glyph List, then the uniXXXX and uXXXX[XX] forms. A component that
 * resolves to nothing adds nothing, and the other components still count.
 */
#include "core/page_text/glyph_names.hpp"

#include <algorithm>
#include <charconv>

#include "core/page_text/glyph_tables.hpp"

namespace kestrova {
namespace {

bool is_upper_hex(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

char32_t parse_hex(std::string_view digits) {
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return value;
}

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

std::u32string component_to_unicode(std::string_view component, bool zapf_dingbats) {
    // Only 'a' followed by decimal digits that fill the rest of the component counts, so "a12"
    // gives index 12. "a12x", an index past the table and a zero entry all fall through to the
    // glyph list.
    if (zapf_dingbats && component.size() >= 2 && component[0] == 'a') {
        std::size_t index = 0;
        const auto digits = component.substr(1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), index);
        const auto glyphs = zapf_dingbats_glyphs();
        if (error == std::errc() && end == digits.data() + digits.size() && index < glyphs.size() &&
            glyphs[index] != 0) {
            return std::u32string(1, glyphs[index]);
        }
    }

    const auto list = adobe_glyph_list();
    // The binary search relies on the list being sorted in byte order. lower_bound returns the
    // first entry not less than the component, so the name must still be compared for equality.
    const auto found = std::lower_bound(
        list.begin(), list.end(), component,
        [](const GlyphListEntry& entry, std::string_view name) { return entry.name < name; });
    if (found != list.end() && found->name == component) {
        return std::u32string(found->code_points, found->count);
    }

    if (component.starts_with("uni")) {
        const auto digits = component.substr(3);
        // Each group of four uppercase hex digits is one character, so "uni00410042" gives "AB".
        // Lowercase digits, a leftover digit or any surrogate reject the whole component.
        if (digits.empty() || digits.size() % 4 != 0 || !is_upper_hex(digits)) return {};
        std::u32string text;
        for (std::size_t i = 0; i < digits.size(); i += 4) {
            const char32_t c = parse_hex(digits.substr(i, 4));
            if (is_surrogate(c)) return {};
            text += c;
        }
        return text;
    }
    if (component.starts_with("u")) {
        const auto digits = component.substr(1);
        if (digits.size() < 4 || digits.size() > 6 || !is_upper_hex(digits)) return {};
        const char32_t c = parse_hex(digits);
        if (is_surrogate(c) || c > 0x10FFFF) return {};
        return std::u32string(1, c);
    }
    return {};
}

}  // namespace

std::u32string glyph_name_to_unicode(std::string_view name, bool zapf_dingbats) {
    name = name.substr(0, name.find('.'));
    std::u32string text;
    while (true) {
        const std::size_t underscore = name.find('_');
        text += component_to_unicode(name.substr(0, underscore), zapf_dingbats);
        if (underscore == std::string_view::npos) break;
        name.remove_prefix(underscore + 1);
    }
    return text;
}

}  // namespace kestrova
