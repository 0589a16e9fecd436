// The ToUnicode CMap reader on any text, then the lookups a content stream would make with it:
// every shown string is split into codes by code_length and each code looked up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/page_text/to_unicode_cmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrova::ToUnicodeCMap map = kestrova::ToUnicodeCMap::parse(text);
    // The input itself doubles as a shown string: it holds the codes the map was built for.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = map.code_length(text, pos);
        if (length == 0 || length > 4 || pos + length > text.size()) __builtin_trap();
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < length; ++i) {
            code = code << 8 | static_cast<unsigned char>(text[pos + i]);
        }
        (void)map.lookup(code, length);
        pos += length;
    }
    (void)kestrova::decode_utf16_target(text);
    return 0;
}
