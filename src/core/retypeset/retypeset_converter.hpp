#pragma once

#include <string_view>

#include "core/pdf/pdf_document.hpp"
#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// What differs between the scanned-style and the searchable converter.
struct RetypesetVariant {
    StandardFont font;
    std::string_view file_suffix;         // appended to the input's stem, e.g. "_ocr.pdf"
    std::string_view generating_message;  // progress 10
    std::string_view no_pages_message;    // the page-text list came back empty
    std::string_view log_head;            // "{n}" is replaced by the number of page texts
    std::string_view log_hint;            // second log line
};

// The whole conversion: page text of the first input, set again into a new PDF.
ConvertResult run_retypeset(const ConvertRequest& request, const ProgressSink& sink,
                            const RetypesetVariant& variant);

}  // namespace kestrova
