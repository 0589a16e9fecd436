#pragma once

#include "core/retypeset/recognised_page.hpp"
#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Resolution at which pages are rendered for recognition.
inline constexpr double kRecognitionDpi = 300;

// Searchable PDF: the first input with every page kept as it is, and over each page without
// text an invisible layer of the words a recogniser finds on its rendered image. Pages that
// already carry text are recognised as the option "text_pages" asks (see TextPages), and then
// get only the words that do not lie on their text. Pages are read by up to `threads` threads at
// once (0: one per core), each with a recogniser of its own from make_recogniser.
ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const RecogniserFactory& make_recogniser, unsigned threads = 0);

}  // namespace kestrova
