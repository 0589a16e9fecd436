/*
 * Reads a DXF file held in memory as a stream of group-code/value pairs, in either the text form
 * or the binary form. The constructor picks the form from the leading bytes. next() then returns a
 * pushed-back pair first, or hands off to the ASCII or binary reader, both of which move pos_
 * through data_. Every returned text value is a view into the caller's bytes, so those bytes must
 * outlive the groups. DxfGroup::real and integer turn either a binary number or an ASCII value's
 * text into a number, and throw DxfError with a short quoted excerpt when the text is not one.
 */
#include "core/cad/dxf_groups.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrova {
namespace {

// The explicit length keeps the final zero byte in the comparison; a view built from the bare
// literal would stop at that zero.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// Unknown makes next_binary throw, because the size of an unlisted code's value is not known and
// the stream could not be framed past it.
enum class ValueKind { Text, Real, Int16, Int32, Int64, Byte, Chunk, Unknown };

// How a binary file stores the value of a group code.
ValueKind value_kind(int code) {
    const auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(0, 9) || in(100, 109) || in(300, 309) || in(320, 369) || in(390, 399) || in(410, 419) ||
        in(430, 439) || in(470, 481) || code == 999 || in(1000, 1003) || in(1005, 1009)) {
        return ValueKind::Text;
    }
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) {
        return ValueKind::Real;
    }
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) ||
        in(1060, 1070)) {
        return ValueKind::Int16;
    }
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071) return ValueKind::Int32;
    if (in(160, 169)) return ValueKind::Int64;
    if (in(290, 299)) return ValueKind::Byte;  // booleans
    if (in(310, 319) || code == 1004) return ValueKind::Chunk;
    return ValueKind::Unknown;
}

std::string_view trim_ascii(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Copies the bytes instead of casting the pointer, so unaligned offsets in the stream can be read.
// The values are little-endian, so on a big-endian host the bytes are reversed.
template <typename T>
T load_le(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        auto* bytes = reinterpret_cast<unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof value / 2; ++i) {
            std::swap(bytes[i], bytes[sizeof value - 1 - i]);
        }
    }
    return value;
}

// Formats a value for an error message: at most 40 bytes, control bytes shown as '?', and "..."
// when cut. A 50-byte value prints as its first 40 bytes followed by ....
std::string quoted(std::string_view text) {
    constexpr std::size_t kMax = 40;  // enough to recognise the value in a message
    std::string out = "\"";
    for (const char c : text.substr(0, kMax)) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b == 0x7F) ? '?' : c;
    }
    if (text.size() > kMax) out += "...";
    return out + "\"";
}

}  // namespace

double DxfGroup::real() const {
    if (number) return *number;
    std::string_view t = trim_ascii(text);
    // std::from_chars rejects a leading plus sign, so it is dropped; " +1.5 " reads as 1.5.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must parse. "1.5mm" stops at the m and throws, and so does an empty
    // value.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw DxfError("invalid number " + quoted(text) + " for group code " +
                       std::to_string(code));
    }
    return value;
}

bool DxfGroup::is(std::string_view marker) const {
    return code == 0 && trim_ascii(text) == marker;
}

long long DxfGroup::integer() const {
    if (number) {
        if (!(std::fabs(*number) < 9.0e18)) {  // also NaN; beyond that the cast is undefined
            throw DxfError("invalid integer for group code " + std::to_string(code));
        }
        // Truncates toward zero, so a binary value of 2.9 read as an integer gives 2.
        return static_cast<long long>(*number);
    }
    std::string_view t = trim_ascii(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long long value = 0;
    // Unlike real(), a decimal point fails here: "3.0" stops at the point and throws.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw DxfError("invalid integer " + quoted(text) + " for group code " +
                       std::to_string(code));
    }
    return value;
}

DxfGroupReader::DxfGroupReader(std::string_view bytes) : data_(bytes) {
    if (data_.starts_with(kBinarySentinel)) {
        binary_ = true;
        // Skips the sentinel. For the test below: a two-byte code 0 puts zero bytes at pos_ and
        // pos_+1, while a one-byte code 0 is followed directly by the 'S' of SECTION.
        pos_ = kBinarySentinel.size();
        // The first pair is 0/SECTION: a zero byte then text means one-byte codes (R12).
        wide_codes_ = data_.size() > pos_ + 1 && data_[pos_ + 1] == '\0';
    } else if (data_.starts_with("\xEF\xBB\xBF")) {
        // Skips a UTF-8 byte-order mark so the first code line parses.
        pos_ = 3;
    }
}

void DxfGroupReader::expect_dxf_start() {
    std::optional<DxfGroup> first;
    try {
        // Comment pairs (code 999) before the first section are passed over.
        do {
            first = next();
        } while (first && first->code == 999);
    } catch (const DxfError&) {
        // A parse error this early gets the same not-DXF message as a wrong first pair.
        first.reset();
    }
    if (!first || !first->is("SECTION")) {
        throw DxfError("not a DXF file (it does not begin with a SECTION)");
    }
    // Handed back so the caller's first next() returns the SECTION pair itself.
    push_back(*first);
}

