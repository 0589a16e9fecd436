/*
 * Declares the entry point of the PDF-to-PowerPoint conversion; its implementation does not use
 * the task id.
 */
#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

ConvertResult run_pdf2ppt(const ConvertRequest& request, const std::string& task_id,
                          const ProgressSink& sink);

}  // namespace kestrova
