/*
 * Merges the request's input PDFs in order into one output file, reporting progress.
 */
#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

ConvertResult run_pdfmerge(const ConvertRequest& request, const std::string& task_id,
                           const ProgressSink& sink);

}  // namespace kestrova