std::string DxfGroupReader::where(const DxfGroup& group) const {
    return binary_ ? "at byte " + std::to_string(group.position)
                   : "at line " + std::to_string(group.position);
}

std::optional<DxfGroup> DxfGroupReader::next() {
    // The slot holds one pair; a second push_back before next() replaces the first.
    if (pushed_) {
        std::optional<DxfGroup> group = std::move(pushed_);
        pushed_.reset();
        return group;
    }
    return binary_ ? next_binary() : next_ascii();
}

std::optional<DxfGroup> DxfGroupReader::next_ascii() {
    const auto read_line = [this](std::string_view& line) {
        // A line ends at LF, with an optional CR before it dropped. A last line without an LF runs
        // to the end of the data.
        if (pos_ >= data_.size()) return false;
        const auto end = data_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? data_.size() : end;
        line = data_.substr(pos_, stop - pos_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        pos_ = end == std::string_view::npos ? data_.size() : end + 1;
        // line_ counts every line read, so after the value line it is one past group.position.
        ++line_;
        return true;
    };

    std::string_view code_line;
    if (!read_line(code_line)) return std::nullopt;
    DxfGroup group;
    group.position = line_;
    const std::string_view code_text = trim_ascii(code_line);
    // A blank code line ends the stream only when nothing but whitespace follows. A blank line in
    // the middle throws below.
    if (code_text.empty() && trim_ascii(data_.substr(pos_)).empty()) {
        return std::nullopt;  // blank lines at the very end
    }
    const auto [end, ec] =
        std::from_chars(code_text.data(), code_text.data() + code_text.size(), group.code);
    // After trimming, the code must be a whole integer: " 10" reads as 10, while "10a" throws.
    if (code_text.empty() || ec != std::errc() || end != code_text.data() + code_text.size()) {
        throw DxfError("invalid group code " + quoted(code_line) + " at line " +
                       std::to_string(line_));
    }
    // A code with no value line after it means the file was cut short.
    if (!read_line(group.text)) {
        throw DxfError("unexpected end of file after group code " + std::to_string(group.code) +
                       " at line " + std::to_string(group.position));
    }
    return group;
}

std::string_view DxfGroupReader::take(std::size_t count, const char* what) {
    // pos_ never exceeds data_.size(), so the subtraction cannot wrap.
    if (data_.size() - pos_ < count) {
        throw DxfError(std::string("unexpected end of file in ") + what + " at byte " +
                       std::to_string(pos_));
    }
    const std::string_view bytes = data_.substr(pos_, count);
    pos_ += count;
    return bytes;
}

std::optional<DxfGroup> DxfGroupReader::next_binary() {
    if (pos_ >= data_.size()) return std::nullopt;
    DxfGroup group;
    group.position = pos_;
    if (wide_codes_) {
        group.code = load_le<std::uint16_t>(take(2, "a group code").data());
    } else {
        group.code = static_cast<unsigned char>(take(1, "a group code")[0]);
        // In one-byte mode, 255 is an escape: the real code follows in two little-endian bytes.
        if (group.code == 255) group.code = load_le<std::uint16_t>(take(2, "a group code").data());
    }
    switch (value_kind(group.code)) {
        case ValueKind::Text: {
            // A string ends at a zero byte, which is consumed but not included in the text.
            const auto end = data_.find('\0', pos_);
            if (end == std::string_view::npos) {
                throw DxfError("unexpected end of file in a text value at byte " +
                               std::to_string(pos_));
            }
            group.text = data_.substr(pos_, end - pos_);
            pos_ = end + 1;
            break;
        }
        case ValueKind::Real:
            group.number = load_le<double>(take(8, "a number").data());
            break;
        case ValueKind::Int16:
            group.number = load_le<std::int16_t>(take(2, "a number").data());
            break;
        case ValueKind::Int32:
            group.number = load_le<std::int32_t>(take(4, "a number").data());
            break;
        case ValueKind::Int64:
            // Held as a double like the other numbers; integer() truncates it back.
            group.number = static_cast<double>(load_le<std::int64_t>(take(8, "a number").data()));
            break;
        case ValueKind::Byte:
            group.number = static_cast<unsigned char>(take(1, "a number")[0]);
            break;
        case ValueKind::Chunk: {
            // The length byte allows at most 255 bytes per chunk; the bytes are kept raw in text.
            const auto length = static_cast<unsigned char>(take(1, "binary data")[0]);
            group.text = take(length, "binary data");
            break;
        }
        case ValueKind::Unknown:
            throw DxfError("unknown group code " + std::to_string(group.code) + " at byte " +
                           std::to_string(group.position));
    }
    return group;
}

}  // namespace kestrova
