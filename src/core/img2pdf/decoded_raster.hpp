#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/img2pdf/flate_raster.hpp"
#include "core/img2pdf/image_placement.hpp"

namespace kestrova {

// Picture formats read through leptonica rather than kept in their own coding.
enum class DecodedFormat { tiff, bmp, webp };

// The format the first bytes announce, if it is one of the above.
std::optional<DecodedFormat> sniff_decoded_format(std::string_view bytes);

struct DecodedFrame {
    FlateRaster raster;
    PixelDensity density;
    // How the stored pixels are still to be turned when shown (1: as they are).
    int orientation = 1;
};

// Decodes every frame (each page of a TIFF, the one picture otherwise) in file order and hands
// it to `take` before reading the next, stored without loss: bilevel and grey at their own
// depth, palettes as indexed colour, colour as RGB, transparency as a soft mask. `shown_name`
// goes into the ConversionError thrown for damaged or oversized files.
void read_decoded_frames(std::string_view bytes, DecodedFormat format,
                         const std::string& shown_name,
                         const std::function<void(DecodedFrame&&)>& take);

}  // namespace kestrova
