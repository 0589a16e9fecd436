#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The paragraphs of an MTEXT value as plain text: formatting codes (font, height, colour,
// tracking, alignment, underline, ...) and braces are dropped, \P and \N break lines, \~ is
// a space, \\ \{ \} are the characters, and a stacked fraction \Sa^b; shows as "a/b".
std::vector<std::string> mtext_paragraphs(std::string_view value);

}  // namespace kestrova
