/*
 * Loads one face of a TrueType file through HarfBuzz, answers glyph and advance queries during
 * layout, and records through use() which glyph shows which character. make_object reads that
 * record, so it belongs after the last use() call. It subsets the face to the recorded glyphs plus
 * glyph 0, keeping glyph ids, and builds a Type0 font whose Identity-H codes are those ids. The
 * font has a CIDFontType2 descendant, per-glyph widths, a descriptor holding the subset program
 * and a ToUnicode CMap, all from the same map.
 */
#include "core/pdf/pdf_embedded_font.hpp"

#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

#include <cstdio>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>
#include <vector>

#include "core/common/c_handle.hpp"
#include "core/common/font_handles.hpp"

namespace kestrova {
namespace {

using SubsetInputPtr = CHandle<hb_subset_input_t, hb_subset_input_destroy>;

// The view borrows the blob's memory, so the blob must stay alive while the view is used; the
// callers here copy it into a string or keep the blob for the view's lifetime.
std::string_view blob_bytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return {data, length};
}

// Reads a big-endian signed 16-bit value, e.g. bytes FF 38 give -200; an offset that runs past the
// end gives 0 instead of reading out of range.
int read_s16(std::string_view table, std::size_t offset) {
    if (offset + 2 > table.size()) return 0;
    return static_cast<std::int16_t>((static_cast<unsigned char>(table[offset]) << 8) |
                                     static_cast<unsigned char>(table[offset + 1]));
}

// A name usable as a PDF name token: letters, digits and hyphens only.
std::string name_token(std::string text) {
    std::string out;
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-') {
            out += c;
        }
    }
    // Text with no allowed character, such as an empty stem, becomes "Font", so the name is never
    // empty.
    return out.empty() ? "Font" : out;
}

void append_hex4(std::string& out, unsigned value) {
    char buffer[8];
    // Masking to 16 bits means exactly four hex digits are appended.
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    out += buffer;
}

void append_utf16_hex(std::string& out, char32_t c) {
    // Code points above the BMP become a surrogate pair, e.g. U+1F600: v = 0xF600, high 0xD800 +
    // 0x3D = D83D, low 0xDC00 + 0x200 = DE00.
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        append_hex4(out, 0xD800 + (v >> 10));
        append_hex4(out, 0xDC00 + (v & 0x3FF));
    } else {
        append_hex4(out, c);
    }
}

// Maps each two-byte code, which is a glyph id, to its character in UTF-16BE hex; the map's
// ordering makes the entries ascend by glyph id.
std::string to_unicode_cmap(const std::map<std::uint16_t, char32_t>& used) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = used.begin();
    while (it != used.end()) {
        // Entries go out in blocks of at most 100, each headed by its own count, e.g. 250 glyphs
        // give blocks of 100, 100 and 50; an empty map yields only the header and trailer.
        std::size_t n = 0;
        std::string chunk;
        for (; it != used.end() && n < 100; ++it, ++n) {
            chunk += '<';
            append_hex4(chunk, it->first);
            chunk += "> <";
            append_utf16_hex(chunk, it->second);
            chunk += ">\n";
        }
        out += std::to_string(n) + " beginbfchar\n" + chunk + "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

}  // namespace

struct EmbeddedFont::Face {
    BlobPtr blob;
    FacePtr face;
    FontPtr font;
    // Units per em, kept at least 1 by the constructor because advance() and the em conversion
    // divide by it.
    unsigned upem = 1000;
};

EmbeddedFont::EmbeddedFont(const std::filesystem::path& file, unsigned face_index)
    : face_(std::make_unique<Face>()) {
    // The _or_fail call gives null for an unreadable file, which becomes the exception below.
    face_->blob.reset(hb_blob_create_from_file_or_fail(file.c_str()));
    if (!face_->blob) throw std::runtime_error("cannot read font " + file.string());
    face_->face.reset(hb_face_create(face_->blob.get(), face_index));
    // Only faces with a glyf table are accepted, matching the /FontFile2 program and CIDFontType2
    // descendant built by make_object.
    const BlobPtr glyf(hb_face_reference_table(face_->face.get(), HB_TAG('g', 'l', 'y', 'f')));
    if (hb_blob_get_length(glyf.get()) == 0) {
        throw std::runtime_error("not a TrueType font: " + file.string());
    }
    face_->upem = std::max(1u, hb_face_get_upem(face_->face.get()));
    face_->font.reset(hb_font_create(face_->face.get()));
    // With the scale equal to upem, HarfBuzz metrics come back in font units, which advance() and
    // make_object convert to 1000 per em.
    hb_font_set_scale(face_->font.get(), static_cast<int>(face_->upem),
                      static_cast<int>(face_->upem));

    char name[256];
    unsigned size = sizeof name;
    // The PostScript name is preferred; without one the file's stem is used, and either is
    // filtered to a name token.
    if (hb_ot_name_get_utf8(face_->face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                            &size, name) > 0) {
        family_ = name_token(name);
    } else {
        family_ = name_token(file.stem().string());
    }
}

EmbeddedFont::~EmbeddedFont() = default;

