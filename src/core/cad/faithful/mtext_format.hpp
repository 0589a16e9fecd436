#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cad/faithful/cad_scene.hpp"

namespace kestrova {

// How a stretch of MTEXT is drawn; the inline codes change it and braces keep a change local.
struct MtextStyle {
    double height = 1;          // drawing units
    double width_factor = 1;    // \W
    double oblique_deg = 0;     // \Q
    double tracking = 1;        // \T: spacing between characters, as a factor
    std::optional<Rgb> colour;  // \C, \c; none: the entity's own
    bool underline = false;     // \L \l
    bool overline = false;      // \O \o
    bool strike = false;        // \K \k
};

// Consecutive characters of one style. A stacked run (\S) holds its upper part in text and
// its lower part in lower; kind is '/' (fraction with a bar), '#' (slanted fraction) or '^'
// (upper over lower, no bar).
struct MtextRun {
    std::string text;  // UTF-8
    MtextStyle style;
    bool stacked = false;
    char kind = 0;
    std::string lower;
};

struct MtextParagraph {
    std::vector<MtextRun> runs;
    bool new_column = false;  // started by \N (a column break) rather than \P
};

// An MTEXT value's paragraphs as styled runs, starting from the entity's style. \~ is a
// non-breaking space, \\ \{ \} are the characters; codes not drawn (font, alignment,
// paragraph settings) are read past. A numeric argument ends at its ';' or, when that is
// missing, at the first character that cannot be part of it.
std::vector<MtextParagraph> mtext_runs(std::string_view value, const MtextStyle& base);

// The same paragraphs as plain text, a stacked part shown as "a/b".
std::vector<std::string> mtext_paragraphs(std::string_view value);

}  // namespace kestrova
