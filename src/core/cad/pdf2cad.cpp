#include "core/cad/pdf2cad.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2cad(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2cad is not available in this build");
}

}  // namespace kestrova
