#include "core/ooxml/ppt/pdf2ppt.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2ppt(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2ppt is not available in this build");
}

}  // namespace kestrova
