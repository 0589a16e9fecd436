/*
 * Splits one text block's lines into paragraphs and classifies each one. split_paragraphs walks
 * the lines top to bottom and decides for each whether a new paragraph starts, using gaps,
 * baseline pitch, size, weight, indentation and the list markers that list_marker detects. When a
 * paragraph is closed, finish fills its box, alignment, indents, line pitch and heading level. A
 * list item's marker is stripped from its first line, and the marker's x is kept so that
 * continuation lines can be judged against it.
 */
#include "core/layout/paragraphs.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/text.hpp"

namespace kestrova::layout {
namespace {

// Code points accepted as an unordered list marker; the hyphen, en dash and asterisk count too, so
// "- item" is a bullet line.
bool is_bullet(char32_t c) {
    switch (c) {
        case U'•':
        case U'●':
        case U'○':
        case U'◦':
        case U'▪':
        case U'■':
        case U'□':
        case U'–':
        case U'-':
        case U'*':
        case U'·':
        case U'➢':
        case U'►':
        case U'✓':
        case U'✔':
        case U'◆':
        case U'◇':
        case U'▶':
        case U'\uF0B7':
        case U'§':
            return true;
        default:
            return false;
    }
}

// Only the single numerals one to ten match; list_marker builds larger numbers as runs of these.
bool is_cjk_numeral(char32_t c) {
    return std::u32string_view(U"一二三四五六七八九十").find(c) != std::u32string_view::npos;
}

// One to four characters drawn from i, v and x in either case.
bool is_roman(std::string_view s) {
    if (s.empty() || s.size() > 4) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::string_view("ivxIVX").find(c) != std::string_view::npos;
    });
}

// True only when every non-blank run is bold and at least one exists; a line of blank runs alone
// counts as not bold.
bool all_bold(const TextLine& line) {
    bool any = false;
    for (const TextRun& run : line.runs) {
        if (is_blank(run.text)) continue;
        if (!run.bold) return false;
        any = true;
    }
    return any;
}

// Size of the run with the most text bytes, so a long body run outweighs a short marker in another
// size; ties keep the earlier run, and a line with no runs gives 0.
double line_size(const TextLine& line) {
    double size = 0;
    std::size_t most = 0;
    for (const TextRun& run : line.runs) {
        if (run.text.size() > most) {
            most = run.text.size();
            size = run.font_size;
        }
    }
    return size;
}

// Drops the first `bytes` of the line's text (the marker), keeping run styles.
void strip_prefix(TextLine& line, std::size_t bytes) {
    // Runs wholly inside the prefix are erased and the run it ends in is cut: runs "1." and "
    // Intro" with bytes 3 leave "Intro".
    for (auto it = line.runs.begin(); it != line.runs.end() && bytes > 0;) {
        if (it->text.size() <= bytes) {
            bytes -= it->text.size();
            it = line.runs.erase(it);
        } else {
            it->text.erase(0, bytes);
            bytes = 0;
        }
    }
    // Trims spaces left at the new start; a first run of only spaces becomes empty but stays.
    if (!line.runs.empty()) {
        std::string& first = line.runs.front().text;
        first.erase(0, first.find_first_not_of(' ') == std::string::npos
                           ? first.size()
                           : first.find_first_not_of(' '));
    }
}

