/*
 * Builds a lookup table from the text of a ToUnicode CMap, mapping byte codes of one to four bytes
 * to Unicode text. Tokenizer splits the PostScript text into strings, names, array brackets and
 * keywords. parse walks those tokens, picks out the codespace, bfchar and bfrange sections, and
 * hands each entry to add_char, add_range or add_range_list. Small ranges are written out code by
 * code into the chars_ hash, within the budgets below; larger ones stay as Range records, and
 * lookup counts their target up when asked. code_length splits a byte string into codes, using the
 * codespace ranges or, without any, the code lengths the mappings use.
 */
#include "core/page_text/to_unicode_cmap.hpp"

#include <algorithm>

#include "core/page_text/glyph_names.hpp"

namespace kestrova {
namespace {

// Ranges up to this many codes become single entries; larger ones are looked up as ranges.
constexpr std::uint32_t kSpellOutRange = 1u << 16;
// Bound on the entries made from ranges, so a hostile map cannot exhaust memory.
constexpr std::size_t kSpellOutBudget = 1u << 20;
// Bound on the UTF-16 units of those entries' texts: a long target counted up over a range
// would otherwise cost its whole length for every code (gigabytes from a few kilobytes).
constexpr std::size_t kSpellOutTextBudget = 1u << 22;

enum class TokenKind { kHexString, kString, kName, kArrayOpen, kArrayClose, kKeyword, kEnd };

struct Token {
    TokenKind kind;
    std::string value;  // bytes of strings, name without "/", keyword or number text
};

// NUL counts as white space here, alongside the usual blanks and line ends.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}
// '%' is listed so that a comment start also ends a bare word or name.
bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
// Returns -1 for any non-hex character so that callers can skip it or refuse it.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The PostScript subset CMaps are written in.
class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // Skips white space and '%' comments up to the line end, then reads one token; at the end of
    // the text it keeps returning kEnd.
    Token next() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_space(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= text_.size()) return {TokenKind::kEnd, {}};
        const char c = text_[pos_];
        if (c == '<') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
                pos_ += 2;
                return {TokenKind::kKeyword, "<<"};
            }
            return hex_string();
        }
        if (c == '>') {
            // A lone '>' is consumed and reported as the ">>" keyword as well; outside a hex
            // string neither form starts or feeds a mapping.
            pos_ += (pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') ? 2 : 1;
            return {TokenKind::kKeyword, ">>"};
        }
        if (c == '(') return literal_string();
        if (c == '[') return ++pos_, Token{TokenKind::kArrayOpen, "["};
        if (c == ']') return ++pos_, Token{TokenKind::kArrayClose, "]"};
        if (c == '/') {
            ++pos_;
            return {TokenKind::kName, name_text()};
        }
        // These single characters come back as one-character keywords, so a section loop that
        // meets one stops there.
        if (is_delimiter(c)) {  // ")", "{", "}": nothing a mapping is made of
            ++pos_;
            return {TokenKind::kKeyword, std::string(1, c)};
        }
        // Anything else (numbers, operators such as beginbfchar or endbfrange) runs up to the next
        // space or delimiter.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
        return {TokenKind::kKeyword, std::string(text_.substr(start, pos_ - start))};
    }

  private:
    // Non-hex characters inside the brackets, white space included, are skipped. A text that ends
    // before '>' ends the string there.
    Token hex_string() {
        ++pos_;
        std::string bytes;
        int pending = -1;
        while (pos_ < text_.size() && text_[pos_] != '>') {
            const int digit = hex_value(text_[pos_++]);
            if (digit < 0) continue;
            if (pending < 0) {
                pending = digit;
            } else {
                bytes += static_cast<char>(pending * 16 + digit);
                pending = -1;
            }
        }
        // An odd final digit is padded with zero, so "<4>" gives the byte 0x40 and "<041>" gives
        // 0x04 0x10.
        if (pending >= 0) bytes += static_cast<char>(pending * 16);
        if (pos_ < text_.size()) ++pos_;
        return {TokenKind::kHexString, std::move(bytes)};
    }

    // Unescaped inner parentheses are counted and kept, so "(a(b)c)" gives "a(b)c".
    Token literal_string() {
        ++pos_;
        std::string bytes;
        int depth = 1;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            } else if (c == '\\' && pos_ < text_.size()) {
                c = text_[pos_++];
                // Up to three octal digits are taken, so "\101" gives 'A' and "\0" gives NUL.
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int i = 0;
                         i < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7';
                         ++i) {
                        value = value * 8 + (text_[pos_++] - '0');
                    }
                    c = static_cast<char>(value);
                } else if (c == 'n') {
                    c = '\n';
                } else if (c == 'r') {
                    c = '\r';
                } else if (c == 't') {
                    c = '\t';
                } else if (c == 'b') {
                    c = '\b';
                } else if (c == 'f') {
                    c = '\f';
                }
            }
            bytes += c;
        }
        return {TokenKind::kString, std::move(bytes)};
    }

    // A '#' followed by two hex digits becomes that byte, so "/A#20B" reads "A B". A '#' without
    // two hex digits after it stays as it is.
    std::string name_text() {
        std::string name;
        while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) {
            const char c = text_[pos_++];
            if (c == '#' && pos_ + 1 < text_.size() && hex_value(text_[pos_]) >= 0 &&
                hex_value(text_[pos_ + 1]) >= 0) {
                name += static_cast<char>(hex_value(text_[pos_]) * 16 + hex_value(text_[pos_ + 1]));
                pos_ += 2;
            } else {
                name += c;
            }
        }
        return name;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads the bytes as one big-endian number: "<0102>" gives 0x0102. valid_code keeps this within
