#pragma once

#include <chrono>
#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// How long one document may take, first start of a fresh profile included.
inline constexpr std::chrono::seconds kOfficeTimeLimit{300};

// A Word, Excel or PowerPoint file (or its OpenDocument kind) as a PDF, laid out by LibreOffice
// run headless with a profile of its own that is removed afterwards.
ConvertResult run_office2pdf(const ConvertRequest& request, const std::string& task_id,
                             const ProgressSink& sink);

// The same with a chosen time limit.
ConvertResult convert_office_to_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                    std::chrono::milliseconds time_limit);

}  // namespace kestrova
