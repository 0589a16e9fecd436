#include "service/converter_registry.hpp"

#include <array>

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
#include "service/feature_manifest.hpp"

namespace kestrova {
namespace {

// One line per converter; the manifest says everything else about the feature.
constexpr std::array<FeatureEntry, 10> kConverters{{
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

constexpr bool registry_matches_manifest() {
    const auto specs = feature_specs();
    if (specs.size() != kConverters.size()) return false;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].id != kConverters[i].id || kConverters[i].run == nullptr) return false;
    }
    return true;
}
static_assert(registry_matches_manifest(),
              "every feature of features/features.json needs one converter line here, in the "
              "manifest's order");

}  // namespace

std::span<const FeatureEntry> feature_table() {
    return kConverters;
}

ConverterFn find_converter(std::string_view feature) {
    for (const auto& entry : kConverters) {
        if (entry.id == feature) return entry.run;
    }
    return nullptr;
}

}  // namespace kestrova
