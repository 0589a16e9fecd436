#include "core/layout/text_lines.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/layout/logical_order.hpp"
#include "core/layout/paragraphs.hpp"

namespace kestrova::layout {
namespace {

bool same_style(const TextRun& run, const TextSpan& span) {
    return run.font_name == span.font_name && std::abs(run.font_size - span.font_size) < 0.1 &&
           run.bold == span.bold && run.italic == span.italic && run.colour == span.colour &&
           run.link == span.link;
}

TextRun run_of(const TextSpan& span) {
    return {span.text,      span.font_name, span.font_size, span.bold, span.italic,
            span.monospace, span.serif,     span.colour,    span.link};
}

// A gap wider than this, in ems, separates columns or table cells; justified word spaces
// rarely reach it.
constexpr double kSegmentGap = 1.0;
// A list marker stands a tab away from its text. Bullets do at any distance; a number or letter
// that far from the text is more likely a table's first column.
constexpr double kNumberTabGap = 3.0;

// True when the line so far is a lone list marker that the next span, `gap` away, belongs to.
bool marker_before_tab(const TextLine& line, const TextSpan& next, double gap, double em) {
    if (line.runs.size() != 1 || line.text_x0 > 0) return false;
    std::string text = line.runs.front().text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const auto marker = list_marker(text + " " + next.text);
    if (!marker || marker->marker != text) return false;
    return !marker->ordered || gap <= kNumberTabGap * em;
}

// True when the line so far is a lone section number ("1", "2.3") and the next span, a few
// ems away, is the bold title it numbers: "1 Introduction" is one heading.
bool number_before_title(const TextLine& line, const TextSpan& next, double gap, double em) {
    if (line.runs.size() != 1 || line.text_x0 > 0 || gap > 2.5 * em) return false;
    const TextRun& number = line.runs.front();
    std::string text = number.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty() || text.size() > 8 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
        })) {
        return false;
    }
    return number.bold && next.bold && !next.text.empty() &&
           std::isupper(static_cast<unsigned char>(next.text[0])) &&
           std::abs(number.font_size - next.font_size) < 0.5;
}

std::size_t glyph_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The span's words into the line's word boxes. A span holding spaces is shared out by its
// glyphs; one that goes on a word without a space widens that word.
void add_words(TextLine& line, const TextSpan& span) {
    const bool joined =
        !line.words.empty() && !line.runs.back().text.ends_with(' ') && !span.text.starts_with(' ');
    const double glyphs = static_cast<double>(std::max<std::size_t>(glyph_count(span.text), 1));
    const double step = span.box.width() / glyphs;
    std::size_t start = 0;
    bool first = true;
    while (start < span.text.size()) {
        std::size_t end = span.text.find(' ', start);
        if (end == std::string::npos) end = span.text.size();
        if (end > start) {
            const double x0 =
                span.box.x0 + step * static_cast<double>(
                                         glyph_count(std::string_view(span.text).substr(0, start)));
            const double x1 =
                span.box.x0 +
                step * static_cast<double>(glyph_count(std::string_view(span.text).substr(0, end)));
            const Rect box{x0, span.box.y0, x1, span.box.y1};
            if (first && joined) {
                line.words.back() = united(line.words.back(), box);
            } else {
                line.words.push_back(box);
            }
            first = false;
        }
        start = end + 1;
    }
}

}  // namespace

Rect united(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

double x_overlap(const Rect& a, const Rect& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
}
double y_overlap(const Rect& a, const Rect& b) {
    return std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
}

bool contains_point(const Rect& box, double x, double y, double tolerance) {
    return x >= box.x0 - tolerance && x <= box.x1 + tolerance && y >= box.y0 - tolerance &&
           y <= box.y1 + tolerance;
}

bool is_figure(std::string_view text) {
    int digits = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (std::string_view(" .,%-+()*$\xE2\x82\xAC\xC2\xA5\xA3").find(c) ==
                   std::string_view::npos) {
            return false;
        }
    }
    return digits > 0;
}

std::vector<TextLine> build_lines(const std::vector<const TextSpan*>& spans) {
    std::vector<const TextSpan*> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TextSpan* a, const TextSpan* b) {
        return a->baseline < b->baseline;
    });
    // Rows of spans sharing a baseline (within a third of the smaller size).
    std::vector<std::vector<const TextSpan*>> rows;
    for (const TextSpan* span : sorted) {
        if (!rows.empty()) {
            const TextSpan* first = rows.back().front();
            const double tolerance = 0.35 * std::min(first->font_size, span->font_size);
            if (std::abs(span->baseline - first->baseline) <= std::max(tolerance, 0.5)) {
                rows.back().push_back(span);
                continue;
            }
        }
        rows.push_back({span});
    }
    std::vector<TextLine> lines;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const TextSpan* a, const TextSpan* b) {
            return a->box.x0 < b->box.x0;
        });
        TextLine line;
        const TextSpan* previous = nullptr;
        auto finish = [&] {
            if (!line.runs.empty()) {
                while (!line.runs.back().text.empty() && line.runs.back().text.back() == ' ') {
                    line.runs.back().text.pop_back();
                }
                put_in_logical_order(line);
                lines.push_back(std::move(line));
            }
            line = TextLine();
        };
        for (const TextSpan* span : row) {
            if (previous) {
                const double gap = span->box.x0 - previous->box.x1;
                const double em = std::max(previous->font_size, span->font_size);
                if (gap > kSegmentGap * em) {
                    if (marker_before_tab(line, *span, gap, em)) {
                        line.text_x0 = span->box.x0;
                    } else if (!number_before_title(line, *span, gap, em)) {
                        finish();
                        previous = nullptr;
                    }
                }
            }
            if (line.runs.empty()) {
                line.box = span->box;
                line.baseline = span->baseline;
            } else {
                line.box = united(line.box, span->box);
                // Words a space apart that the extractor did not mark still get one.
                const bool spaced = previous->space_after ||
                                    span->box.x0 - previous->box.x1 > 0.15 * span->font_size;
                if (spaced && !line.runs.back().text.ends_with(' ')) line.runs.back().text += ' ';
            }
            add_words(line, *span);
            if (!line.runs.empty() && same_style(line.runs.back(), *span)) {
                line.runs.back().text += span->text;
            } else {
                line.runs.push_back(run_of(*span));
            }
            // The baseline of the largest text stands for the line.
            if (span->font_size > line.runs.front().font_size) line.baseline = span->baseline;
            previous = span;
        }
        finish();
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
        if (std::abs(a.baseline - b.baseline) > 1) return a.baseline < b.baseline;
        return a.box.x0 < b.box.x0;
    });
    return lines;
}

}  // namespace kestrova::layout
