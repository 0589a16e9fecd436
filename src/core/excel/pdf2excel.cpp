#include "core/excel/pdf2excel.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2excel(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2excel is not available in this build");
}

}  // namespace kestrova
