// The DXF reader: a drawing or DxfError, never anything else. Built twice: as is (ASCII
// seeds) and with KESTROVA_FUZZ_BINARY_DXF, where the input follows the binary sentinel so
// every run exercises the binary group reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cad/dxf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes;
#ifdef KESTROVA_FUZZ_BINARY_DXF
    bytes.assign("AutoCAD Binary DXF\r\n\x1a\0", 22);
#endif
    bytes.append(reinterpret_cast<const char*>(data), size);
    try {
        (void)kestrova::parse_dxf(bytes);
    } catch (const kestrova::DxfError&) {
    }
    return 0;
}
