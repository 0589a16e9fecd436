#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Page tools on one PDF: rotate, delete, extract or reorder the pages a list names
// ("1-3,7,9-"). Links and outlines stay where their pages survive.
ConvertResult run_pdfpages(const ConvertRequest& request, const std::string& task_id,
                           const ProgressSink& sink);

}  // namespace kestrova
