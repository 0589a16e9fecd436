#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// A copy of the PDF encrypted with AES-256: an open password, a permissions password and what
// a reader may do without the latter ("{stem}_protected.pdf"). Passwords never reach the log.
ConvertResult run_pdfprotect(const ConvertRequest& request, const std::string& task_id,
                             const ProgressSink& sink);

}  // namespace kestrova
