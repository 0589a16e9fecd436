#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// A smaller copy of the PDF ("{stem}_compressed.pdf"): identical streams merged, streams
// compressed again and packed into object streams; at the lossy levels, images scaled down to
// a target resolution and stored as JPEG. The log gives the sizes before and after.
ConvertResult run_pdfcompress(const ConvertRequest& request, const std::string& task_id,
                              const ProgressSink& sink);

}  // namespace kestrova
