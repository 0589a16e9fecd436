#pragma once

#include <string>
#include <string_view>

namespace kestrova::layout {

// What a PDF base font name says about the face. The standard 14 fonts carry no font flags,
// so the name is often the only source of weight and slant.
struct FontStyle {
    std::string name;  // without a subset prefix ("ABCDEF+")
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool serif = false;
    bool sans = false;  // the name says sans-serif outright
};

FontStyle font_style(std::string_view base_font);

}  // namespace kestrova::layout
