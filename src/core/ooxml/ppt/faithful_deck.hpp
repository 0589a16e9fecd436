#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/layout/page_analysis.hpp"
#include "core/layout/page_model.hpp"
#include "core/ooxml/media_store.hpp"
#include "core/ooxml/package.hpp"
#include "core/ooxml/ppt/slide_frame.hpp"
#include "core/ooxml/reader_faces.hpp"

namespace kestrova {

// Builds a presentation that looks like the pages: one slide per page, every text block a text
// box at its place, paths as shapes, pictures as pictures, tables as tables. The first page
// fixes the slide size; later pages are scaled to fit it.
class FaithfulDeckBuilder {
  public:
    void add_page(const layout::PageModel& page);
    std::size_t slides() const { return slides_.size(); }
    std::size_t pictures() const { return media_.size(); }  // distinct pictures
    // The package parts, fixed parts shared with the plain deck.
    std::vector<PackageEntry> entries() const;

  private:
    struct Slide {
        std::string xml;
        std::string rels;
    };
    SlideSize size_{};
    std::vector<Slide> slides_;
    MediaStore media_{"ppt/media/"};
    layout::RunningTextTracker running_;
    ReaderFaces faces_;
};

}  // namespace kestrova
