#pragma once

#include <string>

namespace kestrova {

// Metrics of the glyphs of invisible_truetype_font, in font units. Readers take a zero descent
// for a missing one and put their own in its place, so the font has a real one.
inline constexpr int kInvisibleFontUnitsPerEm = 1000;
inline constexpr int kInvisibleGlyphAdvance = 500;
inline constexpr int kInvisibleFontAscent = 800;
inline constexpr int kInvisibleFontDescent = -200;

// A complete TrueType font with two empty glyphs: .notdef (0) and one blank glyph (1) of
// advance kInvisibleGlyphAdvance. Embedded under a text layer drawn in render mode 3 it lets
// every character be selected and copied while nothing is ever painted.
std::string invisible_truetype_font();

}  // namespace kestrova
