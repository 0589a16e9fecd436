#pragma once

#include <optional>
#include <string_view>

#include "core/img2pdf/flate_raster.hpp"

namespace kestrova {

struct PngRaster {
    FlateRaster raster;
    std::optional<double> dpi;
};

// A PNG as a PDF image without loss: an opaque non-interlaced file keeps its compressed rows as
// they are; transparency becomes a soft mask or a colour key. Throws ConversionError for files
// that are not PNG, damaged or too large.
PngRaster read_png_raster(std::string_view bytes);

}  // namespace kestrova
