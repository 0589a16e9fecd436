#include "core/ooxml/word/pdf2word.hpp"

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Placeholder until this converter is built.
ConvertResult run_pdf2word(const ConvertRequest&, const std::string&, const ProgressSink&) {
    throw ConversionError("pdf2word is not available in this build");
}

}  // namespace kestrova
