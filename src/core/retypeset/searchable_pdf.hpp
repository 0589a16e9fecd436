#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/retypeset/page_raster.hpp"
#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// A word found on a page image, in pixels from the image's top left corner. The line box is
// that of the text line the word belongs to.
struct RecognisedWord {
    std::string text;  // UTF-8
    int left = 0;
    int right = 0;
    int line_top = 0;
    int line_bottom = 0;
};

// Reads the words off a page image rendered at dpi.
using PageRecogniser =
    std::function<std::vector<RecognisedWord>(const GrayImage& image, double dpi)>;

// Resolution at which pages are rendered for recognition.
inline constexpr double kRecognitionDpi = 300;

// Searchable PDF: the first input with every page kept as it is, and over each page without
// text an invisible layer of the words recognise finds on its rendered image. Pages that
// already carry text are not recognised again.
ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const PageRecogniser& recognise);

}  // namespace kestrova
