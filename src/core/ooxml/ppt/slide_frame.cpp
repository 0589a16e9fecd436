/*
 * Converts page points into slide EMU. slide_size_for_page picks the deck's slide size from a
 * page; a SlideFrame built from that size and a page's own size then maps each coordinate and
 * length with one uniform scale and centring offsets.
 */
#include "core/ooxml/ppt/slide_frame.hpp"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr double kEmuPerPoint = 12700;
// Slide sides readers accept: 1 inch to 56 inches.
constexpr double kMinSide = 914400;
constexpr double kMaxSide = 51206400;
// A US Letter page when the page has no usable size.
constexpr double kFallbackWidth = 612;
constexpr double kFallbackHeight = 792;

}  // namespace

SlideSize slide_size_for_page(double width_pt, double height_pt) {
    if (!(width_pt > 0) || !(height_pt > 0)) {
        width_pt = kFallbackWidth;
        height_pt = kFallbackHeight;
    }
    double cx = width_pt * kEmuPerPoint;
    double cy = height_pt * kEmuPerPoint;
    const double shrink = std::min(1.0, kMaxSide / std::max(cx, cy));
    cx *= shrink;
    cy *= shrink;
    const double grow = std::max(1.0, kMinSide / std::min(cx, cy));
    // Growing after shrinking can push the long side back past the cap, so both sides are clamped
    // and the ratio gives way: a 10000 by 100 pt page becomes 51206400 by 914400 EMU.
    cx = std::clamp(cx * grow, kMinSide, kMaxSide);
    cy = std::clamp(cy * grow, kMinSide, kMaxSide);
    return {static_cast<std::int64_t>(std::llround(cx)),
            static_cast<std::int64_t>(std::llround(cy))};
}

SlideFrame::SlideFrame(const SlideSize& slide, double page_width, double page_height) {
    // Without a positive page size the defaults remain: points map to EMU at 12700 with no offset.
    if (page_width > 0 && page_height > 0) {
        emu_per_point_ = std::min(static_cast<double>(slide.cx) / page_width,
                                  static_cast<double>(slide.cy) / page_height);
        dx_ = (static_cast<double>(slide.cx) - page_width * emu_per_point_) / 2;
        dy_ = (static_cast<double>(slide.cy) - page_height * emu_per_point_) / 2;
    }
}

std::int64_t SlideFrame::x(double page_x) const {
    return static_cast<std::int64_t>(std::llround(dx_ + page_x * emu_per_point_));
}

std::int64_t SlideFrame::y(double page_y) const {
    return static_cast<std::int64_t>(std::llround(dy_ + page_y * emu_per_point_));
}

std::int64_t SlideFrame::length(double page_length) const {
    return static_cast<std::int64_t>(std::llround(std::max(0.0, page_length) * emu_per_point_));
}

}  // namespace kestrova
