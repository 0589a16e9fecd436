// parse_page_ranges on any text: it either selects pages inside the document or throws
// ConversionError.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/common/conversion_error.hpp"
#include "core/split_merge/page_ranges.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes give the page count, as a real document would: it is the length
    // of a page list already in memory, so it stays far below 2^32.
    if (size < 2) return 0;
    const std::uint32_t highest_page = (std::uint32_t{data[0]} << 8 | data[1]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        const auto pages = kestrova::parse_page_ranges(text, highest_page);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] < 1 || pages[i] > highest_page) __builtin_trap();
            if (i > 0 && pages[i] <= pages[i - 1]) __builtin_trap();
        }
        if (pages.empty()) __builtin_trap();
    } catch (const kestrova::ConversionError&) {
    }
    return 0;
}
