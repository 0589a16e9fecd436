#include "core/split_merge/pdfsplit.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdfsplit(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdfsplit is not available in this build");
}

}  // namespace kestrova
