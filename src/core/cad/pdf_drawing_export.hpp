#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// pdf2cad with the drawing itself: every page's paths and text as DXF geometry, pages side by
// side in millimetres. The input has been checked already.
ConvertResult export_pdf_drawing(const std::string& input, const ConvertRequest& request,
                                 const ProgressSink& sink);

}  // namespace kestrova
