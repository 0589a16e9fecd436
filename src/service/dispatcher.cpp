#include "service/dispatcher.hpp"

#include <exception>

#include "service/batch_runner.hpp"
#include "service/feature_manifest.hpp"

namespace kestrova {
namespace {

ConvertResult run_feature(const FeatureEntry& feature, const ConvertRequest& request,
                          const ProgressSink& sink) {
    if (feature.joins_inputs || request.input.size() <= 1) {
        return feature.run(request, sink.task_id(), sink);
    }
    return run_batch(request, feature.run, BatchNaming{feature.named_by_output_name}, sink,
                     batch_worker_count(request.input.size()));
}

}  // namespace

ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit) {
    const std::string task_id = request.feature;
    const ProgressSink sink(emit, task_id);
    sink.report(0, "开始转换：" + request.feature);

    ConvertAnswer answer;
    const FeatureSpec* spec = find_feature_spec(request.feature);
    if (const FeatureEntry* feature = spec ? find_feature_entry(request.feature) : nullptr) {
        try {
            reject_nul_in_paths(request);
            answer.result = run_feature(*feature, with_typed_options(request, *spec), sink);
        } catch (const std::exception& e) {
            answer.error = e.what();
        } catch (...) {
            answer.error = "unknown error";
        }
    } else {
        answer.error = "未知功能：" + request.feature;
    }

    if (answer.ok()) {
        sink.emit(100, "done", answer.result->log);
    } else {
        sink.emit(0, "error", answer.error);
    }
    return answer;
}

ConvertAnswer cmd_convert(std::string_view args_json, const EventEmitter& emit) {
    ConvertRequest request;
    try {
        request = parse_convert_args(args_json);
    } catch (const std::exception& e) {
        return ConvertAnswer{std::nullopt, e.what()};
    }
    return run_conversion(request, emit);
}

}  // namespace kestrova
