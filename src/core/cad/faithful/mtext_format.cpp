/*
 * Parses MTEXT inline formatting into paragraphs of styled runs, and flattens those runs into
 * plain strings. RunParser scans the value once, keeping a stack of styles: '{' pushes a copy of
 * the current style and '}' pops it. Backslash codes change the top style, start a paragraph or
 * column, insert literal characters, or build a stacked run. Other characters are appended byte by
 * byte to the last run while its style matches, so multi-byte characters stay whole.
 * mtext_paragraphs parses with a default style and joins each paragraph's runs, writing stacked
 * parts as upper/lower.
 */
#include "core/cad/faithful/mtext_format.hpp"

#include <charconv>
#include <cmath>

#include "core/cad/faithful/aci_colours.hpp"

namespace kestrova {
namespace {

// These codes take a numeric argument that ends at the first character number_char rejects, or at
// ';'.
bool numeric_code(char code) {
    switch (code) {
        case 'A':
        case 'a':
        case 'C':
        case 'c':
        case 'H':
        case 'h':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'W':
        case 'w':
            return true;
        default:
            return false;
    }
}

// A trailing 'x' marks a relative value; e.g. \H2x; with height 3 gives 6.
bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'x' || c == 'X';
}

// A code's value: "2.5" or "2.5x" (times the current value).
struct Argument {
    double value = 0;
    bool relative = false;
    // Set only when the whole text, after prefix and suffix are removed, reads as a finite number.
    bool valid = false;
};

// E.g. "2.5x" gives 2.5 relative and "+3" gives 3 once its plus is removed. "1x2" is invalid
// because reading stops before its end.
Argument parse_argument(std::string_view text) {
    Argument a;
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X')) {
        a.relative = true;
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), a.value);
    a.valid = ec == std::errc() && end == text.data() + text.size() && std::isfinite(a.value);
    return a;
}

class RunParser {
  public:
    // The base style sits at the bottom of the stack and is never popped, and one empty paragraph
    // always exists to receive text.
    RunParser(std::string_view value, const MtextStyle& base) : value_(value) {
        stack_.push_back(base);
        paragraphs_.emplace_back();
    }

    std::vector<MtextParagraph> run() {
        while (pos_ < value_.size()) {
            const char c = value_[pos_];
            if (c == '{') {
                stack_.push_back(stack_.back());
                ++pos_;
            } else if (c == '}') {
                // An unmatched '}' is ignored, so the base style stays.
                if (stack_.size() > 1) stack_.pop_back();
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < value_.size()) {
                code(value_[pos_ + 1]);
            } else {
                // This also covers a backslash that ends the value.
                add(std::string_view(&value_[pos_], 1));
                ++pos_;
            }
        }
        return std::move(paragraphs_);
    }

  private:
    MtextStyle& style() { return stack_.back(); }

    void add(std::string_view text) {
        auto& runs = paragraphs_.back().runs;
        // A new run starts after a stacked run or on any style change, so characters in one style
        // merge.
        if (runs.empty() || runs.back().stacked || !same(runs.back().style, style())) {
            runs.push_back({std::string(), style(), false, 0, {}});
        }
        runs.back().text += text;
    }

    static bool same(const MtextStyle& a, const MtextStyle& b) {
        return a.height == b.height && a.width_factor == b.width_factor &&
               a.oblique_deg == b.oblique_deg && a.tracking == b.tracking && a.colour == b.colour &&
               a.underline == b.underline && a.overline == b.overline && a.strike == b.strike;
    }

