#include "core/img2pdf/jpeg_header.hpp"

#include <cstddef>
#include <cstdint>

#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

constexpr const char* kNotJpeg = "不是有效的 JPEG 图片";

std::uint32_t read_be(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The TIFF structure inside an EXIF segment, in either byte order.
class TiffReader {
  public:
    explicit TiffReader(std::string_view tiff) : tiff_(tiff) {}

    bool valid() const {
        return tiff_.size() >= 8 && (tiff_.substr(0, 4) == std::string_view("II*\0", 4) ||
                                     tiff_.substr(0, 4) == std::string_view("MM\0*", 4));
    }

    std::uint32_t get(std::size_t at, int size) const {
        if (at + static_cast<std::size_t>(size) > tiff_.size()) return 0;
        if (tiff_[0] == 'M') return read_be(tiff_, at, size);
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint8_t>(tiff_[at + i]);
        }
        return value;
    }

    // The first image directory's orientation and horizontal resolution.
    void read_ifd0(JpegHeader& header) const {
        const std::uint32_t ifd = get(4, 4);
        const std::uint32_t count = get(ifd, 2);
        std::optional<double> resolution;
        std::uint32_t unit = 2;  // inches
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
            if (entry + 12 > tiff_.size()) break;
            const std::uint32_t tag = get(entry, 2);
            if (tag == 0x0112) {
                const std::uint32_t value = get(entry + 8, 2);
                if (value >= 1 && value <= 8) header.orientation = static_cast<int>(value);
            } else if (tag == 0x011A) {
                const std::uint32_t at = get(entry + 8, 4);
                const std::uint32_t num = get(at, 4);
                const std::uint32_t den = get(at + 4, 4);
                if (num > 0 && den > 0) resolution = static_cast<double>(num) / den;
            } else if (tag == 0x0128) {
                unit = get(entry + 8, 2);
            }
        }
        if (resolution && !header.dpi) {
            if (unit == 2) header.dpi = resolution;
            if (unit == 3) header.dpi = *resolution * 2.54;
        }
    }

  private:
    std::string_view tiff_;
};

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
        if (length < 2 || at + 2 + length > bytes.size()) throw ConversionError(kNotJpeg);
        const std::string_view body = bytes.substr(at + 4, length - 2);
        if (is_frame_marker(marker)) {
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
            const double density = read_be(body, 8, 2);
            if (density > 0 && units == 1) header.dpi = density;
            if (density > 0 && units == 2) header.dpi = density * 2.54;
        } else if (marker == 0xE1 && body.size() > 6 &&
                   body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            const TiffReader tiff(body.substr(6));
            if (tiff.valid()) tiff.read_ifd0(header);
        } else if (marker == 0xEE && body.size() >= 5 && body.substr(0, 5) == "Adobe") {
            header.inverted_cmyk = true;
        }
        at += 2 + length;
    }
    throw ConversionError(kNotJpeg);
}

}  // namespace kestrova
