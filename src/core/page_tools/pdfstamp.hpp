#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// A text watermark across every page, or page numbers in a chosen place and wording
// ("第 {n} 页 / 共 {total} 页"), drawn over the page in an embedded subset of a system font
// that has the characters (Chinese included).
ConvertResult run_pdfstamp(const ConvertRequest& request, const std::string& task_id,
                           const ProgressSink& sink);

}  // namespace kestrova
