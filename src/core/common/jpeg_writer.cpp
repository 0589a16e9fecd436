/*
 * Encodes raw 8-bit samples as a JPEG by pushing them through qpdf's DCT pipeline into a string
 * sink. A small config object carries the clamped quality into the encoder, and the pipeline has
 * to be finished before the string holds the whole file.
 */
#include "core/common/jpeg_writer.hpp"

#include <algorithm>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <stdexcept>

namespace kestrova {
namespace {

class QualitySetting : public Pl_DCT::CompressConfig {
  public:
    // Out-of-range qualities are pulled to the nearest end: 0 becomes 1 and 150 becomes 100.
    explicit QualitySetting(int quality) : quality_(std::clamp(quality, 1, 100)) {}
    void apply(jpeg_compress_struct* config) override { jpeg_set_quality(config, quality_, TRUE); }

  private:
    int quality_;
};

}  // namespace

std::string encode_jpeg(std::span<const std::uint8_t> samples, int width, int height,
                        int components, int quality) {
    // The buffer must hold exactly width * height * components bytes; a 10 by 2 RGB image needs
    // 60.
    if (width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4) ||
        samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              static_cast<std::size_t>(components)) {
        throw std::invalid_argument("pixel buffer does not match the image size");
    }
    std::string bytes;
    QualitySetting setting(quality);
    Pl_String sink("jpeg image", nullptr, bytes);
    Pl_DCT jpeg("jpeg image", &sink, static_cast<JDIMENSION>(width),
                static_cast<JDIMENSION>(height), components,
                components == 1   ? JCS_GRAYSCALE
                : components == 3 ? JCS_RGB
                                  : JCS_CMYK,
                &setting);
    jpeg.write(samples.data(), samples.size());
    // finish completes the encoding and flushes it into bytes, so it has to come before the
    // return.
    jpeg.finish();
    return bytes;
}

}  // namespace kestrova
