#pragma once

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Scanned-style PDF made of real page images: every page of the first input rendered in grey
// at kScanDpi with a scan look, placed on a page of the shown size. No page is dropped.
inline constexpr double kScanDpi = 150;

ConvertResult run_raster_scan(const ConvertRequest& request, const ProgressSink& sink);

}  // namespace kestrova
