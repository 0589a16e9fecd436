/*
 * Scanned-PDF conversion: with KESTROVA_WITH_RASTER it renders real page images through
 * run_raster_scan; otherwise it falls back to run_retypeset with the kScanned variant, which sets
 * pages in Courier.
 */
#include "core/retypeset/pdf2scan.hpp"

#if KESTROVA_WITH_RASTER
#include "core/retypeset/raster_scan.hpp"
#else
#include "core/retypeset/retypeset_converter.hpp"
#endif

namespace kestrova {

#if KESTROVA_WITH_RASTER

ConvertResult run_pdf2scan(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    return run_raster_scan(request, sink);
}

#else

namespace {

// The messages and the "_scanned.pdf" suffix that run_retypeset uses for this conversion.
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

#endif

}  // namespace kestrova
