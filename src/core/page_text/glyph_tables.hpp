#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

// One name of the Adobe Glyph List and the characters it stands for.
struct GlyphListEntry {
    std::string_view name;
    std::uint8_t count;
    char32_t code_points[4];
};

// Character of each code of a one-byte encoding; 0 where the code has no character.
using ByteEncodingTable = std::array<char32_t, 256>;

// Sorted by name (byte order).
std::span<const GlyphListEntry> adobe_glyph_list();
// Index n is the Zapf Dingbats glyph "a<n>"; 0 where there is none.
std::span<const char32_t> zapf_dingbats_glyphs();

const ByteEncodingTable& standard_encoding();
const ByteEncodingTable& win_ansi_encoding();
const ByteEncodingTable& mac_roman_encoding();
// Built-in encodings of the two symbolic standard fonts.
const ByteEncodingTable& symbol_encoding();
const ByteEncodingTable& zapf_dingbats_encoding();

}  // namespace kestrova