Alignment alignment_of(const Paragraph& p, const Rect& column) {
    const auto& lines = p.lines;
    const double tolerance = 2.5;
    const double width = std::max(column.width(), 1.0);
    if (lines.size() == 1) {
        const TextLine& line = lines.front();
        const double centre = (line.box.x0 + line.box.x1) / 2;
        const double column_centre = (column.x0 + column.x1) / 2;
        const double left_space = line.box.x0 - column.x0;
        if (std::abs(centre - column_centre) < 0.04 * width && left_space > 0.1 * width) {
            return Alignment::Centre;
        }
        if (std::abs(line.box.x1 - column.x1) < tolerance && left_space > 0.3 * width) {
            return Alignment::Right;
        }
        return Alignment::Left;
    }
    // Range of a per-line value over lines [from, to).
    auto spread = [&](auto value, std::size_t from, std::size_t to) {
        double lo = 1e9;
        double hi = -1e9;
        for (std::size_t i = from; i < to; ++i) {
            lo = std::min(lo, value(lines[i]));
            hi = std::max(hi, value(lines[i]));
        }
        return hi - lo;
    };
    const auto left = [](const TextLine& l) { return l.box.x0; };
    const auto right = [](const TextLine& l) { return l.box.x1; };
    const auto centre = [](const TextLine& l) { return (l.box.x0 + l.box.x1) / 2; };
    // The first line is left out so that an indent does not spoil level lefts; the last is left
    // out of rights because it may be short.
    const bool lefts = spread(left, 1, lines.size()) < tolerance;
    const bool rights = spread(right, 0, lines.size() - 1) < tolerance;
    // Justified lines reach the column's right edge; ragged ones happen to end level.
    const bool full = lines.front().box.x1 >= column.x1 - tolerance;
    // With two lines, level rights must also reach the column edge to count as justified.
    if (lefts && rights && (full || lines.size() > 2)) return Alignment::Justified;
    if (lefts) return Alignment::Left;
    if (spread(centre, 0, lines.size()) < tolerance) return Alignment::Centre;
    if (spread(right, 0, lines.size()) < tolerance) return Alignment::Right;
    return Alignment::Left;
}

// The box is the union of the line boxes. line_pitch is the mean baseline step, so baselines 100,
// 114 and 128 give 14.
void finish(Paragraph& p, const Rect& column, double body_size) {
    p.box = p.lines.front().box;
    for (const TextLine& line : p.lines) {
        p.box.x0 = std::min(p.box.x0, line.box.x0);
        p.box.y0 = std::min(p.box.y0, line.box.y0);
        p.box.x1 = std::max(p.box.x1, line.box.x1);
        p.box.y1 = std::max(p.box.y1, line.box.y1);
    }
    p.alignment = alignment_of(p, column);
    if (p.lines.size() > 1) {
        p.line_pitch = (p.lines.back().baseline - p.lines.front().baseline) /
                       static_cast<double>(p.lines.size() - 1);
    }
    if (p.alignment == Alignment::Left || p.alignment == Alignment::Justified) {
        // Indents are measured from the leftmost line after the first. first_indent is negative
        // for a hanging first line.
        const double rest_left =
            p.lines.size() > 1
                ? std::min_element(p.lines.begin() + 1, p.lines.end(),
                                   [](auto& a, auto& b) { return a.box.x0 < b.box.x0; })
                      ->box.x0
                : p.lines.front().box.x0;
        p.left_indent = std::max(0.0, rest_left - column.x0);
        p.first_indent = p.lines.front().box.x0 - rest_left;
        if (p.lines.size() > 1) p.right_indent = std::max(0.0, column.x1 - p.box.x1);
    }
    // List items and paragraphs over three lines are never headings. Text ending in a period or
    // comma, or longer than 200 bytes, reads as a sentence.
    if (!p.list_marker && p.lines.size() <= 3) {
        const double size = p.font_size();
        const bool bold = std::all_of(p.lines.begin(), p.lines.end(), all_bold);
        const std::string text = p.text();
        const bool sentence = text.ends_with('.') || text.ends_with(',') || text.size() > 200;
        if (body_size > 0 && size >= 1.15 * body_size && !sentence) {
            // With body 10, size 17 or more gives level 1, 13.5 or more gives 2, and 11.5 or more
            // gives 3.
            p.heading_level = size >= 1.7 * body_size ? 1 : size >= 1.35 * body_size ? 2 : 3;
        } else if (bold && size >= 0.95 * body_size && p.lines.size() <= 2 && !sentence &&
                   text.size() < 120) {
            // Bold text near body size becomes level 3; with body_size 0 the size test holds for
            // any size.
            p.heading_level = 3;
        }
    }
}

}  // namespace