// four bytes, so it fits in 32 bits.
std::uint32_t code_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// The length goes in the upper half so that codes with equal value and different width stay apart:
// <01> is (1 << 32) | 1, while <0001> is (2 << 32) | 1.
std::uint64_t key_of(std::uint32_t code, std::size_t length) {
    return (static_cast<std::uint64_t>(length) << 32) | code;
}

bool valid_code(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= 4;
}

// The target bytes counted up by n, as one big-endian number.
std::string add_to_target(std::string target, std::uint32_t n) {
    // Adds from the last byte with carry. For example, 00 FF plus 2 gives 01 01: the low byte
    // wraps to 0x01 and carries 1 into the byte before it. A carry past the first byte is dropped.
    std::uint64_t carry = n;
    for (std::size_t i = target.size(); i-- > 0 && carry != 0;) {
        const std::uint64_t sum = static_cast<unsigned char>(target[i]) + (carry & 0xFF);
        target[i] = static_cast<char>(sum & 0xFF);
        carry = (carry >> 8) + (sum >> 8);
    }
    return target;
}

// A name target goes through the glyph name table; hex and literal strings are read as UTF-16.
std::u32string target_text(const Token& token) {
    if (token.kind == TokenKind::kName) return glyph_name_to_unicode(token.value);
    return decode_utf16_target(token.value);
}

bool is_target(const Token& token) {
    return token.kind == TokenKind::kHexString || token.kind == TokenKind::kString ||
           token.kind == TokenKind::kName;
}

}  // namespace

std::u32string decode_utf16_target(std::string_view bytes) {
    bool little_endian = false;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) {
            bytes.remove_prefix(2);
        } else if (b0 == 0xFF && b1 == 0xFE) {
            little_endian = true;
            bytes.remove_prefix(2);
        }
    }
    std::vector<char16_t> units;
    // A one-byte target such as <41> is taken as the single unit U+0041.
    if (bytes.size() == 1) {
        units.push_back(static_cast<unsigned char>(bytes[0]));
    } else {
        // The bound i + 1 < size leaves an odd final byte out.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
            const auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
            units.push_back(static_cast<char16_t>((hi << 8) | lo));
        }
    }
    std::u32string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A high surrogate without a low one after it adds nothing.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                text += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) +
                                              (units[i + 1] - 0xDC00));
                ++i;
            }
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            text += unit;
        }
    }
    return text;
}

