/*
 * Checks how glyph names and ToUnicode CMaps become Unicode text. The glyph cases cover list
 * names, "uni" and "u" forms, suffixes, ligature components and the Zapf Dingbats switch. The CMap
 * tests parse a map, then walk a byte string with decode_all: code_length picks how many bytes
 * form the next code, and lookup maps that code and its length to text. A heap measurement shows
 * that huge ranges are resolved at lookup time rather than expanded while parsing. The last test
 * covers how UTF-16 target strings are decoded on their own.
 */
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/page_text/glyph_names.hpp"
#include "core/page_text/to_unicode_cmap.hpp"

namespace kestrova {
namespace {

// zapf_dingbats selects whether the Zapf Dingbats name list applies; an empty expected string
// means the name maps to nothing.
struct GlyphCase {
    const char* name;
    bool zapf_dingbats;
    std::u32string expected;
};

// "uni" takes groups of exactly four upper-case hex digits: "uni00410042" gives two characters,
// while "uni004" gives none. "u" takes a single code point, so "u0041" maps but "u41" and
// "u110000" do not. In "uni0041_f_g7", each component separated by "_" is mapped on its own and
// "g7" adds nothing, leaving "Af".
TEST(GlyphNames, MapsListNamesAndNameForms) {
    const std::vector<GlyphCase> cases = {
        {"A", false, U"A"},
        {"Alpha", false, U"\u0391"},
        {"quotedblleft", false, U"\u201C"},
        {"Alpha.sc", false, U"\u0391"},  // suffix dropped
        {"f_f_i", false, U"ffi"},        // ligature of components
        {"dalethatafpatah", false, U"\u05D3\u05B2"},
        {"uni4E2D", false, U"\u4E2D"},
        {"uni00410042", false, U"AB"},
        {"uni4e2d", false, U""},  // hex digits must be upper case
        {"uniD800", false, U""},  // surrogates are not characters
        {"uni004", false, U""},   // groups of four only
        {"u1F600", false, U"\U0001F600"},
        {"u0041", false, U"A"},
        {"u110000", false, U""},  // beyond Unicode
        {"u41", false, U""},
        {"g123", false, U""},
        {"", false, U""},
        {"a19", true, U"\u2713"},  // Zapf Dingbats names count only for that font
        {"a19", false, U""},
        {"a73", true, U"\u25A0"},
        {"uni0041_f_g7", false, U"Af"},  // an unknown component maps to nothing
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(glyph_name_to_unicode(c.name, c.zapf_dingbats), c.expected) << c.name;
    }
}

// Splits bytes into codes with the map and decodes them, as a font with it would.
std::u32string decode_all(const ToUnicodeCMap& map, std::string_view bytes) {
    // Each code must take at least one byte. Its bytes are read big-endian, so 0x81 then 0x40 make
    // code 0x8140. Codes that lookup does not know add nothing to the text.
    std::u32string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = map.code_length(bytes, pos);
        EXPECT_GT(length, 0u);
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < length; ++i) {
            code = (code << 8) | static_cast<unsigned char>(bytes[pos + i]);
        }
        if (auto text = map.lookup(code, length)) out += *text;
        pos += length;
    }
    return out;
}

struct CMapCase {
    const char* what;
    std::string cmap;
    std::string bytes;
    std::u32string expected;
};

TEST(ToUnicodeCMap, DecodesCodesByItsSections) {
    // In the carry case, <00FF> counted up gives 0x0100 and 0x0101 for codes 02 and 03. In mixed
    // lengths, byte 41 lies in the one-byte space <00>-<80>, while 81 opens a two-byte code 8140,
    // so "A\x81\x40A" is three codes. With no codespace, the two-byte source <0041> makes every
    // code two bytes, hence ZZ. In the huge range, code 2 is 0x41 plus 2, "C".
    const std::vector<CMapCase> cases = {
        {"bfchar, one-byte codes",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfchar <41> <0042> <42> <0041> endbfchar",
         "AB", U"BA"},
        {"bfrange counts up the target",
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
         "1 beginbfrange <0010> <0012> <0061> endbfrange",
         std::string("\x00\x10\x00\x11\x00\x12", 6), U"abc"},
        {"bfrange counting carries into the next byte",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "1 beginbfrange <01> <03> <00FF> endbfrange",
         "\x01\x02\x03", U"\u00FF\u0100\u0101"},
        {"bfrange array form, one target per code",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "1 beginbfrange <20> <22> [<0058> <00660069> <D83DDE00>] endbfrange",
         "\x20\x21\x22", U"Xfi\U0001F600"},
        {"several characters and surrogate pairs",
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
         "2 beginbfchar <0001> <006600660069> <0002> <D840DC00> endbfchar",
         std::string("\x00\x01\x00\x02", 4), U"ffi\U00020000"},
        {"byte-order mark honoured",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfchar <01> <FEFF0041> <02> <FFFE4200> endbfchar",
         "\x01\x02", U"AB"},
        {"mixed code lengths by codespace",
         "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"
         "2 beginbfchar <41> <0041> <8140> <4E2D> endbfchar",
         "A\x81\x40"
         "A",
         U"A\u4E2DA"},
        {"three- and four-byte codes",
         "2 begincodespacerange <000000> <0FFFFF> <10000000> <FFFFFFFF> endcodespacerange\n"
         "2 beginbfchar <000102> <0058> <10203040> <0059> endbfchar",
         std::string("\x00\x01\x02\x10\x20\x30\x40", 7), U"XY"},
        {"no codespace: lengths from the mappings", "1 beginbfchar <0041> <005A> endbfchar",
         std::string("\x00\x41\x00\x41", 4), U"ZZ"},
        {"unmapped codes give nothing",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "1 beginbfchar <41> <0041> endbfchar",
         "AXA", U"AA"},
        {"a huge range is looked up, not spelled out",
         "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
         "1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange",
         std::string("\x00\x00\x00\x02", 4), U"C"},
        {"comments, names and stray tokens are skipped",
         "% a comment with <41> <0042> in it\n"
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfchar <41> /Alpha <42> <0 04 2> endbfchar { junk } ) ]",
         "AB", U"\u0391B"},
        {"a broken section ends where it breaks",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfchar <41> <0041> 17 <42> <0042> endbfchar\n"
         "1 beginbfchar <43> <0043> endbfchar",
         "ABC", U"AC"},
        {"reversed and mismatched ranges are ignored",
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "2 beginbfrange <45> <41> <0061> <41> <0042> <0061> endbfrange",
         "AE", U""},
    };
    for (const CMapCase& c : cases) {
        // Each case gets a freshly parsed map, so no mapping leaks from one case into the next.
        const ToUnicodeCMap map = ToUnicodeCMap::parse(c.cmap);
        EXPECT_EQ(decode_all(map, c.bytes), c.expected) << c.what;
    }
}