// Returns the marker as printed, whether it is ordered, and the byte offset where the following
// text begins.
std::optional<ListMarker> list_marker(std::string_view text) {
    std::size_t pos = 0;
    const char32_t first = next_code_point(text, pos);
    // Needs one or more spaces followed by more text, so "•" alone or "•x" is no marker; returns
    // the offset of the first non-space.
    auto followed_by_text = [&](std::size_t at) -> std::optional<std::size_t> {
        if (at >= text.size()) return std::nullopt;
        if (text[at] != ' ') return std::nullopt;
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) return std::nullopt;
        return at;
    };
    if (is_bullet(first)) {
        if (auto rest = followed_by_text(pos)) {
            return ListMarker{std::string(text.substr(0, pos)), false, *rest};
        }
        return std::nullopt;
    }
    // Chinese numbering: "一、" and "（一）".
    if (is_cjk_numeral(first)) {
        // A run of numerals must be followed by "、" and then more text, with no space needed.
        // "二、总则" gives length 6, since each of these characters takes three bytes.
        std::size_t at = pos;
        while (at < text.size()) {
            std::size_t next = at;
            if (!is_cjk_numeral(next_code_point(text, next))) break;
            at = next;
        }
        std::size_t after = at;
        if (next_code_point(text, after) == U'、' && after < text.size()) {
            return ListMarker{std::string(text.substr(0, after)), true, after};
        }
        return std::nullopt;
    }
    std::size_t at = 0;
    bool parenthesised = false;
    if (text.starts_with("(") || text.starts_with("（")) {
        parenthesised = true;
        // The full-width "（" takes three bytes in UTF-8.
        at = text.starts_with("(") ? 1 : 3;
    }
    std::size_t end = at;
    // The label is up to four ASCII letters or digits; it qualifies as up to three digits, one
    // letter, or a Roman numeral.
    while (end < text.size() && end - at < 4 && std::isalnum(static_cast<unsigned char>(text[end])))
        ++end;
    const std::string_view label = text.substr(at, end - at);
    const bool number =
        !label.empty() && label.size() <= 3 && std::all_of(label.begin(), label.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    const bool letter = label.size() == 1 && std::isalpha(static_cast<unsigned char>(label[0]));
    std::size_t cjk_pos = end;
    if (!number && !letter && !is_roman(label)) {
        // "（一）"
        if (parenthesised && text.starts_with("（")) {
            std::size_t p = at;
            bool any = false;
            while (p < text.size()) {
                std::size_t n = p;
                if (!is_cjk_numeral(next_code_point(text, n))) break;
                p = n;
                any = true;
            }
            std::size_t n = p;
            if (any && next_code_point(text, n) == U'）' && n < text.size()) {
                return ListMarker{std::string(text.substr(0, n)), true, n};
            }
        }
        return std::nullopt;
    }
    (void)cjk_pos;
    std::size_t close = end;
    if (close >= text.size()) return std::nullopt;
    // Either closing bracket may close either opener; unbracketed labels need "." or ")".
    if (parenthesised) {
        if (text.substr(close).starts_with(")")) {
            close += 1;
        } else if (text.substr(close).starts_with("）")) {
            close += 3;
        } else {
            return std::nullopt;
        }
    } else if (text[close] == '.' || text[close] == ')') {
        close += 1;
    } else {
        return std::nullopt;
    }
    // A space must follow, so in "3.5 kg" the '5' after "3." rejects the line.
    if (auto rest = followed_by_text(close)) {
        return ListMarker{std::string(text.substr(0, close)), true, *rest};
    }
    return std::nullopt;
}

