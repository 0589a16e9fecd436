// The MTEXT formatting-code reader on any value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cad/faithful/mtext_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)kestrova::mtext_paragraphs(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
