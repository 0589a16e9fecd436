#include "core/retypeset/invisible_font.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

// Big-endian writer for the font's binary tables.
class Bytes {
  public:
    Bytes& u16(std::uint16_t v) {
        data_.push_back(static_cast<char>(v >> 8));
        data_.push_back(static_cast<char>(v & 0xff));
        return *this;
    }
    Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Bytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(v & 0xffff); }
    Bytes& zeros(std::size_t n) {
        data_.append(n, '\0');
        return *this;
    }
    Bytes& raw(std::string_view bytes) {
        data_.append(bytes);
        return *this;
    }
    std::string take() { return std::move(data_); }
    std::size_t size() const { return data_.size(); }

  private:
    std::string data_;
};

std::uint32_t checksum(std::string_view table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word <<= 8;
            if (i + k < table.size()) word |= static_cast<unsigned char>(table[i + k]);
        }
        sum += word;
    }
    return sum;
}

constexpr std::uint16_t kGlyphCount = 2;
constexpr std::size_t kHeadChecksumAdjustmentOffset = 8;
constexpr std::uint32_t kFontDate = 3786912000;

std::string cmap_table() {
    // One format 4 subtable holding only the closing 0xFFFF segment: no character is mapped,
    // the PDF's CIDToGIDMap picks the glyph.
    Bytes subtable;
    subtable.u16(4).u16(24).u16(0);        // format, length, language
    subtable.u16(2).u16(2).u16(0).u16(0);  // segCountX2, searchRange, entrySelector, rangeShift
    subtable.u16(0xffff).u16(0);           // endCode[0], reservedPad
    subtable.u16(0xffff).i16(1).u16(0);    // startCode[0], idDelta[0], idRangeOffset[0]
    Bytes table;
    table.u16(0).u16(1);          // version, one encoding record
    table.u16(3).u16(1).u32(12);  // Windows, Unicode BMP, offset
    table.raw(subtable.take());
    return table.take();
}

std::string head_table() {
    Bytes t;
    t.u32(0x00010000).u32(0x00010000);  // version, fontRevision
    t.u32(0);                           // checkSumAdjustment, filled in at the end
    t.u32(0x5F0F3CF5).u16(0x000B);      // magicNumber; flags: y=0 baseline, x=0 lsb, integer ppem
    t.u16(kInvisibleFontUnitsPerEm);
    // created and modified: 2024-01-01, in seconds since 1904
    t.u32(0).u32(kFontDate).u32(0).u32(kFontDate);
    t.i16(0)
        .i16(kInvisibleFontDescent)
        .i16(kInvisibleGlyphAdvance)
        .i16(kInvisibleFontAscent);  // xMin, yMin, xMax, yMax
    t.u16(0).u16(3).i16(2);          // macStyle, lowestRecPPEM, fontDirectionHint
    t.i16(0).i16(0);                 // indexToLocFormat (short), glyphDataFormat
    return t.take();
}

std::string hhea_table() {
    Bytes t;
    t.u32(0x00010000)
        .i16(kInvisibleFontAscent)
        .i16(kInvisibleFontDescent)
        .i16(0);  // version, ascender, descender, lineGap
    t.u16(kInvisibleGlyphAdvance)
        .i16(0)
        .i16(0)
        .i16(0);                         // advanceWidthMax, minLSB, minRSB, xMaxExtent
    t.i16(1).i16(0).i16(0);              // caretSlopeRise, caretSlopeRun, caretOffset
    t.zeros(8).i16(0).u16(kGlyphCount);  // reserved, metricDataFormat, numberOfHMetrics
    return t.take();
}

std::string hmtx_table() {
    Bytes t;
    for (std::uint16_t g = 0; g < kGlyphCount; ++g) t.u16(kInvisibleGlyphAdvance).i16(0);
    return t.take();
}

std::string loca_table() {
    // Short offsets; every glyph is empty, so all offsets are 0.
    Bytes t;
    for (std::uint16_t g = 0; g <= kGlyphCount; ++g) t.u16(0);
    return t.take();
}

std::string maxp_table() {
    Bytes t;
    t.u32(0x00010000).u16(kGlyphCount);
    t.u16(0).u16(0).u16(0).u16(
        0);       // maxPoints, maxContours, maxCompositePoints, maxCompositeContours
    t.u16(2);     // maxZones
    t.zeros(16);  // the remaining limits are all 0
    return t.take();
}

std::string name_table() {
    constexpr std::string_view kFamily = "KestrovaTextLayer";
    Bytes family;
    for (const char c : kFamily) family.u16(static_cast<unsigned char>(c));  // UTF-16BE
    const std::string family_utf16 = family.take();

    Bytes t;
    t.u16(0).u16(2).u16(6 + 2 * 12);              // format, count, stringOffset
    for (const std::uint16_t name_id : {1, 4}) {  // family and full name, same string
        t.u16(3).u16(1).u16(0x409).u16(name_id);
        t.u16(static_cast<std::uint16_t>(family_utf16.size())).u16(0);
    }
    t.raw(family_utf16);
    return t.take();
}

std::string post_table() {
    Bytes t;
    t.u32(0x00030000).u32(0);    // version 3 (no glyph names), italicAngle
    t.i16(-100).i16(50).u32(0);  // underlinePosition, underlineThickness, isFixedPitch
    t.zeros(16);                 // memory hints
    return t.take();
}

}  // namespace

std::string invisible_truetype_font() {
    // Sorted by tag, as the table directory requires.
    const std::vector<std::pair<std::string_view, std::string>> tables{
        {"cmap", cmap_table()}, {"glyf", std::string()}, {"head", head_table()},
        {"hhea", hhea_table()}, {"hmtx", hmtx_table()},  {"loca", loca_table()},
        {"maxp", maxp_table()}, {"name", name_table()},  {"post", post_table()},
    };
    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t power = 1;
    std::uint16_t log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }

    Bytes directory;
    directory.u32(0x00010000).u16(count);
    directory.u16(power * 16).u16(log2).u16(count * 16 - power * 16);
    Bytes body;
    std::size_t offset = 12 + 16 * tables.size();
    std::size_t head_offset = 0;
    for (const auto& [tag, table] : tables) {
        directory.raw(tag).u32(checksum(table));
        directory.u32(static_cast<std::uint32_t>(offset))
            .u32(static_cast<std::uint32_t>(table.size()));
        if (tag == "head") head_offset = offset;
        body.raw(table).zeros((4 - table.size() % 4) % 4);
        offset += (table.size() + 3) / 4 * 4;
    }

    std::string font = directory.take() + body.take();
    const std::uint32_t adjustment = 0xB1B0AFBA - checksum(font);
    for (int k = 0; k < 4; ++k) {
        font[head_offset + kHeadChecksumAdjustmentOffset + k] =
            static_cast<char>(adjustment >> (24 - 8 * k));
    }
    return font;
}

}  // namespace kestrova