// Only keywords are looked at between sections. Each section loop reads entries until the first
// token that does not fit, which is normally the section's end keyword; that token is consumed
// there.
ToUnicodeCMap ToUnicodeCMap::parse(std::string_view text) {
    ToUnicodeCMap map;
    Tokenizer tokens(text);
    for (Token token = tokens.next(); token.kind != TokenKind::kEnd; token = tokens.next()) {
        if (token.kind != TokenKind::kKeyword) continue;
        if (token.value == "begincodespacerange") {
            while (true) {
                Token low = tokens.next();
                if (low.kind != TokenKind::kHexString) break;
                Token high = tokens.next();
                if (high.kind != TokenKind::kHexString) break;
                // A codespace pair of unequal lengths, or one longer than four bytes, is skipped,
                // and the section goes on.
                if (valid_code(low.value) && low.value.size() == high.value.size()) {
                    map.codespace_.push_back({std::move(low.value), std::move(high.value)});
                }
            }
        } else if (token.value == "beginbfchar") {
            while (true) {
                Token code = tokens.next();
                if (code.kind != TokenKind::kHexString) break;
                Token target = tokens.next();
                if (!is_target(target)) break;
                map.add_char(code.value, target_text(target));
            }
        } else if (token.value == "beginbfrange") {
            while (true) {
                Token low = tokens.next();
                if (low.kind != TokenKind::kHexString) break;
                Token high = tokens.next();
                if (high.kind != TokenKind::kHexString) break;
                Token target = tokens.next();
                // The array form gives one target per code, starting at low. Items are read up to
                // the first token that is not a target, normally "]".
                if (target.kind == TokenKind::kArrayOpen) {
                    std::vector<std::u32string> targets;
                    for (Token item = tokens.next(); is_target(item); item = tokens.next()) {
                        targets.push_back(target_text(item));
                    }
                    map.add_range_list(low.value, high.value, std::move(targets));
                } else if (target.kind == TokenKind::kHexString ||
                           target.kind == TokenKind::kString) {
                    map.add_range(low.value, high.value, std::move(target.value));
                } else if (target.kind == TokenKind::kName) {
                    if (low.value == high.value) map.add_char(low.value, target_text(target));
                } else {
                    break;
                }
            }
        }
    }
    return map;
}

// A later mapping for the same code and length replaces the earlier one. Bit n of code_lengths_
// records that an n-byte code is mapped.
void ToUnicodeCMap::add_char(std::string_view code, std::u32string text) {
    if (!valid_code(code)) return;
    chars_.insert_or_assign(key_of(code_value(code), code.size()), std::move(text));
    code_lengths_ |= 1u << code.size();
}

// The length bit is set even when the range ends up in ranges_, so code_length also sees ranges
// kept unexpanded.
void ToUnicodeCMap::add_range(std::string_view low, std::string_view high,
                              std::string first_target) {
    if (!valid_code(low) || low.size() != high.size()) return;
    const std::uint32_t first = code_value(low);
    const std::uint32_t last = code_value(high);
    if (last < first) return;
    code_lengths_ |= 1u << low.size();
    // text_cost counts one UTF-16 unit per two target bytes, at least one, for every code. For
    // example, <0000> <00FF> <0041> has span 255 and costs 256 units.
    const std::uint32_t span = last - first;
    const std::size_t text_cost =
        (std::size_t{span} + 1) * std::max<std::size_t>(1, first_target.size() / 2);
    // The range is written out only within all three limits; otherwise it is stored whole and
    // counted up at lookup time.
    if (span < kSpellOutRange && spelled_out_ + span < kSpellOutBudget &&
        spelled_text_ + text_cost <= kSpellOutTextBudget) {
        spelled_out_ += span + 1;
        spelled_text_ += text_cost;
        // Code first + i gets the target counted up by i, so <20> <22> <0041> maps the three codes
        // to A, B and C.
        for (std::uint32_t i = 0; i <= span; ++i) {
            chars_.insert_or_assign(key_of(first + i, low.size()),
                                    decode_utf16_target(add_to_target(first_target, i)));
        }
        return;
    }
    ranges_.push_back({low.size(), first, last, std::move(first_target)});
}

