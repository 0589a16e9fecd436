/*
 * Groups page text spans into lines, then lines into blocks. group_lines walks the spans in their
 * given order and joins a span to the current line when its look, direction and baseline match and
 * the gap between them is small. group_text then stacks upright lines that share a left edge, a
 * look and steady spacing into blocks. Each line points at its first span, so the span vector must
 * outlive the result.
 */
#include "core/cad/drawing_text.hpp"

#include <cmath>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

using layout::Point;
using layout::TextSpan;

// Extent of a span along its own reading direction, and where its baseline starts.
struct Along {
    // start < end in reading order; the coordinates are negated where the text reads toward
    // smaller values.
    double start = 0;
    double end = 0;
};

// Example: rotation 180 with a box running from x=10 to x=50 gives start -50 and end -10.
Along along(const TextSpan& span) {
    switch (span.rotation) {
        case 90:  // reads upward on the page (y grows downward)
            return {-span.box.y1, -span.box.y0};
        case 180:
            return {-span.box.x1, -span.box.x0};
        case 270:
            return {span.box.y0, span.box.y1};
        default:
            return {span.box.x0, span.box.x1};
    }
}

// For vertical text the baseline field holds the baseline's x.
Point baseline_start(const TextSpan& span) {
    switch (span.rotation) {
        case 90:
            return {span.baseline, span.box.y1};
        case 180:
            return {span.box.x1, span.baseline};
        case 270:
            return {span.baseline, span.box.y0};
        default:
            return {span.box.x0, span.baseline};
    }
}

double direction_of(const TextSpan& span) {
    // A non-negligible free angle wins; otherwise the quarter-turn rotation gives the direction.
    if (std::fabs(span.angle) > 0.01 || span.rotation == 0) return span.angle;
    return span.rotation;
}

bool same_look(const TextSpan& a, const TextSpan& b) {
    return a.font_name == b.font_name && a.colour == b.colour &&
           std::fabs(a.font_size - b.font_size) <= 0.01 * std::max(a.font_size, b.font_size);
}

bool continues_line(const TextSpan& previous, const TextSpan& next) {
    if (!same_look(previous, next) || previous.rotation != next.rotation ||
        std::fabs(direction_of(previous) - direction_of(next)) > 0.5) {
        return false;
    }
    const double size = previous.font_size;
    // With a font size of 10, the baselines may differ by up to 2, and the next span may overlap
    // the previous one by up to 3 or start up to 10 after its end.
    if (std::fabs(previous.baseline - next.baseline) > 0.2 * size) return false;
    const double gap = along(next).start - along(previous).end;
    return gap >= -0.3 * size && gap <= 1.0 * size;
}

// Control characters would break the group structure or show as boxes.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 upward pass through unchanged, so UTF-8 sequences stay intact.
        out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
    }
    return out;
}

std::vector<DrawingTextLine> group_lines(const std::vector<TextSpan>& spans) {
    std::vector<DrawingTextLine> lines;
    const TextSpan* previous = nullptr;
    for (const TextSpan& span : spans) {
        const std::string text = printable(span.text);
        // A blank span is skipped without becoming previous, so it does not break a line.
        if (is_blank(text)) continue;
        if (previous != nullptr && continues_line(*previous, span)) {
            DrawingTextLine& line = lines.back();
            const double gap = along(span).start - along(*previous).end;
            // Example: with size 10, a gap of 2 exceeds 1.5, so a space is inserted.
            if (previous->space_after || gap > 0.15 * span.font_size) line.text += ' ';
            line.text += text;
            // The advance is measured from the line's first span, so it includes gaps and
            // overlaps.
            line.advance = along(span).end - along(*line.first).start;
        } else {
            DrawingTextLine line;
            line.text = text;
            line.first = &span;
            line.origin = baseline_start(span);
            line.advance = along(span).end - along(span).start;
            line.angle = direction_of(span);
            lines.push_back(std::move(line));
        }
        previous = &span;
    }
    // Trimming removes spaces at the edges, including those left by replaced control characters.
    for (auto& line : lines) line.text = std::string(trim_unicode_whitespace(line.text));
    return lines;
}

bool upright(const DrawingTextLine& line) {
    return line.first->rotation == 0 && std::fabs(line.angle) <= 0.01;
}

// Whether next follows the block as its next line, at the block's own line spacing.
bool continues_block(const DrawingTextBlock& block, const DrawingTextLine& next) {
    const DrawingTextLine& last = block.lines.back();
    if (!upright(last) || !upright(next) || !same_look(*last.first, *next.first)) return false;
    const double size = last.first->font_size;
    if (std::fabs(next.origin.x - last.origin.x) > 0.5 * size) return false;
    // Page y grows downward, so the next line must sit 1 to 2 sizes lower. Example: with size 10
    // and a first step of 12, a later step of 13 passes and a step of 14 fails the 10% match.
    const double step = next.origin.y - last.origin.y;
    if (step < 1.0 * size || step > 2.0 * size) return false;
    if (block.lines.size() >= 2) {
        const double first_step = block.lines[1].origin.y - block.lines[0].origin.y;
        if (std::fabs(step - first_step) > 0.1 * first_step) return false;
    }
    return true;
}

}  // namespace

std::vector<DrawingTextBlock> group_text(const std::vector<TextSpan>& spans) {
    std::vector<DrawingTextBlock> blocks;
    for (auto& line : group_lines(spans)) {
        // Each line is compared only with the most recent block.
        if (!blocks.empty() && continues_block(blocks.back(), line)) {
            blocks.back().lines.push_back(std::move(line));
        } else {
            blocks.push_back(DrawingTextBlock{{std::move(line)}});
        }
    }
    return blocks;
}

}  // namespace kestrova
