#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/convert_request.hpp"
#include "service/converter.hpp"
#include "service/converter_registry.hpp"
#include "service/progress.hpp"
#include "service/running_conversions.hpp"

namespace kestrova {

// The answer of one cmd_convert call: a result, or the error text.
struct ConvertAnswer {
    std::optional<ConvertResult> result;
    std::string error;
    bool cancelled = false;  // stopped on request; error is then "已取消"

    bool ok() const { return result.has_value(); }
};

// Runs one parsed request: start event, converter, final event, answer. Several inputs of a
// feature that converts each on its own go through the batch runner. A run whose cancel flag is
// set stops at its next check, leaves no output behind, and ends with a "cancelled" event.
ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit,
                             const CancelFlag* cancel = nullptr);

// The whole command: args_json is the command's argument object {"req": {...}}.
// A malformed request answers with the reader's message and sends no event. With a registry,
// the run is listed there under its task id while it lasts, so that cmd_cancel can stop it.
ConvertAnswer cmd_convert(std::string_view args_json, const EventEmitter& emit,
                          RunningConversions* running = nullptr);

// The cancel command: args_json is {"taskId": "..."}; true when a run was asked to stop.
// A malformed argument object throws std::invalid_argument with the reason.
bool cmd_cancel(std::string_view args_json, RunningConversions& running);

}  // namespace kestrova