std::optional<std::uint16_t> EmbeddedFont::glyph(char32_t code_point) const {
    hb_codepoint_t gid = 0;
    // Glyph 0 is treated as missing, and ids above 0xFFFF cannot be written as two-byte codes.
    if (!hb_font_get_nominal_glyph(face_->font.get(), code_point, &gid) || gid == 0 ||
        gid > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(gid);
}

double EmbeddedFont::advance(std::uint16_t glyph) const {
    // E.g. an advance of 1229 units at upem 2048 gives 1000 * 1229 / 2048, about 600.1.
    return 1000.0 * hb_font_get_glyph_h_advance(face_->font.get(), glyph) / face_->upem;
}

void EmbeddedFont::use(std::uint16_t glyph, char32_t code_point) {
    // emplace keeps the first character recorded for a glyph; a later call for the same glyph
    // changes nothing, so ToUnicode gives each glyph one character.
    used_.emplace(glyph, code_point);
}

QPDFObjectHandle EmbeddedFont::make_object(QPDF& pdf) const {
    // Glyph ids are kept, so the content's CIDs stay valid and map to glyphs one to one.
    const SubsetInputPtr input(hb_subset_input_create_or_fail());
    if (!input) throw std::runtime_error("font subsetting failed");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    // Glyph 0 is always kept, so the subset still has it even when nothing was used.
    hb_set_add(glyphs, 0);
    for (const auto& [gid, cp] : used_) hb_set_add(glyphs, gid);
    // Keeping glyph ids is what lets /CIDToGIDMap be /Identity below; hinting is dropped from the
    // subset program.
    hb_subset_input_set_flags(input.get(),
                              HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    const FacePtr subset(hb_subset_or_fail(face_->face.get(), input.get()));
    if (!subset) throw std::runtime_error("font subsetting failed for " + family_);
    const BlobPtr subset_blob(hb_face_reference_blob(subset.get()));
    const std::string program(blob_bytes(subset_blob.get()));

    // A tag from the glyph set keeps subsets of one font apart in other documents.
    std::uint32_t hash = 2166136261u;
    // Only glyph ids are hashed, in ascending order, so the same used set always gives the same
    // tag.
    for (const auto& [gid, cp] : used_) hash = (hash ^ gid) * 16777619u;
    std::string tag;
    // Six base-26 digits of the hash, least significant first, each written as a capital letter,
    // form the prefix before '+'.
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    const std::string base_font = "/" + tag + "+" + family_;

    const BlobPtr head(hb_face_reference_table(face_->face.get(), HB_TAG('h', 'e', 'a', 'd')));
    const std::string_view head_bytes = blob_bytes(head.get());
    // Converts font units to 1000 per em, truncating toward zero: 1638 units at upem 2048 give
    // 799.
    const auto em = [this](double v) {
        return QPDFObjectHandle::newInteger(static_cast<long long>(1000.0 * v / face_->upem));
    };
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face_->font.get(), &extents);

    auto file = QPDFObjectHandle::newStream(&pdf, program);
    // /Length1 is the length of the whole subset program before any stream filter.
    file.getDict().replaceKey("/Length1",
                              QPDFObjectHandle::newInteger(static_cast<long long>(program.size())));

    auto descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(base_font));
    descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(4));  // symbolic
    // The four signed values at offsets 36 to 42 of head become the bounding box; a head table too
    // short for them gives zeros through read_s16.
    descriptor.replaceKey("/FontBBox",
                          QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                              em(read_s16(head_bytes, 36)), em(read_s16(head_bytes, 38)),
                              em(read_s16(head_bytes, 40)), em(read_s16(head_bytes, 42))}));
    descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
    descriptor.replaceKey("/Ascent", em(extents.ascender));
    descriptor.replaceKey("/Descent", em(extents.descender));
    descriptor.replaceKey("/CapHeight", em(extents.ascender));
    descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
    descriptor.replaceKey("/FontFile2", file);

    // Each used glyph gets its own "gid [width]" entry, the width rounded to nearest; any glyph
    // not listed, such as glyph 0 when unused, takes /DW 1000.
    auto widths = QPDFObjectHandle::newArray();
    for (const auto& [gid, cp] : used_) {
        widths.appendItem(QPDFObjectHandle::newInteger(gid));
        widths.appendItem(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
            QPDFObjectHandle::newInteger(static_cast<long long>(advance(gid) + 0.5))}));
    }

    auto system_info = QPDFObjectHandle::newDictionary();
    system_info.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
    system_info.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
    system_info.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));

    auto cid_font = QPDFObjectHandle::newDictionary();
    cid_font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    cid_font.replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType2"));
    cid_font.replaceKey("/BaseFont", QPDFObjectHandle::newName(base_font));
    cid_font.replaceKey("/CIDSystemInfo", system_info);
    // The descriptor, descendant and ToUnicode stream become indirect objects of pdf and are
    // linked by reference.
    cid_font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    cid_font.replaceKey("/DW", QPDFObjectHandle::newInteger(1000));
    cid_font.replaceKey("/W", widths);
    cid_font.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));

    auto font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName(base_font));
    // Identity-H together with the identity CIDToGIDMap means each two-byte code in the content is
    // directly a glyph id of the subset.
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                            pdf.makeIndirectObject(cid_font)}));
    font.replaceKey("/ToUnicode", pdf.makeIndirectObject(
                                      QPDFObjectHandle::newStream(&pdf, to_unicode_cmap(used_))));
    return pdf.makeIndirectObject(font);
}

}  // namespace kestrova
