#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Removes Unicode White_Space (not only ASCII) from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);
bool is_blank(std::string_view text);

// Splits at "\n", dropping one "\r" before it; a final "\n" adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

bool is_valid_utf8(std::string_view text);
// Invalid byte sequences become U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Decodes one code point at text[pos]; on invalid input returns U+FFFD and advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);
// Number of code points in UTF-8 text (continuation bytes not counted).
std::size_t code_point_count(std::string_view text);

// Chinese, Japanese and Korean script, where words are not parted by spaces.
bool is_cjk(char32_t c);
// True when the text holds any such character.
bool has_cjk(std::string_view text);
// The first and the last character of UTF-8 text, U+0000 for empty text.
char32_t first_character(std::string_view text);
char32_t last_character(std::string_view text);

}  // namespace kestrova
