#include "service/dispatcher.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "service/batch_runner.hpp"
#include "service/feature_manifest.hpp"
#include "service/input_stamps.hpp"

namespace kestrova {
namespace {

ConvertResult run_feature(const FeatureEntry& feature, const ConvertRequest& request,
                          const ProgressSink& sink) {
    if (feature.joins_inputs || request.input.size() <= 1) {
        return run_with_stable_inputs(feature.run, request, sink);
    }
    return run_batch(request, feature.run, BatchNaming{feature.named_by_output_name}, sink,
                     batch_worker_count(request.input.size()));
}

}  // namespace

ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit,
                             const CancelFlag* cancel) {
    const std::string task_id = request.feature;
    const ProgressSink sink(emit, task_id, cancel);
    // Sent as it is: a run stopped before it began still ends with its "cancelled" event.
    sink.emit(0, "running", "开始转换：" + request.feature);

    ConvertAnswer answer;
    const FeatureSpec* manifest_entry = find_feature_spec(request.feature);
    if (const FeatureEntry* feature =
            manifest_entry ? find_feature_entry(request.feature) : nullptr) {
        try {
            reject_nul_in_paths(request);
            answer.result =
                run_feature(*feature, with_typed_options(request, *manifest_entry), sink);
        } catch (const std::exception& e) {
            answer.error = e.what();
        } catch (...) {
            answer.error = "unknown error";
        }
        // A failure while stopping (a library that saw its work cut short) is the stop itself.
        if (!answer.ok() && sink.cancel_requested()) {
            answer.error = kCancelledText;
            answer.cancelled = true;
        }
    } else {
        answer.error = "未知功能：" + request.feature;
    }

    if (answer.ok()) {
        sink.emit(100, "done", answer.result->log);
    } else if (answer.cancelled) {
        sink.emit(0, "cancelled", answer.error);
    } else {
        sink.emit(0, "error", answer.error);
    }
    return answer;
}

ConvertAnswer cmd_convert(std::string_view args_json, const EventEmitter& emit,
                          RunningConversions* running) {
    ConvertRequest request;
    try {
        request = parse_convert_args(args_json);
    } catch (const std::exception& e) {
        return ConvertAnswer{std::nullopt, e.what(), false};
    }
    if (!running) return run_conversion(request, emit);
    const RunningConversions::Entry entry(*running, request.feature);
    return run_conversion(request, emit, &entry.flag());
}

bool cmd_cancel(std::string_view args_json, RunningConversions& running) {
    const nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
    if (!args.is_object()) throw std::invalid_argument("expected an object");
    const auto task = args.find("taskId");
    if (task == args.end() || !task->is_string()) {
        throw std::invalid_argument("`taskId` must be a string");
    }
    return running.cancel(task->get<std::string>());
}

}  // namespace kestrova
