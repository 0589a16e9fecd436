#pragma once

namespace kestrova {

// Page-by-page conversions free and reallocate about a page's worth of memory for every page.
// By default the C library hands the freed top of the heap back to the system each time, and
// takes it back (page faults, cleared pages) on the next page: a fifth of the time of a long
// faithful conversion. Called once at start-up, this keeps a few megabytes of freed memory for
// reuse instead. No effect where the C library offers no such setting.
void keep_freed_heap_for_reuse();

}  // namespace kestrova
