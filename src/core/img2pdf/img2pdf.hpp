#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// All input pictures (JPEG, PNG, TIFF, BMP, WebP), in the order given, as the pages of one PDF
// (a page per TIFF frame): JPEG data is kept byte for byte, the others' pixels without loss.
ConvertResult run_img2pdf(const ConvertRequest& request, const std::string& task_id,
                          const ProgressSink& sink);

}  // namespace kestrova
