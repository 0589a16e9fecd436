#include "core/retypeset/pdf2ocr.hpp"

#if KESTROVA_WITH_OCR
#include "core/retypeset/searchable_pdf.hpp"
#include "core/retypeset/text_recogniser.hpp"
#else
#include "core/retypeset/retypeset_converter.hpp"
#endif

namespace kestrova {

#if KESTROVA_WITH_OCR

ConvertResult run_pdf2ocr(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    // Made only by threads that have a page to read: the language data takes a while to load,
    // and a document whose pages all carry text never needs it.
    return run_searchable_pdf(request, sink, engine_recognisers(sink.cancel_flag()));
}

#else

namespace {

constexpr RetypesetVariant kSearchable{
    StandardFont::Helvetica,
    "_ocr.pdf",
    "generating searchable PDF...",
    "no extractable text in PDF (image-only pages need OCR engine).\n"
    "Enable with: cmake -DKESTROVA_WITH_OCR=ON",
    "PDF → Searchable PDF: {n} pages, text is copyable and searchable.",
    "Image-only PDFs need OCR: cmake -DKESTROVA_WITH_OCR=ON",
};

}  // namespace

ConvertResult run_pdf2ocr(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    return run_retypeset(request, sink, kSearchable);
}

#endif

}  // namespace kestrova
