#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Pages of a PDF as PNG or JPEG images, one file a page ("{stem}_p{n}.png") or all of them in
// one ZIP ("{stem}_images.zip").
ConvertResult run_pdf2img(const ConvertRequest& request, const std::string& task_id,
                          const ProgressSink& sink);

}  // namespace kestrova
