#include "core/cad/faithful/aci_colours.hpp"

#include "core/cad/aci_palette.hpp"

namespace kestrova {

Rgb aci_colour(int index) {
    // On paper the screen's white (7, and the white end of the greys) prints black.
    if (index == 7 || index == 255) return {0, 0, 0};
    const layout::Rgb c = aci_palette_colour(index);
    return {c.r, c.g, c.b};
}

Rgb true_colour(std::uint32_t value) {
    const Rgb c{static_cast<std::uint8_t>(value >> 16 & 0xFF),
                static_cast<std::uint8_t>(value >> 8 & 0xFF),
                static_cast<std::uint8_t>(value & 0xFF)};
    if (c == Rgb{255, 255, 255}) return {0, 0, 0};
    return c;
}

}  // namespace kestrova
