#include "core/caj/caj2pdf.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_caj2pdf(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("caj2pdf is not available in this build");
}

}  // namespace kestrova
