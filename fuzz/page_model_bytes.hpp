/*
 * ByteReader walks the input once, handing out bytes, two-byte words, coordinates and text slices,
 * and yields zeros after the end, so page_model_from_bytes never fails. The function reads the
 * page size and a geometry flag, then builds one item per loop pass. Each pass takes a kind byte
 * whose value modulo 3 picks a text span, a path or an image, and that item's fields take the
 * following bytes in a fixed order. Every pass reads at least the kind byte, so the loop always
 * ends once the input is used up.
 */
#pragma once

// A page model read from fuzz bytes: every input is some page, so the fuzzer explores the
// layout engine and the writers instead of a parser of its own. Coordinates fall on and just
// off the page; text is the raw bytes (valid UTF-8 or not).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/layout/page_model.hpp"

namespace kestrova::fuzzing {

class ByteReader {
  public:
    // Holds a view, not a copy, so the bytes must outlive the reader.
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    // Past the end each call gives 0 and leaves at_ where it is, so a short input reads as if
    // trailing zeros followed.
    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
    // -100 .. 1210 pt in tenths.
    double coordinate() { return static_cast<double>(word() % 13100) / 10.0 - 100.0; }
    // Gives up to length bytes, fewer near the end: with 10 bytes, at_ at 8 and length 5 it gives
    // 2. The inner min keeps the subtraction from wrapping.
    std::string text(std::size_t length) {
        const std::size_t n = std::min(length, bytes_.size() - std::min(at_, bytes_.size()));
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

inline layout::PageModel page_model_from_bytes(std::string_view bytes) {
    ByteReader in(bytes);
    layout::PageModel page;
    page.number = 1;
    page.page_count = 1;
    // Each side is 50 to 1249 pt, so a zero word still gives a 50 pt side.
    page.width = 50 + in.word() % 1200;
    page.height = 50 + in.word() % 1200;
    // An even byte, zero included, turns geometry on.
    page.geometry = (in.byte() & 1) == 0;
    while (!in.done()) {
        switch (in.byte() % 3) {
            case 0: {
                layout::TextSpan span;
                span.box.x0 = in.coordinate();
                span.box.y0 = in.coordinate();
                // Width up to 127.5 pt and height up to 63.75 pt, never negative, so x1 >= x0 and
                // y1 >= y0.
                span.box.x1 = span.box.x0 + in.byte() / 2.0;
                span.box.y1 = span.box.y0 + in.byte() / 4.0;
                // The baseline sits a fifth of the height below y1: y0 10 and y1 20 give 18.
                span.baseline = span.box.y1 - (span.box.y1 - span.box.y0) / 5;
                span.font_size = in.byte() / 4.0;
                const std::uint8_t flags = in.byte();
                span.bold = flags & 1;
                span.italic = flags & 2;
                span.monospace = flags & 4;
                span.serif = flags & 8;
                span.space_after = flags & 16;
                // Bits 5 and 6 give a rotation of 0, 90, 180 or 270, which angle copies.
                span.rotation = 90 * ((flags >> 5) & 3);
                span.angle = span.rotation;
                if (flags & 128) span.link = "#page=1";
                span.font_name = (flags & 1) ? "Helvetica-Bold" : "Times-Roman";
                span.colour = {in.byte(), in.byte(), in.byte()};
                // 0 to 23 bytes of raw text.
                span.text = in.text(in.byte() % 24);
                page.spans.push_back(std::move(span));
                break;
            }
            case 1: {
                layout::PathShape path;
                // One to eight segments; the first is always a Move, though its kind byte is still
                // read.
                const int n = in.byte() % 8 + 1;
                bool first = true;
                for (int i = 0; i < n; ++i) {
                    layout::PathSegment segment;
                    const std::uint8_t kind = in.byte() % 4;
                    segment.kind = first ? layout::PathSegment::Kind::Move
                                         : static_cast<layout::PathSegment::Kind>(kind);
                    segment.p = {in.coordinate(), in.coordinate()};
                    // Only curves read control points, and the bounds come from end points alone,
                    // leaving control points out.
                    if (segment.kind == layout::PathSegment::Kind::Curve) {
                        segment.c1 = {in.coordinate(), in.coordinate()};
                        segment.c2 = {in.coordinate(), in.coordinate()};
                    }
                    path.segments.push_back(segment);
                    path.bounds.x0 = first ? segment.p.x : std::min(path.bounds.x0, segment.p.x);
                    path.bounds.y0 = first ? segment.p.y : std::min(path.bounds.y0, segment.p.y);
                    path.bounds.x1 = first ? segment.p.x : std::max(path.bounds.x1, segment.p.x);
                    path.bounds.y1 = first ? segment.p.y : std::max(path.bounds.y1, segment.p.y);
                    first = false;
                }
                // Bit 0 adds a stroke and bit 1 a fill, each taking one channel from the next
                // byte; bit 2 picks even-odd, and the top five bits give a width from 0 to 7.75.
                const std::uint8_t paint = in.byte();
                if (paint & 1) path.stroke = layout::Rgb{in.byte(), 0, 0};
                if (paint & 2) path.fill = layout::Rgb{0, in.byte(), 0};
                path.even_odd = paint & 4;
                path.line_width = (paint >> 3) / 4.0;
                page.paths.push_back(std::move(path));
                break;
            }
            default: {
                layout::ImageItem image;
                image.box.x0 = in.coordinate();
                image.box.y0 = in.coordinate();
                // The box is up to 255 by 255 pt.
                image.box.x1 = image.box.x0 + in.byte();
                image.box.y1 = image.box.y0 + in.byte();
                // One to four pixels each way, all set to one byte value at three bytes a pixel: 4
                // by 4 gives 48 bytes.
                image.pixel_width = in.byte() % 4 + 1;
                image.pixel_height = in.byte() % 4 + 1;
                image.rgb.assign(
                    static_cast<std::size_t>(image.pixel_width * image.pixel_height * 3),
                    in.byte());
                page.images.push_back(std::move(image));
                break;
            }
        }
    }
    return page;
}

}  // namespace kestrova::fuzzing
