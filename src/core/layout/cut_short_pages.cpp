/*
 * Turns the page numbers gathered by see into one log note, listed in the order the pages were
 * seen.
 */
#include "core/layout/cut_short_pages.hpp"

#include <cstddef>

namespace kestrova::layout {

// Lists at most ten numbers, then ", ...". For pages 2 and 5 the note reads "; pages 2, 5 went
// past …".
std::string CutShortPages::note() const {
    if (numbers_.empty()) return {};
    // A long list says no more than its first pages do.
    constexpr std::size_t kMostListed = 10;
    std::string list;
    for (std::size_t i = 0; i < numbers_.size() && i < kMostListed; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(numbers_[i]);
    }
    if (numbers_.size() > kMostListed) list += ", ...";
    const bool one = numbers_.size() == 1;
    return std::string(one ? "; page " : "; pages ") + list +
           " went past the reading limits (time, drawing or picture size): part of " +
           (one ? "it is" : "them is") + " left out or reduced";
}

}  // namespace kestrova::layout
