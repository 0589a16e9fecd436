#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// A copy of an encrypted PDF without its encryption ("{stem}_unlocked.pdf"), given the password
// that opens it, or its permissions password when it opens without one.
ConvertResult run_pdfunlock(const ConvertRequest& request, const std::string& task_id,
                            const ProgressSink& sink);

}  // namespace kestrova
