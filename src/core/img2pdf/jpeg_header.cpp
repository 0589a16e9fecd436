/*
 * Walks the JPEG marker segments from the start-of-image marker to the first frame header. On the
 * way it takes resolution from a JFIF or EXIF segment, orientation from EXIF and a flag from an
 * Adobe segment, and it returns as soon as the frame header gives size and components. EXIF data
 * goes to read_tiff_directories, which reads only its first directory. A broken segment chain, or
 * one with no frame, ends in ConversionError.
 */
#include "core/img2pdf/jpeg_header.hpp"

#include <cstddef>
#include <cstdint>

#include "core/common/conversion_error.hpp"
#include "core/img2pdf/tiff_directory.hpp"

namespace kestrova {
namespace {

constexpr const char* kNotJpeg = "不是有效的 JPEG 图片";

// Big-endian read of `size` bytes at `at`; callers check bounds first. For example, bytes 01 40
// give 320.
std::uint32_t read_be(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Start-of-frame markers C0 to CF, except C4, C8 and CC, which share that range but carry no frame
// header.
bool is_frame_marker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

JpegHeader read_jpeg_header(std::string_view bytes) {
    if (bytes.size() < 4 || read_be(bytes, 0, 2) != 0xFFD8) throw ConversionError(kNotJpeg);
    JpegHeader header;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) != 0xFF) throw ConversionError(kNotJpeg);
        const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = read_be(bytes, at + 2, 2);
        // The length counts its own two bytes but not the marker, so the next marker sits at at +
        // 2 + length.
        if (length < 2 || at + 2 + length > bytes.size()) throw ConversionError(kNotJpeg);
        const std::string_view body = bytes.substr(at + 4, length - 2);
        if (is_frame_marker(marker)) {
            // Frame body layout: precision, height, width, component count. Only 8-bit precision
            // passes.
            if (body.size() < 6 || static_cast<std::uint8_t>(body[0]) != 8) {
                throw ConversionError(kNotJpeg);
            }
            header.height = static_cast<int>(read_be(body, 1, 2));
            header.width = static_cast<int>(read_be(body, 3, 2));
            header.components = static_cast<std::uint8_t>(body[5]);
            if (header.width == 0 || header.height == 0 ||
                (header.components != 1 && header.components != 3 && header.components != 4)) {
                throw ConversionError(kNotJpeg);
            }
            return header;
        }
        if (marker == 0xE0 && body.size() >= 12 &&
            body.substr(0, 5) == std::string_view("JFIF\0", 5)) {
            const auto units = static_cast<std::uint8_t>(body[7]);
            // Units 1 is per inch and 2 per centimetre, so 118 per cm gives about 299.7 dpi. Units
            // 0 leaves dpi unset.
            const double density = read_be(body, 8, 2);
            if (density > 0 && units == 1) header.dpi = density;
            if (density > 0 && units == 2) header.dpi = density * 2.54;
        } else if (marker == 0xE1 && body.size() > 6 &&
                   body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            const std::vector<TiffDirectory> exif = read_tiff_directories(body.substr(6), 1);
            if (!exif.empty()) {
                header.orientation = exif[0].orientation;
                // EXIF fills dpi only when it is still unset, while a later JFIF segment
                // overwrites it.
                if (!header.dpi) header.dpi = exif[0].dpi_x;
            }
        } else if (marker == 0xEE && body.size() >= 5 && body.substr(0, 5) == "Adobe") {
            header.inverted_cmyk = true;
        }
        at += 2 + length;
    }
    throw ConversionError(kNotJpeg);
}

}  // namespace kestrova
