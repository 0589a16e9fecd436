/*
 * Lays invisible, searchable text over existing pages through one composite font that the
 * constructor builds once. Its ToUnicode and CIDToGIDMap streams start empty and are filled only
 * by finish. add_to_page turns each word's characters into 16-bit codes through code_of, which
 * hands them out in order of first use and shares them across all pages. It then stretches each
 * word over its box and appends a content stream that draws the word in render mode 3. The calls
 * must come in this order: construct, add_to_page for each page, then finish before the document
 * is saved.
 */
#include "core/retypeset/text_layer.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/common/text.hpp"
#include "core/pdf/pdf_number.hpp"
#include "core/retypeset/invisible_font.hpp"

namespace kestrova {
namespace {

constexpr const char* kFontName = "/KestrovaTextLayer";
constexpr std::size_t kEntriesPerSection = 100;  // the CMap syntax allows no more per block

QPDFObjectHandle name(const char* text) {
    return QPDFObjectHandle::newName(text);
}

QPDFObjectHandle integers(std::initializer_list<int> values) {
    auto array = QPDFObjectHandle::newArray();
    for (const int v : values) array.appendItem(QPDFObjectHandle::newInteger(v));
    return array;
}

void append_hex16(std::string& out, unsigned value) {
    char digits[5];
    // Masks the value to 16 bits and prints four uppercase hex digits; the fifth byte holds the
    // terminator.
    std::snprintf(digits, sizeof digits, "%04X", value & 0xffff);
    out += digits;
}

// The character as UTF-16BE hex digits, a surrogate pair outside the basic plane.
std::string utf16_hex(char32_t character) {
    std::string hex;
    if (character < 0x10000) {
        append_hex16(hex, character);
    } else {
        const char32_t offset = character - 0x10000;
        // Example: U+1F600 gives offset 0xF600, so the high half is 0xD800 + 0x3D = D83D and the
        // low half is 0xDC00 + 0x200 = DE00.
        append_hex16(hex, 0xD800 + (offset >> 10));
        append_hex16(hex, 0xDC00 + (offset & 0x3ff));
    }
    return hex;
}

std::string to_unicode_cmap(const std::map<char32_t, std::uint16_t>& codes) {
    std::vector<std::pair<std::uint16_t, char32_t>> entries;
    for (const auto& [character, code] : codes) entries.emplace_back(code, character);
    // Sorting by code writes the bfchar entries in ascending code order, not in character order.
    std::sort(entries.begin(), entries.end());

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Example: 250 entries give blocks of 100, 100 and 50.
    for (std::size_t start = 0; start < entries.size(); start += kEntriesPerSection) {
        const std::size_t end = std::min(entries.size(), start + kEntriesPerSection);
        cmap += std::to_string(end - start) + " beginbfchar\n";
        for (std::size_t i = start; i < end; ++i) {
            cmap += '<';
            append_hex16(cmap, entries[i].first);
            cmap += "> <" + utf16_hex(entries[i].second) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

}  // namespace

InvisibleTextLayer::InvisibleTextLayer(QPDF& pdf) : pdf_(pdf) {
    const std::string program = invisible_truetype_font();
    // Length1 gives the length of the uncompressed TrueType program that FontFile2 embeds.
    auto font_file = QPDFObjectHandle::newStream(&pdf_, program);
    font_file.getDict().replaceKey(
        "/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(program.size())));

    auto descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", name("/FontDescriptor"));
    descriptor.replaceKey("/FontName", name(kFontName));
    descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(5));  // fixed pitch, symbolic
    descriptor.replaceKey("/FontBBox", integers({0, kInvisibleFontDescent, kInvisibleGlyphAdvance,
                                                 kInvisibleFontAscent}));
    descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
    descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(kInvisibleFontAscent));
    descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(kInvisibleFontDescent));
    descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(kInvisibleFontAscent));
    descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
    descriptor.replaceKey("/FontFile2", font_file);

    auto system_info = QPDFObjectHandle::newDictionary();
    system_info.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
    system_info.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
    system_info.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));

    // Left empty for now: finish writes the glyph map once every code is known, and the font
    // already refers to this stream.
    cid_to_gid_ = QPDFObjectHandle::newStream(&pdf_, std::string());
    auto cid_font = QPDFObjectHandle::newDictionary();
    cid_font.replaceKey("/Type", name("/Font"));
    cid_font.replaceKey("/Subtype", name("/CIDFontType2"));
    cid_font.replaceKey("/BaseFont", name(kFontName));
    cid_font.replaceKey("/CIDSystemInfo", system_info);
    cid_font.replaceKey("/FontDescriptor", pdf_.makeIndirectObject(descriptor));
    // Every CID has this one default width, which add_to_page also uses to work out a word's
    // natural width.
    cid_font.replaceKey("/DW", QPDFObjectHandle::newInteger(kInvisibleGlyphAdvance));
    cid_font.replaceKey("/CIDToGIDMap", cid_to_gid_);

    to_unicode_ = QPDFObjectHandle::newStream(&pdf_, std::string());
    auto font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", name("/Font"));
    font.replaceKey("/Subtype", name("/Type0"));
    font.replaceKey("/BaseFont", name(kFontName));
    // Identity-H reads two-byte codes as CIDs directly, which matches the four hex digits per
    // character written by add_to_page.
    font.replaceKey("/Encoding", name("/Identity-H"));
    auto descendants = QPDFObjectHandle::newArray();
    descendants.appendItem(pdf_.makeIndirectObject(cid_font));
    font.replaceKey("/DescendantFonts", descendants);
    font.replaceKey("/ToUnicode", to_unicode_);
    font_ = pdf_.makeIndirectObject(font);
}

