/*
 * Reads a PDF base font name for weight, slant, fixed width and serif class by looking for
 * lower-cased fragments in it, after a subset prefix is dropped. Each flag is set on its own, so a
 * name can be bold and italic at once. Serif is set only when no sans fragment matched, so a name
 * that matches both lists counts as sans.
 */
#include "core/layout/font_style.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrova::layout {
namespace {

// Plain substring search, so a fragment counts even inside a longer word of the name; the caller
// lower-cases the name first because the search is case-sensitive.
bool contains_any(std::string_view lower, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [lower](std::string_view word) { return lower.find(word) != lower.npos; });
}

}  // namespace

// Example: "ABCDEF+Arial,BoldItalic" loses its first seven characters. In "arial,bolditalic",
// "bold" and "italic" match and "arial" sets sans, so serif stays false and name keeps the
// original case.
FontStyle font_style(std::string_view base_font) {
    // A subset prefix is six capital letters and a plus sign.
    if (base_font.size() > 7 && base_font[6] == '+' &&
        std::all_of(base_font.begin(), base_font.begin() + 6,
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
        base_font.remove_prefix(7);
    }
    FontStyle style;
    style.name = std::string(base_font);
    std::string lower(base_font);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // TeX's faces say their weight and slant in the first letters: cmbx12, sfti1000.
    const auto tex = [&](std::initializer_list<std::string_view> prefixes) {
        // Only the start of the lowered name is tested here, unlike contains_any, so these short
        // codes do not match in the middle of other names.
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](std::string_view p) { return lower.starts_with(p); });
    };
    style.bold =
        contains_any(lower, {"bold", "black", "heavy", "semibold", "demi", ",bd", "-bd"}) ||
        tex({"cmbx", "cmssbx", "sfbx", "cmb10"});
    style.italic = contains_any(lower, {"italic", "oblique", "-it", ",it"}) ||
                   tex({"cmti", "cmsl", "sfti", "sfsl", "cmbxti"});
    style.monospace = contains_any(lower, {"courier", "mono", "consol", "fixed"});
    style.sans = contains_any(lower, {"sans", "arial", "helvetica", "verdana", "tahoma", "calibri",
                                      "segoe", "gothic", "hei", "yahei", "dengxian"});
    style.serif = !style.sans && contains_any(lower, {"times", "serif", "roman", "georgia",
                                                      "garamond", "cambria", "song", "ming", "kai",
                                                      "fang", "mincho", "book", "palatino"});
    return style;
}

}  // namespace kestrova::layout
