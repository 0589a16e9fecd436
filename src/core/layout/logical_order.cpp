#include "core/layout/logical_order.hpp"

#include <algorithm>
#include <optional>

#include "core/common/text.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

enum class Kind { RightToLeft, LeftToRight, Digit, Neutral };

bool is_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

Kind kind_of(char32_t c) {
    if (is_digit(c)) return Kind::Digit;
    if (is_right_to_left(c)) return Kind::RightToLeft;
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == 0x200E) {
        return Kind::LeftToRight;
    }
    // Punctuation, symbols and spaces of the Latin blocks, general punctuation to the
    // miscellaneous symbols, CJK punctuation, small and full-width forms.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE6F) ||
        (c >= 0xFF01 && c <= 0xFF0F)) {
        return Kind::Neutral;
    }
    return Kind::LeftToRight;
}

// Separators that stay inside a figure when a digit follows them ("3,375", "12.5", "1/2").
bool joins_digits(char32_t c) {
    return c == U'.' || c == U',' || c == U':' || c == U'/' || c == 0x066B || c == 0x066C ||
           c == 0xA0;
}

// Signs written with a figure and read with it ("12%", "$5", "20°").
bool figure_sign(char32_t c) {
    return c == U'%' || c == U'$' || c == U'#' || c == 0xB0 || c == 0x2030 ||
           (c >= 0xA2 && c <= 0xA5) || (c >= 0x20A0 && c <= 0x20CF) || c == 0x066A;
}

std::optional<char32_t> mirror(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kPairs[] = {
        {U'(', U')'}, {U'[', U']'}, {U'{', U'}'}, {U'<', U'>'}, {0xAB, 0xBB}, {0x2039, 0x203A}};
    for (const auto& [open, close] : kPairs) {
        if (c == open) return close;
        if (c == close) return open;
    }
    return std::nullopt;
}

// One piece that keeps its inner order when the text around it is reversed.
struct Unit {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// End of the figure starting at the digit at i: digits, separators between digits, and the
// signs that close it.
std::size_t figure_end(std::u32string_view text, std::size_t i) {
    std::size_t end = i;
    while (end < text.size()) {
        if (is_digit(text[end])) {
            ++end;
        } else if (joins_digits(text[end]) && end + 1 < text.size() && is_digit(text[end + 1])) {
            end += 2;
        } else {
            break;
        }
    }
    while (end < text.size() && figure_sign(text[end])) ++end;
    return end;
}

// Figures, the given kept stretches and single characters of [begin, end) in visual order.
std::vector<Unit> units_of(std::u32string_view text, std::size_t begin, std::size_t end,
                           const std::vector<Unit>& kept) {
    std::vector<Unit> units;
    auto next_kept = kept.begin();
    for (std::size_t i = begin; i < end;) {
        while (next_kept != kept.end() && next_kept->end <= i) ++next_kept;
        if (next_kept != kept.end() && next_kept->begin == i) {
            units.push_back(*next_kept);
            i = next_kept->end;
            continue;
        }
        std::size_t stop = i + 1;
        if (figure_sign(text[i]) || is_digit(text[i])) {
            std::size_t digit = i;
            while (digit < end && figure_sign(text[digit])) ++digit;
            if (digit < end && is_digit(text[digit])) stop = std::min(figure_end(text, digit), end);
        }
        units.push_back({i, stop});
        i = stop;
    }
    return units;
}

// Appends [begin, end) read right to left: units in reverse, each unit's own order kept, lone
// brackets mirrored.
void append_reversed(std::vector<LogicalPosition>& out, std::u32string_view text, std::size_t begin,
                     std::size_t end, const std::vector<Unit>& kept) {
    const std::vector<Unit> units = units_of(text, begin, end, kept);
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        const bool single = unit->end - unit->begin == 1;
        for (std::size_t i = unit->begin; i < unit->end; ++i) {
            out.push_back({i, single && mirror(text[i]).has_value()});
        }
    }
}

// Stretches [first, last] of the wanted kind inside each stretch free of the opposing kind.
std::vector<Unit> stretches(const std::vector<Kind>& kinds, Kind wanted, Kind opposing,
                            bool through_trailing_figure, std::u32string_view text) {
    std::vector<Unit> found;
    std::size_t i = 0;
    while (i < kinds.size()) {
        std::size_t end = i;
        while (end < kinds.size() && kinds[end] != opposing) ++end;
        std::optional<std::size_t> first;
        std::size_t last = 0;
        for (std::size_t k = i; k < end; ++k) {
            if (kinds[k] == wanted) {
                if (!first) first = k;
                last = k + 1;
            } else if (through_trailing_figure && first && kinds[k] == Kind::Digit) {
                // A figure after left-to-right words reads with them ("Windows 10").
                last = std::min(figure_end(text, k), end);
                k = last - 1;
            }
        }
        if (first) found.push_back({*first, last});
        i = end == i ? i + 1 : end;
    }
    return found;
}

}  // namespace

