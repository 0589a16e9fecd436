/*
 * Registers the conversion, cancel, open-item and version commands. A conversion runs on a worker
 * thread and forwards each progress event to the page as "convert-progress". It passes the shared
 * RunningConversions to cmd_convert, so that cmd_cancel, answered on the main thread, can reach
 * the run by task id.
 */
#include "shell/app_commands.hpp"

#include "app_info.hpp"
#include "service/convert_request.hpp"
#include "service/dispatcher.hpp"
#include "service/progress.hpp"
#include "shell/open_item.hpp"
#include "shell/open_with_default.hpp"

namespace kestrova::shell {
namespace {

CommandOutcome convert(const CommandCall& call, RunningConversions& running) {
    // Each ProgressEvent is turned into its wire JSON text and sent through the call's event sink.
    const EventEmitter emit = [&call](const ProgressEvent& event) {
        call.emit("convert-progress", to_json_text(event));
    };
    const ConvertAnswer answer = cmd_convert(call.args_text, emit, &running);
    // A failed answer carries its error text; otherwise the result goes out as JSON text.
    if (!answer.ok()) return CommandOutcome::error(answer.error);
    return CommandOutcome::value_text(to_json_text(*answer.result));
}

// Answered on the main thread, so that it never waits behind the conversions it would stop.
void cancel(const CommandCall& call, Responder responder, RunningConversions& running) {
    try {
        responder.answer(
            CommandOutcome::value({{"cancelled", cmd_cancel(call.args_text, running)}}));
    } catch (const std::exception& e) {
        // Any exception from cmd_cancel is reported as a problem with the taskId argument.
        responder.answer(CommandOutcome::error(invalid_arg(call.name, "taskId", e.what())));
    }
}

}  // namespace

void register_app_commands(CommandRegistry& registry, RunningConversions& running) {
    // Captures running by reference, which is why the header requires it to outlive every call.
    registry.add("cmd_convert", WorkerCommand([&running](const CommandCall& call) {
                     return convert(call, running);
                 }));
    registry.add("cmd_cancel",
                 MainThreadCommand([&running](const CommandCall& call, Responder responder) {
                     cancel(call, std::move(responder), running);
                 }));
    registry.add("cmd_open_item", WorkerCommand([](const CommandCall& call) {
                     return cmd_open_item(call, &open_with_default);
                 }));
}

void register_app_info_commands(CommandRegistry& registry) {
    registry.add("app_version", WorkerCommand([](const CommandCall&) {
                     return CommandOutcome::value(app_info::version);
                 }));
}

}  // namespace kestrova::shell
