#include "service/dispatcher.hpp"

#include <array>
#include <exception>

#include "core/cad/cad2pdf.hpp"
#include "core/cad/pdf2cad.hpp"
#include "core/caj/caj2pdf.hpp"
#include "core/excel/pdf2excel.hpp"
#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "core/split_merge/pdfmerge.hpp"
#include "core/split_merge/pdfsplit.hpp"
#include "service/batch_runner.hpp"

namespace kestrova {
namespace {

constexpr std::array<FeatureEntry, 10> kFeatures{{
    {.id = "pdf2word", .run = &run_pdf2word, .named_by_output_name = true},
    {.id = "pdf2excel", .run = &run_pdf2excel},
    {.id = "pdf2ppt", .run = &run_pdf2ppt},
    {.id = "pdf2cad", .run = &run_pdf2cad},
    {.id = "pdf2scan", .run = &run_pdf2scan},
    {.id = "pdf2ocr", .run = &run_pdf2ocr},
    {.id = "cad2pdf", .run = &run_cad2pdf},
    {.id = "caj2pdf", .run = &run_caj2pdf},
    {.id = "pdfsplit", .run = &run_pdfsplit},
    {.id = "pdfmerge", .run = &run_pdfmerge, .joins_inputs = true},
}};

ConvertResult run_feature(const FeatureEntry& feature, const ConvertRequest& request,
                          const ProgressSink& sink) {
    if (feature.joins_inputs || request.input.size() <= 1) {
        return feature.run(request, sink.task_id(), sink);
    }
    return run_batch(request, feature.run, BatchNaming{feature.named_by_output_name}, sink,
                     batch_worker_count(request.input.size()));
}

}  // namespace

std::span<const FeatureEntry> feature_table() {
    return kFeatures;
}

const FeatureEntry* find_feature(std::string_view feature) {
    for (const auto& entry : kFeatures) {
        if (entry.id == feature) return &entry;
    }
    return nullptr;
}

ConverterFn find_converter(std::string_view feature) {
    const FeatureEntry* entry = find_feature(feature);
    return entry ? entry->run : nullptr;
}

ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit) {
    const std::string task_id = request.feature;
    const ProgressSink sink(emit, task_id);
    sink.report(0, "开始转换：" + request.feature);

    ConvertAnswer answer;
    if (const FeatureEntry* feature = find_feature(request.feature)) {
        try {
            answer.result = run_feature(*feature, request, sink);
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
