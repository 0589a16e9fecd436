#include "core/retypeset/pdf2scan.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2scan(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2scan is not available in this build");
}

}  // namespace kestrova
