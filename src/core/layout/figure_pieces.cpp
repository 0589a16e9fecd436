#include "core/layout/figure_pieces.hpp"

#include <algorithm>
#include <cctype>

#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

// A figure as a table cell writes it, ranges and dashes included ("(182.2–204.8)", "12.5%").
bool figure_word(std::string_view word) {
    std::string plain;
    for (std::size_t at = 0; at < word.size(); ++at) {
        const std::string_view rest = word.substr(at);
        if (rest.starts_with("\xE2\x80\x93") || rest.starts_with("\xE2\x80\x94") ||
            rest.starts_with("\xE2\x88\x92")) {
            plain += '-';
            at += 2;
        } else {
            plain += word[at];
        }
    }
    return is_figure(plain);
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// "100 000": a group of three digits a word space after one to three digits is the same
// number, written with a space between thousands.
bool thousands_group(std::string_view before, std::string_view after, double gap, double size) {
    while (!before.empty() &&
           std::string_view("(+-$").find(before.front()) != std::string_view::npos)
        before.remove_prefix(1);
    const std::size_t fraction = after.find_first_of(".,");
    std::string_view group = after.substr(0, fraction);
    while (!group.empty() && (group.back() == ')' || group.back() == '%')) group.remove_suffix(1);
    return before.size() <= 3 && all_digits(before) && group.size() == 3 && all_digits(group) &&
           gap < 0.4 * size;
}

// "(2)" after a figure points to a note under the table: it stays with the figure.
bool note_mark(std::string_view word) {
    return word.size() >= 3 && word.size() <= 4 && word.front() == '(' && word.back() == ')' &&
           all_digits(word.substr(1, word.size() - 2));
}

}  // namespace

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The line cut into the given words (consecutive ones taken together), each part keeping the
// style of the run it starts in.
std::vector<TextLine> cut_line(const TextLine& line, const std::vector<std::string>& words,
                               const std::vector<std::size_t>& starts) {
    std::vector<TextLine> parts;
    std::size_t offset = 0;
    std::vector<std::size_t> word_offsets;
    for (const std::string& w : words) {
        word_offsets.push_back(offset);
        offset += w.size() + 1;
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t first = starts[k];
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : words.size();
        TextLine part;
        part.baseline = line.baseline;
        part.box = line.words[first];
        std::string text = words[first];
        for (std::size_t w = first + 1; w < end; ++w) {
            part.box = united(part.box, line.words[w]);
            text += ' ' + words[w];
        }
        part.words.assign(line.words.begin() + static_cast<std::ptrdiff_t>(first),
                          line.words.begin() + static_cast<std::ptrdiff_t>(end));
        std::size_t run_start = 0;
        const TextRun* style = &line.runs.front();
        for (const TextRun& run : line.runs) {
            if (run_start > word_offsets[first]) break;
            style = &run;
            run_start += run.text.size();
        }
        TextRun run = *style;
        run.text = std::move(text);
        part.runs.push_back(std::move(run));
        parts.push_back(std::move(part));
    }
    return parts;
}

// A line of figures only, closer than the gap that ends a line ("1,144 193.5 (182.2–204.8)"),
// is a row of cells: one piece per figure.
std::vector<TextLine> figure_pieces(const TextLine& line) {
    const std::vector<std::string> words = words_of(line.text());
    if (words.size() < 2 || words.size() != line.words.size()) return {};
    std::vector<std::size_t> starts{0};
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (!figure_word(words[w])) return {};
        if (w > 0 && !note_mark(words[w]) &&
            !thousands_group(words[w - 1], words[w], line.words[w].x0 - line.words[w - 1].x1,
                             line.words[w].height())) {
            starts.push_back(w);
        }
    }
    if (starts.size() < 2) return {};
    return cut_line(line, words, starts);
}

}  // namespace kestrova::layout
