#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/common/cancel_flag.hpp"
#include "core/layout/page_model.hpp"

namespace kestrova::layout {

// Bounds on the work one page may cause; a page that reaches one is kept as read so far and
// marked incomplete. The time is checked inside long operators too (an image's rows).
struct PageReadLimits {
    std::chrono::milliseconds time_per_page{5000};
    std::size_t path_segments = 400'000;    // recorded path segments per page
    std::size_t image_bytes = 96u << 20;    // decoded or passed-through image bytes per page
    std::size_t image_pixels = 24'000'000;  // larger single images are left out
    // When set, a request to stop ends the page at once and the read throws ConversionCancelled.
    const CancelFlag* cancel = nullptr;
    // Smooth shadings (axial, radial, function-based) drawn as images of their colours;
    // otherwise they are left to the interpreter, which paints them as many flat fills.
    bool shadings_as_images = false;
};

// Reads every page of the PDF through poppler's interpreter and hands each page model to
// visit in page order, one at a time, so memory stays flat however long the document is.
// Documents poppler cannot read (damaged beyond its repair, locked, or with a form field tree
// too large to walk) are read by the object-level text reader instead: pages without geometry
// (see PageModel::geometry). Throws ConversionError when neither can read the file.
void read_page_models(const std::filesystem::path& pdf,
                      const std::function<void(PageModel&&)>& visit,
                      const PageReadLimits& limits = {});
// The same for an encrypted document, opened with the password (none when empty).
void read_page_models(const std::filesystem::path& pdf, const std::string& password,
                      const std::function<void(PageModel&&)>& visit,
                      const PageReadLimits& limits = {});

// All page models at once.
std::vector<PageModel> read_page_models(const std::filesystem::path& pdf,
                                        const PageReadLimits& limits = {});

}  // namespace kestrova::layout
