#include "service/dispatcher.hpp"

#include <array>
#include <exception>

#include "core/caj/caj2pdf.hpp"
#include "core/cad/cad2pdf.hpp"
#include "core/cad/pdf2cad.hpp"
#include "core/excel/pdf2excel.hpp"
#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "core/split_merge/pdfmerge.hpp"
#include "core/split_merge/pdfsplit.hpp"

namespace kestrova {
namespace {

constexpr std::array<FeatureEntry, 10> kFeatures{{
    {"pdf2word", &run_pdf2word},
    {"pdf2excel", &run_pdf2excel},
    {"pdf2ppt", &run_pdf2ppt},
    {"pdf2cad", &run_pdf2cad},
    {"pdf2scan", &run_pdf2scan},
    {"pdf2ocr", &run_pdf2ocr},
    {"cad2pdf", &run_cad2pdf},
    {"caj2pdf", &run_caj2pdf},
    {"pdfsplit", &run_pdfsplit},
    {"pdfmerge", &run_pdfmerge},
}};

}  // namespace

std::span<const FeatureEntry> feature_table() { return kFeatures; }

ConverterFn find_converter(std::string_view feature) {
    for (const auto& entry : kFeatures) {
        if (entry.id == feature) return entry.run;
    }
    return nullptr;
}

ConvertAnswer run_conversion(const ConvertRequest& request, const EventEmitter& emit) {
    const std::string task_id = request.feature;
    const ProgressSink sink(emit, task_id);
    sink.report(0, "开始转换：" + request.feature);

    ConvertAnswer answer;
    if (ConverterFn run = find_converter(request.feature)) {
        try {
            reject_nul_in_paths(request);
            answer.result = run(request, task_id, sink);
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