bool is_right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F;
}

std::vector<LogicalPosition> logical_positions(std::u32string_view visual) {
    std::vector<Kind> kinds;
    kinds.reserve(visual.size());
    std::size_t right_to_left = 0;
    std::size_t left_to_right = 0;
    for (const char32_t c : visual) {
        kinds.push_back(kind_of(c));
        right_to_left += kinds.back() == Kind::RightToLeft;
        left_to_right += kinds.back() == Kind::LeftToRight;
    }
    if (right_to_left == 0) return {};
    std::vector<LogicalPosition> out;
    out.reserve(visual.size());
    if (right_to_left >= left_to_right) {
        // Read from the right end; left-to-right words (and figures) keep their order.
        const std::vector<Unit> kept =
            stretches(kinds, Kind::LeftToRight, Kind::RightToLeft, true, visual);
        append_reversed(out, visual, 0, visual.size(), kept);
        return out;
    }
    // Read from the left end; each right-to-left stretch is read from its right end.
    std::size_t done = 0;
    for (const Unit& stretch :
         stretches(kinds, Kind::RightToLeft, Kind::LeftToRight, false, visual)) {
        for (; done < stretch.begin; ++done) out.push_back({done, false});
        append_reversed(out, visual, stretch.begin, stretch.end, {});
        done = stretch.end;
    }
    for (; done < visual.size(); ++done) out.push_back({done, false});
    return out;
}

namespace {

std::u32string decoded(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

// False only when no character of the UTF-8 text can be right to left: every such character
// is encoded from one of these lead bytes, and most lines of a page hold none of them.
bool may_hold_right_to_left(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0xD6 && byte <= 0xE0) || byte == 0xE2 || byte == 0xEF || byte == 0xF0;
    });
}

char32_t shown(char32_t c, bool mirrored) {
    return mirrored ? mirror(c).value_or(c) : c;
}

}  // namespace

std::string logical_text(std::string_view visual) {
    const std::u32string text = decoded(visual);
    const std::vector<LogicalPosition> order = logical_positions(text);
    if (order.empty()) return std::string(visual);
    std::string out;
    out.reserve(visual.size());
    for (const LogicalPosition& at : order) append_utf8(out, shown(text[at.visual], at.mirrored));
    return out;
}

void put_in_logical_order(TextLine& line) {
    if (std::none_of(line.runs.begin(), line.runs.end(),
                     [](const TextRun& run) { return may_hold_right_to_left(run.text); })) {
        return;
    }
    // Each character of the line with the run and the word it came from.
    std::u32string text;
    std::vector<std::size_t> run_of;
    std::vector<std::ptrdiff_t> word_of;
    std::ptrdiff_t word = -1;
    bool in_word = false;
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
        const std::string& run = line.runs[r].text;
        for (std::size_t pos = 0; pos < run.size();) {
            const char32_t c = next_code_point(run, pos);
            const bool space = c == U' ';
            if (!space && !in_word) ++word;
            in_word = !space;
            text.push_back(c);
            run_of.push_back(r);
            word_of.push_back(space ? -1 : word);
        }
    }
    const std::vector<LogicalPosition> order = logical_positions(text);
    if (order.empty()) return;

    std::vector<TextRun> runs;
    std::optional<std::size_t> current;
    for (const LogicalPosition& at : order) {
        if (run_of[at.visual] != current) {
            current = run_of[at.visual];
            runs.push_back(line.runs[*current]);
            runs.back().text.clear();
        }
        append_utf8(runs.back().text, shown(text[at.visual], at.mirrored));
    }
    line.runs = std::move(runs);

    // Word boxes follow the words: each logical word takes the boxes its characters came from.
    if (line.words.size() != static_cast<std::size_t>(word + 1)) return;
    std::vector<Rect> words;
    words.reserve(line.words.size());
    bool open = false;
    for (const LogicalPosition& at : order) {
        const std::ptrdiff_t from = word_of[at.visual];
        if (from < 0) {
            open = false;
            continue;
        }
        const Rect& box = line.words[static_cast<std::size_t>(from)];
        if (open) {
            words.back() = united(words.back(), box);
        } else {
            words.push_back(box);
            open = true;
        }
    }
    line.words = std::move(words);
}

}  // namespace kestrova::layout
