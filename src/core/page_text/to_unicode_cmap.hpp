#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

// A ToUnicode CMap: character codes of one to four bytes mapped to Unicode text.
class ToUnicodeCMap {
  public:
    // Reads codespace ranges, bfchar and bfrange sections; malformed entries are skipped.
    static ToUnicodeCMap parse(std::string_view text);

    bool empty() const { return chars_.empty() && ranges_.empty(); }

    // Number of bytes of the code at bytes[pos] (never 0, never past the end).
    std::size_t code_length(std::string_view bytes, std::size_t pos) const;
    // Characters of the code, or nothing when the map has no entry for it.
    std::optional<std::u32string> lookup(std::uint32_t code, std::size_t length) const;

  private:
    struct CodespaceRange {
        std::string low;
        std::string high;
    };
    struct Range {
        std::size_t length;
        std::uint32_t low;
        std::uint32_t high;
        std::string first_target;  // UTF-16 bytes for low, counted up
    };

    void add_char(std::string_view code, std::u32string text);
    void add_range(std::string_view low, std::string_view high, std::string first_target);
    void add_range_list(std::string_view low, std::string_view high,
                        std::vector<std::u32string> targets);
    bool has_code_length(std::size_t length) const;

    std::vector<CodespaceRange> codespace_;
    std::unordered_map<std::uint64_t, std::u32string> chars_;  // key: length << 32 | code
    std::vector<Range> ranges_;  // too large to spell out; later ones win
    std::size_t spelled_out_ = 0;
    std::size_t spelled_text_ = 0;  // UTF-16 units of the targets spelled out
    unsigned code_lengths_ = 0;     // bit n set: some mapping has an n-byte code
};

// UTF-16 bytes (big-endian unless a byte-order mark says otherwise) to code points; a lone
// surrogate is dropped, an odd final byte ignored, a single byte read as one code unit.
std::u32string decode_utf16_target(std::string_view bytes);

}  // namespace kestrova
