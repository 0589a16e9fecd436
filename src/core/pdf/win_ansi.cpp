#include "core/pdf/win_ansi.hpp"

#include <array>
#include <utility>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

// The code points WinAnsiEncoding places in 0x80..0x9F; the rest of the range is unused.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> kHighPunctuation{{
    {U'\u20AC', 0x80}, {U'\u201A', 0x82}, {U'\u0192', 0x83}, {U'\u201E', 0x84}, {U'\u2026', 0x85},
    {U'\u2020', 0x86}, {U'\u2021', 0x87}, {U'\u02C6', 0x88}, {U'\u2030', 0x89}, {U'\u0160', 0x8A},
    {U'\u2039', 0x8B}, {U'\u0152', 0x8C}, {U'\u017D', 0x8E}, {U'\u2018', 0x91}, {U'\u2019', 0x92},
    {U'\u201C', 0x93}, {U'\u201D', 0x94}, {U'\u2022', 0x95}, {U'\u2013', 0x96}, {U'\u2014', 0x97},
    {U'\u02DC', 0x98}, {U'\u2122', 0x99}, {U'\u0161', 0x9A}, {U'\u203A', 0x9B}, {U'\u0153', 0x9C},
    {U'\u017E', 0x9E}, {U'\u0178', 0x9F},
}};

}  // namespace

std::optional<unsigned char> win_ansi_byte(char32_t code_point) {
    // Control codes and DEL have no glyph in the encoding.
    if ((code_point >= 0x20 && code_point <= 0x7E) || (code_point >= 0xA0 && code_point <= 0xFF)) {
        return static_cast<unsigned char>(code_point);
    }
    for (const auto& [cp, byte] : kHighPunctuation) {
        if (cp == code_point) return byte;
    }
    return std::nullopt;
}

std::string to_win_ansi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = next_code_point(utf8, pos);
        if (cp == 0xFFFD) continue;  // invalid input, and not encodable either
        if (const auto byte = win_ansi_byte(cp)) out += static_cast<char>(*byte);
    }
    return out;
}

}  // namespace kestrova
