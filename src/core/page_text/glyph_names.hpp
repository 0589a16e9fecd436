#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The characters a glyph name stands for: the Adobe Glyph List, "uniXXXX..." and "uXXXX[XX]"
// components, ligatures joined by "_" and suffixes after "." dropped. Names of the Zapf Dingbats
// list ("a1" ...) count only for that font. Empty when the name says nothing.
std::u32string glyph_name_to_unicode(std::string_view name, bool zapf_dingbats = false);

}  // namespace kestrova
