#pragma once

#include <optional>
#include <string_view>

namespace kestrova {

// What a PDF needs to show a JPEG as it is: its size, colour components, resolution and the
// EXIF orientation the camera recorded.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour, 4 CMYK
    // Adobe's CMYK files store their samples inverted.
    bool inverted_cmyk = false;
    std::optional<double> dpi;  // horizontal pixels per inch, when the file says
    int orientation = 1;        // EXIF 1-8; 1 is upright
};

// Reads the header segments up to the first frame. Throws ConversionError("不是有效的 JPEG
// 图片") for anything that is not an 8-bit JPEG frame.
JpegHeader read_jpeg_header(std::string_view bytes);

}  // namespace kestrova
