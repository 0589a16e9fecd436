#pragma once

#include <cstddef>

#include "core/retypeset/recognised_page.hpp"
#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Resolution at which pages are rendered for recognition.
inline constexpr double kRecognitionDpi = 300;

// Each reading thread loads engines of its own, as large as a page image several times over:
// a second is started only for this many pages or more, when it saves more time than the
// loading costs and its memory is worth the wait it saves.
inline constexpr std::size_t kLeastPagesPerReader = 4;

// How many threads read `pages` pages: `threads` when given (never more than the pages), else
// one per kLeastPagesPerReader pages, at least one and at most one per core.
std::size_t reader_count(std::size_t pages, unsigned threads);

// Searchable PDF: the first input with every page kept as it is, and over each page without
// text an invisible layer of the words a recogniser finds on its rendered image. Pages that
// already carry text are recognised as the option "text_pages" asks (see TextPages), and then
// get only the words that do not lie on their text. Pages are read by up to `threads` threads at
// once (0: as reader_count chooses), each with a recogniser of its own from make_recogniser.
ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const RecogniserFactory& make_recogniser, unsigned threads = 0);

}  // namespace kestrova