// Parsing empty text, or only keywords plus an unclosed hex string, gives an empty map. In the
// second map the bfchar comes later and overrides code 05. Code 04 still follows the range: 0x61
// plus 4 is 'e'.
TEST(ToUnicodeCMap, LaterMappingsWinAndEmptyMapsSayEmpty) {
    EXPECT_TRUE(ToUnicodeCMap::parse("").empty());
    EXPECT_TRUE(ToUnicodeCMap::parse("begincmap endcmap <41").empty());
    const ToUnicodeCMap map = ToUnicodeCMap::parse(
        "1 beginbfrange <00> <FF> <0061> endbfrange\n1 beginbfchar <05> <005A> endbfchar");
    EXPECT_EQ(map.lookup(0x05, 1), U"Z");
    EXPECT_EQ(map.lookup(0x04, 1), U"e");
    EXPECT_FALSE(map.lookup(0x04, 2));  // same value, other length: another code
}

// Bytes the allocator has handed out and not taken back; nothing where it cannot tell.
std::optional<std::size_t> heap_in_use() {
#if defined(__GLIBC__)
    // mallinfo2 is glibc's allocator report: uordblks counts bytes in use inside the heap arenas,
    // and hblkhd counts bytes in blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and mapped large ones
#else
    return std::nullopt;
#endif
}

// Every range counts up only the last UTF-16 unit of the target. Code 0x00030002 sits at offset 2
// in range 3, so the final 'B' becomes 'D'. At offset 0xFFFF, 0x0042 plus 0xFFFF overflows the
// unit: it wraps to 'A' and carries into the unit before it, turning that 'A' into 'B'. Code
// 0x00040000 lies past the fourth range.
TEST(ToUnicodeCMap, LongTargetsCountedUpOverRangesAreLookedUp) {
    // Four ranges of 65,536 codes, each counting up a 200-character target: spelled out that
    // is over 200 MB of text from 4 KB of map.
    std::string cmap = "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n";
    // The target is 199 units of 0x0041 followed by one 0x0042, 200 characters in all.
    std::string target = "<";
    for (int i = 0; i < 199; ++i) target += "0041";
    target += "0042>";
    for (int r = 0; r < 4; ++r) {
        char range[64];
        // For r = 2 this writes "<00020000> <0002FFFF> ", a range of 65,536 four-byte codes.
        std::snprintf(range, sizeof range, "<%04X0000> <%04XFFFF> ", r, r);
        cmap += std::string("1 beginbfrange ") + range + target + " endbfrange\n";
    }

    // A 1 MiB allocation checks the counter first: if reported use does not grow by at least that
    // much, the memory bound is skipped. This happens only after the lookups have been checked.
    const auto probe_before = heap_in_use();
    const std::vector<char> probe(1 << 20, 'x');
    const auto probe_after = heap_in_use();
    const auto before = heap_in_use();
    const ToUnicodeCMap map = ToUnicodeCMap::parse(cmap);
    const auto after = heap_in_use();

    EXPECT_EQ(map.lookup(0x00030002, 4), std::u32string(199, U'A') + U"D");
    EXPECT_EQ(map.lookup(0x0000FFFF, 4), std::u32string(198, U'A') + U"BA");  // carry
    EXPECT_FALSE(map.lookup(0x00040000, 4));
    if (!probe_before || !probe_after || *probe_after < *probe_before + probe.size()) {
        GTEST_SKIP() << "the allocator does not report its use";
    }
    // Growth is taken as zero if reported use fell, and must stay under 16 MiB (16 << 20).
    EXPECT_LT(*after > *before ? *after - *before : 0, std::size_t{16} << 20);
}

// A high surrogate followed by a non-surrogate is dropped, keeping the 'A'. A lone low surrogate
// gives nothing. A single byte is read as one character. In the three-byte string, the odd
// trailing byte adds nothing.
TEST(Utf16Target, DropsLoneSurrogatesAndReadsSingleBytes) {
    EXPECT_EQ(decode_utf16_target(std::string("\xD8\x3D\x00\x41", 4)), U"A");
    EXPECT_EQ(decode_utf16_target(std::string("\xDE\x00", 2)), U"");
    EXPECT_EQ(decode_utf16_target("\x41"), U"A");
    EXPECT_EQ(decode_utf16_target(std::string("\x00\x41\x00", 3)), U"A");
}

}  // namespace
}  // namespace kestrova
