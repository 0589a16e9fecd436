#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/common/text.hpp"

namespace kestrova {

// What the engine's reading of a page or a line says about itself: which words it doubts, and
// whether it looks like another script read as Latin. A word is anything with a UTF-8 `text`
// and the engine's `confidence` in it, 0 to 100.

inline std::size_t characters_in(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size(); next_code_point(text, pos)) ++characters;
    return characters;
}

// Two letters or more that the engine is unsure of.
template <typename Word>
bool doubtful_letters(const Word& word) {
    constexpr float kUnsure = 60;
    if (word.confidence >= kUnsure) return false;
    int letters = 0;
    for (const char c : word.text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
    }
    return letters >= 2;
}

// Chinese read as English comes out as short runs of letters the engine is unsure of; a digit
// or a lone letter it is unsure of is just poor print. A few such words among many are a poor
// scan of Latin text, not another script: trying another language on that evidence costs the
// time of another reading and the memory of another engine, and on a poor scan gives glyphs of
// the other script for bullets and specks. Such words must be at least `least` in number and
// one in `share_of` of the words.
template <typename Words>
bool looks_misread(const Words& words, long least, long share_of) {
    const long misread =
        std::ranges::count_if(words, [](const auto& word) { return doubtful_letters(word); });
    return misread >= least && misread * share_of >= static_cast<long>(std::ranges::size(words));
}

// On a page, another language is tried on this evidence; on one line, on this.
template <typename Words>
bool page_looks_misread(const Words& words) {
    return looks_misread(words, 2, 4);
}
template <typename Words>
bool line_looks_misread(const Words& words) {
    return looks_misread(words, 1, 2);
}

// A word the engine is less sure of than this has its line read again; Chinese characters
// are judged by their line instead. A lone mark, as a bullet or a speck, reads no better
// alone, and a poor scan has one on most of its lines.
inline constexpr float kDoubtfulWord = 90;

template <typename Word>
bool doubted(const Word& word) {
    return word.confidence < kDoubtfulWord && characters_in(word.text) > 1 &&
           !is_cjk(first_character(word.text));
}

}  // namespace kestrova
