#pragma once

#include <filesystem>
#include <memory>

#include "core/retypeset/page_raster.hpp"

class QPDF;

namespace kestrova {

// A PDF whose pages are nothing but grey page images, JPEG-compressed as a scanner would.
class ScannedPdfWriter {
  public:
    ScannedPdfWriter();
    ~ScannedPdfWriter();
    ScannedPdfWriter(const ScannedPdfWriter&) = delete;
    ScannedPdfWriter& operator=(const ScannedPdfWriter&) = delete;

    // Appends a page of width_pt x height_pt covered by the image. The image is compressed
    // at once, so only the compressed pages stay in memory.
    void add_page(const GrayImage& image, double width_pt, double height_pt);

    // Creates or replaces the file. An OS failure throws ConversionError with its description.
    void save(const std::filesystem::path& output);

  private:
    std::unique_ptr<QPDF> pdf_;
};

}  // namespace kestrova
