/*
 * Builds, for a PDF font dictionary, a FontDecoder that turns the bytes of shown strings into
 * UTF-8. Type 0 fonts decode through their ToUnicode CMap, using two-byte codes for the Identity
 * encodings, or as UTF-16BE for two named Unicode encodings. Simple fonts use their ToUnicode map,
 * with a 256-entry table resolved from their Encoding as the fallback for one-byte codes that the
 * map lacks; without a map they use the table alone. The table comes from a named encoding, a base
 * plus Differences, or the encoding implied by the font. NUL characters are dropped from all
 * output.
 */
#include "core/page_text/font_decoder.hpp"

#include <qpdf/Buffer.hh>

#include "core/common/text.hpp"
#include "core/page_text/glyph_names.hpp"
#include "core/page_text/glyph_tables.hpp"

namespace kestrova {
namespace {

// These are the Symbolic and Nonsymbolic bits of the descriptor's /Flags, with values 4 and 32.
constexpr long long kSymbolicFlag = 1 << 2;
constexpr long long kNonsymbolicFlag = 1 << 5;

// "ABCDEF+Symbol" names a subset of Symbol.
std::string_view without_subset_prefix(std::string_view name) {
    // The prefix is removed only when the first six characters are all 'A' to 'Z', the seventh is
    // '+', and something follows it.
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (std::size_t i = 0; i < 6; ++i) tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag) name.remove_prefix(7);
    }
    return name;
}

// Any other name gives nullptr. As the font's /Encoding this makes the table unresolved; as a
// /BaseEncoding it leaves the table empty.
const ByteEncodingTable* predefined_simple_encoding(std::string_view name) {
    if (name == "/StandardEncoding") return &standard_encoding();
    if (name == "/WinAnsiEncoding") return &win_ansi_encoding();
    if (name == "/MacRomanEncoding") return &mac_roman_encoding();
    return nullptr;
}

// Zero entries stay empty strings, so those codes add no text.
std::vector<std::u32string> expand(const ByteEncodingTable& table) {
    std::vector<std::u32string> out(256);
    for (std::size_t code = 0; code < 256; ++code) {
        if (table[code] != 0) out[code] = std::u32string(1, table[code]);
    }
    return out;
}

void append_char(std::string& out, char32_t c) {
    if (c != 0) append_utf8(out, c);  // a NUL never carries text
}

void append_text(std::string& out, std::u32string_view text) {
    for (char32_t c : text) append_char(out, c);
}

// UTF-16BE with nothing left over: odd lengths and lone surrogates fail.
std::optional<std::string> decode_utf16_be(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto unit = static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                static_cast<unsigned char>(bytes[i + 1]));
        // A low surrogate with no high surrogate before it fails.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Fails when the low unit is missing. For example, D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const auto low = static_cast<char32_t>((static_cast<unsigned char>(bytes[i + 2]) << 8) |
                                                   static_cast<unsigned char>(bytes[i + 3]));
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            append_char(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Together with the loop's own step, this skips both units of the pair.
            i += 2;
        } else {
            append_char(out, unit);
        }
    }
    return out;
}

std::shared_ptr<const ToUnicodeCMap> read_to_unicode(QPDFObjectHandle font) {
    try {
        QPDFObjectHandle stream = font.getKey("/ToUnicode");
        if (!stream.isStream()) return nullptr;
        const auto data = stream.getStreamData(qpdf_dl_generalized);
        const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()),
                                    data->getSize());
        auto cmap = std::make_shared<ToUnicodeCMap>(ToUnicodeCMap::parse(text));
        // An empty parsed map counts as no map, so for_font falls back to the other forms.
        if (cmap->empty()) return nullptr;
        return cmap;
    } catch (const std::exception&) {
        return nullptr;  // an unreadable map is as good as none
    }
}

