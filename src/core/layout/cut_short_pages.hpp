#pragma once

#include <string>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova::layout {

// The pages a reading bound (time or size) cut short, so the log can say the output lacks
// part of them instead of passing it off as whole.
class CutShortPages {
  public:
    void see(const PageModel& page) {
        if (!page.complete) numbers_.push_back(page.number);
    }
    // "" when every page was read whole, else "; page 3 went past the reading limits …".
    std::string note() const;

  private:
    std::vector<int> numbers_;
};

}  // namespace kestrova::layout
