#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The family an office document names for a PDF font, so that a reader renders it in a face of
// the same kind and width: metric-compatible clones (Nimbus, TeX Gyre, Liberation) become the
// family they copy, TeX's Computer and Latin Modern faces their nearest common serif, sans or
// typewriter face, and an unknown name the common face of its kind.
struct OfficeFont {
    std::string family;
    // Word's generic family, which a reader without the face picks a substitute by:
    // "roman", "swiss" or "modern" (fixed pitch).
    const char* generic = "swiss";
};

OfficeFont office_font(std::string_view pdf_font, bool serif, bool monospace);

}  // namespace kestrova
