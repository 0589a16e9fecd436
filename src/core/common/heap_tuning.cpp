#include "core/common/heap_tuning.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace kestrova {

void keep_freed_heap_for_reuse() {
#if defined(M_TRIM_THRESHOLD)
    // A page model with poppler's text page stays well below this.
    constexpr int kKeptBytes = 8 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

}  // namespace kestrova
