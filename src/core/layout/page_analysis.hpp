#pragma once

#include <deque>
#include <string>

#include "core/layout/page_layout.hpp"

namespace kestrova::layout {

struct AnalysisOptions {
    // Size of body text; 0: the size most characters on the page have.
    double body_font_size = 0;
};

// Turns one page model into its layout. Pure: the same page gives the same layout.
PageLayout analyse_page(const PageModel& page, const AnalysisOptions& options = {});

// Running headers and footers repeat from page to page; this remembers the last pages' top and
// bottom lines (digits ignored) and moves lines seen before from the body to header or footer.
// Feed pages in order; memory stays bounded.
class RunningTextTracker {
  public:
    void apply(PageLayout& layout);

  private:
    std::deque<std::string> recent_;  // edge texts of the last pages
};

}  // namespace kestrova::layout