// Extra targets past high are ignored, and codes past the end of the list stay unmapped: <01> <03>
// [<0061> <0062>] maps 01 and 02 only.
void ToUnicodeCMap::add_range_list(std::string_view low, std::string_view high,
                                   std::vector<std::u32string> targets) {
    if (!valid_code(low) || low.size() != high.size()) return;
    const std::uint32_t first = code_value(low);
    const std::uint32_t last = code_value(high);
    if (last < first) return;
    code_lengths_ |= 1u << low.size();
    const std::size_t count = std::min<std::size_t>(targets.size(), std::size_t{last - first} + 1);
    for (std::size_t i = 0; i < count; ++i) {
        chars_.insert_or_assign(key_of(first + static_cast<std::uint32_t>(i), low.size()),
                                std::move(targets[i]));
    }
}

// Only lengths 1 to 4 are ever set, so other lengths give false.
bool ToUnicodeCMap::has_code_length(std::size_t length) const {
    return (code_lengths_ >> length) & 1u;
}

// pos must lie below bytes.size(); left is then at least 1, and every result is between 1 and
// left. With codespace ranges, the shortest length whose leading bytes each fall within the bounds
// of some range of that length wins.
std::size_t ToUnicodeCMap::code_length(std::string_view bytes, std::size_t pos) const {
    const std::size_t left = bytes.size() - pos;
    if (!codespace_.empty()) {
        std::size_t shortest = 4;
        for (std::size_t length = 1; length <= 4 && length <= left; ++length) {
            for (const CodespaceRange& range : codespace_) {
                if (range.low.size() != length) continue;
                bool inside = true;
                for (std::size_t i = 0; i < length && inside; ++i) {
                    const auto b = static_cast<unsigned char>(bytes[pos + i]);
                    inside = b >= static_cast<unsigned char>(range.low[i]) &&
                             b <= static_cast<unsigned char>(range.high[i]);
                }
                if (inside) return length;
            }
        }
        // When no range matches, the code is taken as long as the shortest codespace length, cut
        // to the bytes that are left.
        for (const CodespaceRange& range : codespace_)
            shortest = std::min(shortest, range.low.size());
        return std::min(shortest, left);
    }
    // No codespace given: go by the code lengths the mappings use.
    std::size_t fallback = 0;
    // The first mapped length at which the code has an entry wins. If none has one, the shortest
    // mapped length is used, and with no mappings at all one byte. For example, with 1- and 2-byte
    // codes mapped and bytes 01 41, where only <0141> is mapped, the result is 2.
    for (std::size_t length = 1; length <= 4 && length <= left; ++length) {
        if (!has_code_length(length)) continue;
        if (fallback == 0) fallback = length;
        if (lookup(code_value(bytes.substr(pos, length)), length)) return length;
    }
    return fallback == 0 ? std::min<std::size_t>(left, 1) : fallback;
}

// Entries in chars_ come first, even over a range added later and kept unexpanded. Among stored
// ranges the newest match wins, and its counted-up target is decoded on every call.
std::optional<std::u32string> ToUnicodeCMap::lookup(std::uint32_t code, std::size_t length) const {
    if (const auto found = chars_.find(key_of(code, length)); found != chars_.end()) {
        return found->second;
    }
    for (auto range = ranges_.rbegin(); range != ranges_.rend(); ++range) {
        if (range->length == length && code >= range->low && code <= range->high) {
            return decode_utf16_target(add_to_target(range->first_target, code - range->low));
        }
    }
    return std::nullopt;
}

}  // namespace kestrova