// The one-byte table of a simple font, or nothing when its encoding cannot be resolved.
std::optional<std::vector<std::u32string>> simple_font_table(QPDFObjectHandle font) {
    const bool type3 = font.getKey("/Subtype").isNameAndEquals("/Type3");
    QPDFObjectHandle base_font = font.getKey("/BaseFont");
    // getName() returns a copy: keep it alive for the view below.
    const std::string base_font_name = base_font.isName() ? base_font.getName() : std::string();
    const std::string_view name = without_subset_prefix(base_font_name);
    const bool symbol_font = name == "/Symbol";
    const bool dingbats_font = name == "/ZapfDingbats";

    long long flags = 0;
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (descriptor.isDictionary() && descriptor.getKey("/Flags").isInteger()) {
        flags = descriptor.getKey("/Flags").getIntValue();
    }
    // Symbolic only when bit 4 is set and bit 32 is clear: flags 4 are symbolic, 36 are not. A
    // font with no descriptor has flags 0 and so gets StandardEncoding as its implied encoding.
    const bool symbolic = (flags & kSymbolicFlag) != 0 && (flags & kNonsymbolicFlag) == 0;

    // What the font uses when its Encoding says nothing: the built-in encoding of the two
    // symbolic standard fonts, StandardEncoding for Latin text fonts, nothing we could know
    // for other symbolic fonts and Type 3 glyph procedures.
    std::optional<std::vector<std::u32string>> implicit;
    if (symbol_font) {
        implicit = expand(symbol_encoding());
    } else if (dingbats_font) {
        implicit = expand(zapf_dingbats_encoding());
    } else if (!type3 && !symbolic) {
        implicit = expand(standard_encoding());
    }

    QPDFObjectHandle encoding = font.getKey("/Encoding");
    // With no /Encoding, the implied table is the answer, which may itself be nothing.
    if (encoding.isNull()) return implicit;
    if (encoding.isName()) {
        const ByteEncodingTable* table = predefined_simple_encoding(encoding.getName());
        if (!table) return std::nullopt;
        return expand(*table);
    }
    if (!encoding.isDictionary()) return std::nullopt;

    // Codes that neither the base nor the Differences set stay empty.
    std::vector<std::u32string> table(256);
    QPDFObjectHandle base = encoding.getKey("/BaseEncoding");
    if (base.isName()) {
        // An unknown base leaves only the Differences to go by.
        if (const ByteEncodingTable* named = predefined_simple_encoding(base.getName())) {
            table = expand(*named);
        }
    } else if (implicit) {
        table = std::move(*implicit);
    }
    QPDFObjectHandle differences = encoding.getKey("/Differences");
    if (differences.isArray()) {
        // -1 means no starting code has been seen yet, so names before the first integer are
        // skipped. [32 /space /exclam 40 /parenleft] sets codes 32, 33 and 40. Codes past 255
        // still count up but set nothing.
        long long code = -1;
        for (QPDFObjectHandle item : differences.aitems()) {
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName()) {
                if (code >= 0 && code < 256) {
                    // The name wins even when it means nothing: the base entry is not its glyph.
                    table[static_cast<std::size_t>(code)] =
                        glyph_name_to_unicode(item.getName().substr(1), dingbats_font);
                }
                if (code >= 0) ++code;
            }
        }
    }
    return table;
}

}  // namespace

FontDecoder FontDecoder::for_font(QPDFObjectHandle font) {
    FontDecoder decoder;
    // A font that is not a dictionary gets the decoder as default-constructed.
    if (!font.isDictionary()) return decoder;

    if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
        QPDFObjectHandle encoding = font.getKey("/Encoding");
        const std::string encoding_name = encoding.isName() ? encoding.getName() : "";
        if (auto cmap = read_to_unicode(font)) {
            decoder.form_ = Form::kToUnicode;
            decoder.cmap_ = std::move(cmap);
            // Other CMaps leave the code length at 0, so the map's own code ranges decide each
            // code's length.
            if (encoding_name == "/Identity-H" || encoding_name == "/Identity-V") {
                decoder.fixed_code_length_ = 2;
            }
        } else if (encoding_name == "/UniGB-UCS2-H" || encoding_name == "/UniGB-UTF16-H") {
            decoder.form_ = Form::kUtf16BigEndian;
        }
        return decoder;
    }

    // The table is resolved before the map is read so that it can back the map up for codes the
    // map lacks.
    auto table = simple_font_table(font);
    if (auto cmap = read_to_unicode(font)) {
        decoder.form_ = Form::kToUnicode;
        decoder.cmap_ = std::move(cmap);
        decoder.fixed_code_length_ = 1;  // simple fonts show one byte per glyph
        if (table) decoder.byte_table_ = std::move(*table);
    } else if (table) {
        decoder.form_ = Form::kByteTable;
        decoder.byte_table_ = std::move(*table);
    }
    return decoder;
}

std::optional<std::string> FontDecoder::decode(std::string_view bytes) const {
    std::string out;
    switch (form_) {
        case Form::kUndecodable:
            return std::nullopt;
        case Form::kUtf16BigEndian:
            return decode_utf16_be(bytes);
        case Form::kByteTable:
            for (char byte : bytes) append_text(out, byte_table_[static_cast<unsigned char>(byte)]);
            return out;
        case Form::kToUnicode:
            for (std::size_t pos = 0; pos < bytes.size();) {
                // A fixed length is cut at the end of the string. Three bytes with length 2 give a
                // two-byte code and then a one-byte code.
                std::size_t length = fixed_code_length_ != 0
                                         ? std::min(fixed_code_length_, bytes.size() - pos)
                                         : cmap_->code_length(bytes, pos);
                std::uint32_t code = 0;
                for (std::size_t i = 0; i < length; ++i) {
                    code = (code << 8) | static_cast<unsigned char>(bytes[pos + i]);
                }
                // Codes the map lacks fall back to the byte table only when one byte long and a
                // table was resolved; longer unmapped codes give no text.
                if (auto text = cmap_->lookup(code, length)) {
                    append_text(out, *text);
                } else if (length == 1 && !byte_table_.empty()) {
                    // code is below 256 here, because it was built from a single byte.
                    append_text(out, byte_table_[code]);
                }
                pos += length;
            }
            return out;
    }
    return std::nullopt;
}

}  // namespace kestrova
