#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/layout/page_model.hpp"
#include "core/retypeset/recognised_page.hpp"
#include "service/progress.hpp"

namespace kestrova {

// How scanned pages are read.
struct ScanRecognition {
    RecogniserFactory make_recogniser;  // empty: scanned pages stay as they are
    unsigned threads = 0;               // pages read at once; 0: one per core
};

// What this build has: the OCR engine, or nothing without KESTROVA_WITH_OCR.
ScanRecognition build_scan_recognition();

// The share of a run's progress the reading of the pages takes.
struct ProgressSpan {
    std::uint8_t from = 0;
    std::uint8_t to = 100;
};

// The page models of the PDF, as read_page_models gives them, but with the words of every
// scanned page (see is_scanned_page) recognised on its image rendered at the recognition
// resolution and placed in its model (see place_recognised_words). Pages with visible text are
// never recognised. Scanned pages are recognised ahead on threads of their own while visit gets
// the pages one at a time in page order on the calling thread; each recognised page reports
// "recognising page {k}/{n}" within span first. A recognition failure ends the reading with
// its error.
void read_recognised_page_models(const std::filesystem::path& pdf, const ProgressSink& sink,
                                 ProgressSpan span,
                                 const std::function<void(layout::PageModel&&)>& visit,
                                 const ScanRecognition& recognition = build_scan_recognition());
// The same for an encrypted PDF, opened with the password (none when empty).
void read_recognised_page_models(const std::filesystem::path& pdf, const std::string& password,
                                 const ProgressSink& sink, ProgressSpan span,
                                 const std::function<void(layout::PageModel&&)>& visit,
                                 const ScanRecognition& recognition = build_scan_recognition());

}  // namespace kestrova
