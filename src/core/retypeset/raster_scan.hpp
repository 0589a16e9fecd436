#pragma once

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

enum class ScanColour { Gray, Color, BlackWhite };

// How pages are scanned, from the request's options: "dpi" "150", "200" or "300" and "color"
// "gray", "color" or "bw". Anything else takes the default, 150 dpi grey.
struct ScanSettings {
    int dpi = 150;
    ScanColour colour = ScanColour::Gray;
};

ScanSettings scan_settings(const ConvertRequest& request);

// Scanned-style PDF made of real page images: every page of the first input rendered with a
// clean scan look and placed on a page of the shown size. No page is dropped.
ConvertResult run_raster_scan(const ConvertRequest& request, const ProgressSink& sink);

}  // namespace kestrova
