#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/retypeset/page_raster.hpp"
#include "core/retypeset/scan_look.hpp"

class QPDF;

namespace kestrova {

// A PDF whose pages are nothing but page images: grey and colour ones JPEG-compressed as a
// scanner would, black-and-white ones kept exact and deflated.
class ScannedPdfWriter {
  public:
    ScannedPdfWriter();
    ~ScannedPdfWriter();
    ScannedPdfWriter(const ScannedPdfWriter&) = delete;
    ScannedPdfWriter& operator=(const ScannedPdfWriter&) = delete;

    // Appends a page of width_pt x height_pt covered by the image. The image is compressed
    // at once, so only the compressed pages stay in memory.
    void add_page(const GrayImage& image, double width_pt, double height_pt);
    void add_page(const RgbImage& image, double width_pt, double height_pt);
    void add_page(const BitImage& image, double width_pt, double height_pt);

    // Creates or replaces the file. An OS failure throws ConversionError with its description.
    void save(const std::filesystem::path& output);

  private:
    struct ImageStream {
        std::string data;
        const char* filter;  // null: deflated when saved
        const char* colour_space;
        int bits_per_component;
        int width;
        int height;
    };
    void add_image_page(ImageStream image, double width_pt, double height_pt);

    std::unique_ptr<QPDF> pdf_;
};

}  // namespace kestrova
