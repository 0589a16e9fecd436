#pragma once

#include <string>

#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Every converter operation has this shape. It fails by throwing ConversionError (or a
// library's std::exception, whose what() is the library's own description).
using ConverterFn = ConvertResult (*)(const ConvertRequest& request, const std::string& task_id,
                                      const ProgressSink& sink);

}  // namespace kestrova
