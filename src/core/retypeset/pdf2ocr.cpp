#include "core/retypeset/pdf2ocr.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2ocr(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2ocr is not available in this build");
}

}  // namespace kestrova
