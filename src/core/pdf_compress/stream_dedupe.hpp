#pragma once

#include <cstddef>
#include <qpdf/QPDF.hh>

namespace kestrova {

// Streams with the same dictionary and the same stored bytes (the same picture or font
// embedded twice, as merged documents often have) become one: every reference to a copy is
// pointed at the first, so the copies are no longer written. Returns how many were dropped.
std::size_t merge_identical_streams(QPDF& pdf);

}  // namespace kestrova