namespace {

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    // Counts UTF-8 lead bytes, skipping continuation bytes of the form 10xxxxxx.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::vector<Paragraph> split_paragraphs(std::vector<TextLine> lines, const Rect& column,
                                        double body_size) {
    std::vector<Paragraph> paragraphs;
    if (lines.empty()) return paragraphs;
    // Right edge of the widest line, never left of column.x0; a line ending more than three font
    // sizes short of it counts as short.
    double block_right = column.x0;
    for (const TextLine& line : lines) block_right = std::max(block_right, line.box.x1);
    const TextLine* previous = nullptr;
    double marker_x = 0;  // x of the current list item's marker
    for (TextLine& line : lines) {
        const double size = std::max(line_size(line), 1.0);
        const auto marker = list_marker(line.text());
        // The first line and every line with a marker always start a paragraph.
        bool start = !previous || marker.has_value();
        if (previous && !start) {
            const double prev_size = std::max(line_size(*previous), 1.0);
            // Downward y is assumed here: the gap runs from the previous line's bottom to this
            // line's top.
            const double gap = line.box.y0 - previous->box.y1;
            const double pitch = line.baseline - previous->baseline;
            const bool short_previous = previous->box.x1 < block_right - 3 * size;
            const bool indented = line.box.x0 > previous->box.x0 + 0.8 * size;
            Paragraph& current = paragraphs.back();
            // Paragraph spacing shows as a wider step than the lines so far were set at, even
            // when the last line of the paragraph above happens to run to the margin.
            const double set_pitch =
                current.lines.size() > 1
                    ? (current.lines.back().baseline - current.lines.front().baseline) /
                          static_cast<double>(current.lines.size() - 1)
                    : 0;
            // With a set pitch of 12 and previous size 10, a step over 13.5 counts as wider.
            const bool wider_step =
                set_pitch > 0 && pitch > set_pitch + std::max(1.5, 0.15 * prev_size);
            // At previous size 10, a break follows a gap over 8, a pitch over 19, a size change
            // over 1.5, or a change in all-bold.
            const bool changed = gap > 0.8 * prev_size || pitch > 1.9 * prev_size || wider_step ||
                                 std::abs(size - prev_size) > 0.15 * prev_size ||
                                 all_bold(line) != all_bold(*previous);
            if (current.list_marker) {
                // An item goes on while its lines stay right of the marker.
                start = changed || line.box.x0 <= marker_x + 1;
            } else {
                const bool centred =
                    alignment_of(current, column) == Alignment::Centre && current.lines.size() > 1;
                // After a short line, a line starting at or left of the previous start, or
                // indented, begins a paragraph unless the paragraph is centred. An indented line
                // after a full one breaks only once the paragraph has two lines, which keeps a
                // hanging-indent second line with its first.
                start = changed ||
                        (short_previous && !centred &&
                         (line.box.x0 <= previous->box.x0 + 1 || indented)) ||
                        (indented && !short_previous && current.lines.size() > 1);
            }
        }
        if (start) {
            if (!paragraphs.empty()) finish(paragraphs.back(), column, body_size);
            paragraphs.emplace_back();
            if (marker) {
                paragraphs.back().list_marker = marker->marker;
                paragraphs.back().ordered = marker->ordered;
                // The copy keeps the marker's x and text after strip_prefix edits the line.
                const TextLine original = line;
                strip_prefix(line, marker->length);
                marker_x = original.box.x0;
                paragraphs.back().marker_x0 = marker_x;
                // A recorded text start past the box gives the exact place. Otherwise, a
                // 2-code-point marker in a 20-code-point line at x 50 and width 200 starts the
                // text at 70.
                if (original.text_x0 > original.box.x0) {
                    line.box.x0 = original.text_x0;
                } else {
                    // The text starts where the marker ends plus its gap; estimate from its
                    // share of the characters (not bytes: a bullet takes three).
                    const double share =
                        static_cast<double>(
                            code_points(original.text().substr(0, marker->length))) /
                        static_cast<double>(std::max<std::size_t>(code_points(original.text()), 1));
                    line.box.x0 = original.box.x0 + share * original.box.width();
                }
                line.text_x0 = 0;
            }
        }
        paragraphs.back().lines.push_back(line);
        // Reset after every push because appending can move the line that previous pointed to.
        previous = &paragraphs.back().lines.back();
    }
    // Earlier paragraphs are finished when the next starts; the last is finished here.
    finish(paragraphs.back(), column, body_size);
    return paragraphs;
}

}  // namespace kestrova::layout
