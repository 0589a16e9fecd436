/*
 * UTF-8 helpers built on one strict decoder. Each invalid byte decodes as U+FFFD and advances by
 * one byte. This lets trimming, repair, scanning and the first and last character lookups walk any
 * byte string without failing.
 */
#include "core/common/text.hpp"

namespace kestrova {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence starting at pos, or 0.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    char32_t value;
    // Lead bytes 0xC0 and 0xC1 are refused because they could only start overlong two-byte forms.
    // The check after the loop refuses overlong three- and four-byte forms, values past 0x10FFFF
    // and surrogates.
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test keeps the loop from
    // reading past the end.
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    out = value;
    return length;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    char32_t c = kReplacement;
    const std::size_t length = valid_sequence_length(text, pos, c);
    // An invalid byte advances one position, so callers' loops always make progress and each bad
    // byte gives exactly one replacement.
    pos += length == 0 ? 1 : length;
    return length == 0 ? kReplacement : c;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    // Counts each byte that is not a continuation byte; for valid text this is the number of code
    // points, but a stray continuation byte counts as none.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: U+00E9 becomes 0xC3 0xA9, from 0xC0 | 0x03 and 0x80 | 0x29.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    // Leading side: walk forward code point by code point.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    // Trailing side: step back to the start of each sequence.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // At most three continuation bytes are stepped over, the most a valid sequence has, and
        // never back into the part already trimmed from the front.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        std::size_t probe = start;
        const char32_t c = next_code_point(text, probe);
        // The decoded sequence must end exactly at end, so an invalid tail stops the trim. For "a"
        // followed by 0xC2 0xA0, start steps from 2 to 1, 0xA0 decodes ending at 3, and end
        // becomes 1.
        if (probe != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
    return trim_unicode_whitespace(text).empty();
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::size_t stop = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, stop - start);
        // Example: "a\r\nb\n" gives "a" and "b". A final newline adds no empty last line, a "\r"
        // not followed by "\n" is kept, and empty text gives no lines.
        if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return lines;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        const std::size_t length = valid_sequence_length(text, pos, c);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    // Each bad byte turns into the three bytes of U+FFFD, so the extra room covers a few of them.
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) append_utf8(out, next_code_point(text, pos));
    return out;
}

bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool has_cjk(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Invalid bytes decode as U+FFFD, which lies outside the ranges, so they never count as
        // CJK.
        if (is_cjk(next_code_point(text, pos))) return true;
    }
    return false;
}

char32_t first_character(std::string_view text) {
    std::size_t pos = 0;
    return text.empty() ? U'\0' : next_code_point(text, pos);
}

char32_t last_character(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // start ends on the lead byte of the final sequence: for 0xC3 0xA9 it steps from 2 to 1, then
    // to 0, and both bytes decode together. For "ab" it lands on "b", and empty text gives U'\0'.
    if (start > 0) --start;
    return first_character(text.substr(start));
}

}  // namespace kestrova
