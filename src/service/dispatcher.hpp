#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/convert_request.hpp"
#include "service/converter.hpp"
#include "service/converter_registry.hpp"
#include "service/progress.hpp"

namespace kestrova {

// The answer of one cmd_convert call: a result, or the error text.
struct ConvertAnswer {
    std::optional<ConvertResult> result;
    std::string error;

    bool ok() const { return result.has_value(); }
};

// Runs one parsed request: start event, converter, final event, answer. Several inputs of a
// feature that converts each on its own go through the batch runner.
ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit);

// The whole command: args_json is the command's argument object {"req": {...}}.
// A malformed request answers with the reader's message and sends no event.
ConvertAnswer cmd_convert(std::string_view args_json, const EventEmitter& emit);

}  // namespace kestrova