std::uint16_t InvisibleTextLayer::code_of(char32_t character) {
    // A character seen before, on this page or an earlier one, keeps its code.
    if (const auto found = codes_.find(character); found != codes_.end()) return found->second;
    // Code 0 stays .notdef; past the last code a character has nowhere to go.
    if (codes_.size() >= std::numeric_limits<std::uint16_t>::max()) return 0;
    // Codes run 1, 2, 3 in order of first use; once 65535 codes exist, new characters get 0 and
    // the caller drops them.
    const auto code = static_cast<std::uint16_t>(codes_.size() + 1);
    codes_.emplace(character, code);
    return code;
}

std::string InvisibleTextLayer::resource_name_on(QPDFPageObjectHelper& page) {
    // Asks qpdf for this page's own copy of shared or inherited resources, so the font added below
    // changes this page only.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
    } else if (fonts.isIndirect()) {
        // Other pages may share it; this page gets a font list of its own.
        fonts = fonts.shallowCopy();
        resources.replaceKey("/Font", fonts);
    }
    // If the layer's font is already listed under some key, that key is reused instead of adding a
    // second entry.
    for (const auto& [key, value] : fonts.ditems()) {
        if (value.isIndirect() && value.getObjGen() == font_.getObjGen()) return key;
    }
    int suffix = 1;
    // Picks a /KsText name not yet used among the page's resources, counting up from suffix 1.
    const std::string key = resources.getUniqueResourceName("/KsText", suffix);
    fonts.replaceKey(key, font_);
    return key;
}

std::size_t InvisibleTextLayer::add_to_page(QPDFPageObjectHelper& page,
                                            const std::array<double, 6>& to_user_space,
                                            const std::vector<LayerWord>& words) {
    struct Shown {
        std::string codes;  // hex digits, four per character
        float size;
        float scale;
        float x;
        float y;
    };
    std::vector<Shown> shown;
    for (const LayerWord& word : words) {
        std::string codes;
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < word.text.size();) {
            const char32_t character = next_code_point(word.text, pos);
            // Control characters get no code and do not count toward the word's natural width.
            if (character < 0x20 || character == 0x7f) continue;
            const std::uint16_t code = code_of(character);
            // Code 0 means the code table is full; the character is left out.
            if (code == 0) continue;
            append_hex16(codes, code);
            ++count;
        }
        const double size = word.top - word.bottom;
        const double width = word.right - word.left;
        // NaN or negative box sizes fail these tests too, so such words and words with no usable
        // character are skipped.
        if (count == 0 || !(size > 0) || !(width > 0)) continue;
        // Stretch the blank glyphs so the word covers exactly the box it was seen in.
        const double natural =
            static_cast<double>(count) * size * kInvisibleGlyphAdvance / kInvisibleFontUnitsPerEm;
        // Ascent and descent of the font then span the line box.
        const double baseline = word.bottom - size * kInvisibleFontDescent /
                                                  (kInvisibleFontAscent - kInvisibleFontDescent);
        // Tz is the stretch as a percentage, for example 150 when the box is 60 wide and the
        // natural width 40. The baseline sits above the line bottom by the descent's share of the
        // font's height.
        shown.push_back({std::move(codes), static_cast<float>(size),
                         static_cast<float>(100 * width / natural), static_cast<float>(word.left),
                         static_cast<float>(baseline)});
    }
    // A page with nothing to show is left untouched and gets no font resource.
    if (shown.empty()) return 0;

    const std::string font_key = resource_name_on(page);
    // This Q closes the q prepended to the page's content below, restoring its graphics state, and
    // the new q encloses the layer.
    std::string layer = "Q\nq\n";
    for (const double v : to_user_space) layer += pdf_number(static_cast<float>(v)) + " ";
    // Render mode 3 draws nothing but keeps the text selectable and searchable.
    layer += "cm\nBT\n3 Tr\n";
    for (const Shown& s : shown) {
        // Each word sets its own absolute Tm, so positions do not build up from the words drawn
        // before it.
        layer += font_key + " " + pdf_number(s.size) + " Tf " + pdf_number(s.scale) +
                 " Tz 1 0 0 1 " + pdf_number(s.x) + " " + pdf_number(s.y) + " Tm <" + s.codes +
                 "> Tj\n";
    }
    layer += "ET\nQ\n";

    // Prepending "q" and appending the layer makes the original content run first, in a saved
    // state that the layer's leading Q restores.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf_, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf_, layer), false);
    // Counts only the words actually written, which can be fewer than the words given.
    return shown.size();
}

void InvisibleTextLayer::finish() {
    to_unicode_.replaceStreamData(to_unicode_cmap(codes_), QPDFObjectHandle::newNull(),
                                  QPDFObjectHandle::newNull());
    // Every code draws glyph 1, the blank one; code 0 stays .notdef.
    std::string map(2 * (codes_.size() + 1), '\0');
    // Two big-endian bytes per CID: code c sits at bytes 2c and 2c+1. With three codes the map is
    // 00 00, 00 01, 00 01, 00 01.
    for (std::size_t code = 1; code <= codes_.size(); ++code) map[2 * code + 1] = '\1';
    cid_to_gid_.replaceStreamData(map, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

}  // namespace kestrova
