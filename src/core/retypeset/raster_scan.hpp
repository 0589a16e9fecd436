#pragma once

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

enum class ScanColour { Gray, Color, BlackWhite };

// How pages are scanned, from the request's options: "dpi" "150", "200" or "300", "color"
// "gray", "color" or "bw", and "look" "clean" or "realistic" (a sheet laid a little askew, with
// paper tone and grain, the same on every run). An absent option, or one that is not text,
// takes the default, a clean 150 dpi grey scan.
struct ScanSettings {
    int dpi = 150;
    ScanColour colour = ScanColour::Gray;
    bool realistic = false;
};

// Throws ConversionError naming the choices for a value that is none of them.
ScanSettings scan_settings(const ConvertRequest& request);

// Scanned-style PDF made of real page images: every page of the first input rendered with a
// clean scan look and placed on a page of the shown size. No page is dropped.
ConvertResult run_raster_scan(const ConvertRequest& request, const ProgressSink& sink);

}  // namespace kestrova
