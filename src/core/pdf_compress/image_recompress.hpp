#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include "core/pdf_compress/image_placement.hpp"

namespace kestrova {

struct ImageTarget {
    int dpi = 150;     // images drawn at more than 1.5 times this are scaled down to it
    int quality = 75;  // JPEG quality of the recompressed images
};

// Makes an 8-bit grey, RGB or (JPEG) CMYK image smaller: scaled down to the target resolution
// at its shown size, stored as JPEG. The image is replaced only when the result is smaller; for
// an image that keeps its size, only when it halves (stored without loss) or saves a fifth
// (a JPEG). Masks, indexed colour, decode arrays and filters the reader cannot undo leave the
// image as it is.
// Returns whether the image was replaced.
bool recompress_image(QPDFObjectHandle image, const ShownSize& shown, const ImageTarget& target);

}  // namespace kestrova
