#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The WinAnsiEncoding byte of a Unicode code point, if the encoding has one.
std::optional<unsigned char> win_ansi_byte(char32_t code_point);

// UTF-8 text as WinAnsiEncoding bytes; characters the encoding lacks (and invalid
// UTF-8) are left out.
std::string to_win_ansi(std::string_view utf8);

}  // namespace kestrova
