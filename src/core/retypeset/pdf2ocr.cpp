#include "core/retypeset/pdf2ocr.hpp"

#include "core/retypeset/retypeset_converter.hpp"

namespace kestrova {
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

}  // namespace kestrova
