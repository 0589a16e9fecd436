// The request reader on any text: a request or a std::exception with a message, for both the
// bare request and the command's argument object.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "service/convert_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const kestrova::ConvertRequest request = kestrova::parse_convert_request(text);
        // Typed lookups must take every option value whatever its type.
        for (const auto& [key, value] : request.options) {
            (void)kestrova::option_string(request, key);
            (void)kestrova::option_number(request, key);
        }
    } catch (const std::exception&) {
    }
    try {
        (void)kestrova::parse_convert_args(text);
    } catch (const std::exception&) {
    }
    return 0;
}
