/*
 * Turns raw DXF string bytes into UTF-8. From the header's version and code page, DxfTextDecoder
 * either uses no conversion or opens an iconv conversion to UTF-8. It uses no conversion for
 * version strings from AC1021 up, or when no converter can be opened. decode() runs the bytes
 * through that choice and then expands \U+XXXX escapes with decode_unicode_escapes.
 * decode_percent_codes is a separate pass for %% control codes, which the reader applies to TEXT
 * values after decoding. Bytes that cannot be decoded become U+FFFD instead of stopping the read.
 */
#include "core/cad/dxf_text.hpp"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <optional>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads exactly four hex digits of either case at pos; a short or non-hex run gives nullopt.
// Example: "00e9" gives 0xE9.
std::optional<char32_t> hex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<char32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<char32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<char32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The \U+XXXX escape at pos, if there is one.
std::optional<char32_t> escape_at(std::string_view text, std::size_t pos) {
    if (text.compare(pos, 3, "\\U+") != 0 && text.compare(pos, 3, "\\u+") != 0) {
        return std::nullopt;
    }
    return hex4(text, pos + 3);
}

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string decode_unicode_escapes(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = escape_at(text, pos);
        if (!cp) {
            out += text[pos++];
            continue;
        }
        // An escape is seven bytes: \U+ and four hex digits.
        pos += 7;
        char32_t value = *cp;
        if (is_high_surrogate(value)) {
            const auto low = escape_at(text, pos);
            if (low && is_low_surrogate(*low)) {
                // A high surrogate followed immediately by a low one is combined, and both escapes
                // are consumed. Example: \U+D83D\U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
                pos += 7;
            } else {
                // A high surrogate without its partner, like a lone low one below, becomes U+FFFD,
                // and the text after it is read normally.
                value = kReplacement;
            }
        } else if (is_low_surrogate(value)) {
            value = kReplacement;
        }
        append_utf8(out, value);
    }
    return out;
}

std::string decode_percent_codes(std::string_view text) {
    if (text.find("%%") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A "%%" with nothing after it is copied as is, one character at a time.
        if (text.compare(pos, 2, "%%") != 0 || pos + 2 >= text.size()) {
            out += text[pos++];
            continue;
        }
        // Letter codes are case-insensitive, so %%D and %%d give the same result.
        const char code =
            static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos + 2])));
        const auto digit = [&](std::size_t i) {
            return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
        };
        if (code == '%') {
            out += '%';
        } else if (code == 'c') {
            // %%c, %%d and %%p each become one fixed Unicode character.
            append_utf8(out, U'\u2300');
        } else if (code == 'd') {
            append_utf8(out, U'\u00B0');
        } else if (code == 'p') {
            append_utf8(out, U'\u00B1');
        } else if (code == 'u' || code == 'o') {
            // underline / overline toggles: nothing to show
        } else if (digit(pos + 2) && digit(pos + 3) && digit(pos + 4)) {
            // Three decimal digits give a character code: "%%065" gives 65 and consumes five
            // bytes.
            const auto value = static_cast<char32_t>(
                (text[pos + 2] - '0') * 100 + (text[pos + 3] - '0') * 10 + (text[pos + 4] - '0'));
            // Codes below 0x20 are dropped as control characters.
            if (value >= 0x20) append_utf8(out, value);
            pos += 5;
            continue;
        } else {
            // An unknown code keeps the "%%" and resumes right after it, so "%%x" stays "%%x".
            out += "%%";
            pos += 2;
            continue;
        }
        // The letter codes above, %%% included, consume three bytes.
        pos += 3;
    }
    return out;
}

// Owns an iconv handle and closes it on destruction. Copying is deleted so the handle is closed
// only once.
struct DxfTextDecoder::Converter {
    iconv_t handle;
    explicit Converter(iconv_t h) : handle(h) {}
    ~Converter() { iconv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// Maps a DXF code-page name in any case to an iconv encoding name, or to an empty string when
// unrecognised. Example: "ansi_1251" gives "CP1251".
std::string DxfTextDecoder::iconv_name(std::string_view code_page) {
    const std::string name = upper_ascii(code_page);
    const auto number_after = [&name](std::string_view prefix) -> std::string {
        // The prefix must be followed by one or more characters, all digits, so "ANSI_" and
        // "DOS850A" give nothing.
        if (!name.starts_with(prefix) || name.size() == prefix.size()) return {};
        const std::string digits = name.substr(prefix.size());
        for (const char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
        }
        return digits;
    };
    if (const std::string n = number_after("ANSI_"); !n.empty()) {
        // A few ANSI numbers map to names other than CP followed by the number.
        if (n == "936") return "GBK";
        if (n == "950") return "CP950";
        if (n == "1361") return "JOHAB";
        return "CP" + n;
    }
    if (const std::string n = number_after("DOS"); !n.empty()) return "CP" + n;
    if (name == "BIG5" || name == "GB2312" || name == "GBK") return name;
    return {};
}

DxfTextDecoder::DxfTextDecoder(std::string_view acad_version, std::string_view code_page) {
    // "AC1021" (AutoCAD 2007) and later store every string in UTF-8.
    if (acad_version.size() == 6 && acad_version.starts_with("AC") && acad_version >= "AC1021") {
        // No converter is made, so decode() treats the bytes as UTF-8. The version test compares
        // six-character strings as text.
        return;
    }
    std::string name = iconv_name(code_page);
    iconv_t handle =
        name.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", name.c_str());
    // An unknown code page, or one iconv cannot open, falls back to CP1252. If even that fails,
    // converter_ stays empty and the bytes are treated as UTF-8.
    if (handle == reinterpret_cast<iconv_t>(-1)) handle = iconv_open("UTF-8", "CP1252");
    if (handle != reinterpret_cast<iconv_t>(-1)) converter_ = std::make_unique<Converter>(handle);
}

DxfTextDecoder::~DxfTextDecoder() = default;

std::string DxfTextDecoder::decode(std::string_view raw) const {
    // Without a converter, invalid UTF-8 is repaired by to_valid_utf8 before escapes are expanded.
    if (!converter_) return decode_unicode_escapes(to_valid_utf8(raw));

    bool ascii = true;
    for (const char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure-ASCII input skips iconv and goes straight to escape expansion.
    if (ascii) return decode_unicode_escapes(raw);

    // Every call shares the one handle, so its state is reset before each string.
    iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);  // fresh shift state
    std::string out;
    char buffer[256];
    // iconv's interface takes a non-const pointer; the input bytes are only read.
    auto* in = const_cast<char*>(raw.data());
    std::size_t in_left = raw.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        // Converts as much as fits in the 256-byte buffer. Whatever was produced is appended even
        // when iconv stops with an error.
        const std::size_t rc = iconv(converter_->handle, &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the buffer filled; the next pass carries on from where iconv stopped.
        if (errno == E2BIG) continue;
        // A byte the code page does not define, or a cut multi-byte sequence.
        append_utf8(out, kReplacement);
        // The offending byte is skipped and the state reset, so one bad byte costs one replacement
        // character and conversion resumes at the next byte.
        ++in;
        --in_left;
        iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    }
    // Escapes are expanded after conversion, once the text is UTF-8.
    return decode_unicode_escapes(out);
}

}  // namespace kestrova