    // Text from pos_ up to the next ';' (consumed), or to the end.
    std::string_view to_semicolon() {
        const std::size_t end = value_.find(';', pos_);
        const std::string_view arg = value_.substr(
            pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        pos_ = end == std::string_view::npos ? value_.size() : end + 1;
        return arg;
    }

    // Stops at the first non-number character and eats only a directly following ';', so \H2text
    // leaves "text" as text.
    std::string_view numeric_argument() {
        const std::size_t start = pos_;
        while (pos_ < value_.size() && number_char(value_[pos_])) ++pos_;
        const std::string_view arg = value_.substr(start, pos_ - start);
        if (pos_ < value_.size() && value_[pos_] == ';') ++pos_;
        return arg;
    }

    void code(char code) {
        // Skips the backslash and the code letter before any argument is read.
        pos_ += 2;
        MtextStyle& s = style();
        if (code == 'P' || code == 'N') {
            // \P starts a paragraph; \N starts one flagged as a new column.
            paragraphs_.emplace_back();
            paragraphs_.back().new_column = code == 'N';
        } else if (code == '~') {
            add("\u00a0");
        } else if (code == '\\' || code == '{' || code == '}') {
            add(std::string_view(&code, 1));
        } else if (code == 'S') {
            stacked(to_semicolon());
        } else if (numeric_code(code)) {
            const Argument a = parse_argument(numeric_argument());
            // A bad argument changes nothing, and its characters are not shown.
            if (!a.valid) return;
            const double v = a.value;
            switch (code) {
                case 'H':
                case 'h':
                    // Height, width and tracking take only positive values; e.g. \H0.5x; with
                    // height 2 gives 1.
                    if (v > 0) s.height = a.relative ? s.height * v : v;
                    break;
                case 'W':
                case 'w':
                    if (v > 0) s.width_factor = a.relative ? s.width_factor * v : v;
                    break;
                case 'T':
                case 't':
                    if (v > 0) s.tracking = a.relative ? s.tracking * v : v;
                    break;
                case 'Q':
                case 'q':
                    s.oblique_deg = v;
                    break;
                case 'C':
                    // Indices 1..255 select a colour, with fractions cut by the cast; any other
                    // value clears it.
                    if (v >= 1 && v <= 255) {
                        s.colour = aci_colour(static_cast<int>(v));
                    } else {
                        s.colour.reset();  // by layer or by block: the entity's colour
                    }
                    break;
                case 'c':
                    // Values outside 24 bits leave the colour unchanged.
                    if (v >= 0 && v < 16777216) {
                        s.colour = true_colour(static_cast<std::uint32_t>(v));
                    }
                    break;
                default:
                    break;  // \A: vertical alignment within the line
            }
        } else if (code == 'F' || code == 'f' || code == 'p') {
            // Their argument up to ';' is skipped.
            to_semicolon();
        } else if (code == 'L') {
            s.underline = true;
        } else if (code == 'l') {
            s.underline = false;
        } else if (code == 'O') {
            s.overline = true;
        } else if (code == 'o') {
            s.overline = false;
        } else if (code == 'K') {
            s.strike = true;
        } else if (code == 'k') {
            s.strike = false;
        } else if (code == 'X') {
            // the break between a dimension's upper and lower text
        } else {
            // Unknown codes stay as literal text, backslash and letter.
            const char both[2] = {'\\', code};
            add(std::string_view(both, 2));
        }
    }

    // Splits at the first unescaped ^, / or #, and kind records which one; e.g. "1/2" gives upper
    // "1" and lower "2".
    void stacked(std::string_view body) {
        std::size_t split = body.find_first_of("^/#");
        MtextRun run{std::string(), style(), true, '/', {}};
        // A backslash before the split character keeps it as text.
        while (split != std::string_view::npos && split > 0 && body[split - 1] == '\\') {
            split = body.find_first_of("^/#", split + 1);
        }
        // Without a split character, the text becomes an ordinary, unstacked run.
        if (split == std::string_view::npos) {
            run.text = std::string(body);
            run.stacked = false;
        } else {
            run.kind = body[split];
            run.text = std::string(body.substr(0, split));
            run.lower = std::string(body.substr(split + 1));
        }
        // Escaping backslashes are removed from both parts; a trailing backslash stays.
        for (std::string* part : {&run.text, &run.lower}) {
            std::string clean;
            for (std::size_t i = 0; i < part->size(); ++i) {
                if ((*part)[i] == '\\' && i + 1 < part->size()) ++i;
                clean += (*part)[i];
            }
            *part = clean;
        }
        // Empty on both sides adds no run.
        if (run.text.empty() && run.lower.empty()) return;
        paragraphs_.back().runs.push_back(std::move(run));
    }

    std::string_view value_;
    std::size_t pos_ = 0;
    std::vector<MtextStyle> stack_;
    std::vector<MtextParagraph> paragraphs_;
};

}  // namespace

std::vector<MtextParagraph> mtext_runs(std::string_view value, const MtextStyle& base) {
    return RunParser(value, base).run();
}

// Uses a default style, so all formatting is dropped; each paragraph, column breaks included,
// becomes one string.
std::vector<std::string> mtext_paragraphs(std::string_view value) {
    std::vector<std::string> lines;
    for (const MtextParagraph& paragraph : mtext_runs(value, MtextStyle{})) {
        std::string line;
        for (const MtextRun& run : paragraph.runs) {
            line += run.text;
            if (!run.stacked) continue;
            // "^" with an empty side is a superscript or subscript alone: no slash.
            if (!run.text.empty() && !run.lower.empty()) line += '/';
            line += run.lower;
        }
        // A non-breaking space reads as a space.
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Matches the two UTF-8 bytes of the non-breaking space, writes one space and skips
            // the second byte.
            const bool nbsp = line.compare(i, 2, "\u00a0") == 0;
            plain += nbsp ? ' ' : line[i];
            i += nbsp ? 1 : 0;
        }
        lines.push_back(std::move(plain));
    }
    return lines;
}

}  // namespace kestrova
