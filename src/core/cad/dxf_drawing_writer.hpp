#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova {

// Model-space layout of the drawing: pages left to right with this gap, in millimetres.
inline constexpr double kPageGapMm = 20.0;

// The pages' geometry and text as a DXF drawing in millimetres.
struct DxfDrawingDocument {
    std::string text;
    std::size_t geometry_entities = 0;  // page borders not counted
    std::size_t text_entities = 0;
    std::size_t image_entities = 0;
};

// Stores one picture of a page as a file beside the drawing and gives the name the drawing
// refers to it by; called in page order, with the page number and the picture's number on it.
using DxfImageStore = std::function<std::string(const layout::ImageItem&, int page, int index)>;

// Takes the pages one at a time, so a long document need not be held whole.
class DxfDrawingWriter {
  public:
    // Without a store, pictures are left out.
    explicit DxfDrawingWriter(DxfImageStore images = {});
    ~DxfDrawingWriter();
    DxfDrawingWriter(const DxfDrawingWriter&) = delete;
    DxfDrawingWriter& operator=(const DxfDrawingWriter&) = delete;

    void add_page(const layout::PageModel& page);
    DxfDrawingDocument finish();

  private:
    class Builder;
    std::unique_ptr<Builder> builder_;
    double offset_x_ = 0;
    double right_ = 0;
    double tallest_ = 0;
};

DxfDrawingDocument build_drawing_dxf(const std::vector<layout::PageModel>& pages);

}  // namespace kestrova
