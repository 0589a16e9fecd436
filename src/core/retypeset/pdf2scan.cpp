#include "core/retypeset/pdf2scan.hpp"

#include "core/retypeset/retypeset_converter.hpp"

namespace kestrova {
namespace {

constexpr RetypesetVariant kScanned{
    StandardFont::Courier,
    "_scanned.pdf",
    "generating scanned PDF...",
    "no extractable text in PDF (image-only pages need pdfium rasterization)",
    "PDF → Scanned PDF: {n} pages (Courier font, v1 simulated mode).",
    "真实栅格化需启用 pdfium feature: cmake -DKESTROVA_WITH_RASTER=ON",
};

}  // namespace

ConvertResult run_pdf2scan(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    return run_retypeset(request, sink, kScanned);
}

}  // namespace kestrova
