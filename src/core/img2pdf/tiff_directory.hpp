#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

// What an image directory of a TIFF structure (a TIFF file, or the EXIF block of a JPEG) says
// about showing its picture.
struct TiffDirectory {
    int orientation = 1;          // 1-8 as in EXIF; 1 is upright
    std::optional<double> dpi_x;  // pixels per inch, when given in inches or centimetres
};

// The directories of a classic TIFF structure in file order, at most `limit` of them; none for
// anything else (BigTIFF included). Stops at a chain that loops or runs out of the data.
std::vector<TiffDirectory> read_tiff_directories(std::string_view tiff, std::size_t limit);

}  // namespace kestrova
