#pragma once

#include <cstdint>

#include "core/layout/page_model.hpp"

namespace kestrova {

// Slide size in EMU (12700 per point).
struct SlideSize {
    std::int64_t cx = 0;
    std::int64_t cy = 0;
};

// The deck's size from the first page: the page's own size when it fits the range slides
// allow, otherwise scaled into it with the aspect ratio kept as far as the range permits.
SlideSize slide_size_for_page(double width_pt, double height_pt);

// Maps one page onto a slide: uniformly scaled to fit and centred.
class SlideFrame {
  public:
    SlideFrame(const SlideSize& slide, double page_width, double page_height);
    std::int64_t x(double page_x) const;
    std::int64_t y(double page_y) const;
    std::int64_t length(double page_length) const;             // a distance, never negative
    double scale() const { return emu_per_point_ / 12700.0; }  // slide points per page point

  private:
    double emu_per_point_ = 12700;
    double dx_ = 0;
    double dy_ = 0;
};

}  // namespace kestrova
