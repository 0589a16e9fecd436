// The object-level page reader on a PDF held in memory: page texts or ConversionError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/common/conversion_error.hpp"
#include "core/page_text/object_text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)kestrova::read_page_texts_by_objects_in_memory(bytes, true);
    } catch (const kestrova::ConversionError&) {
    }
    return 0;
}
