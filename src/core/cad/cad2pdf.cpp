#include "core/cad/cad2pdf.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_cad2pdf(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("cad2pdf is not available in this build");
}

}  // namespace kestrova
