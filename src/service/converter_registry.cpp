#include "service/converter_registry.hpp"

#include <array>

#include "core/cad/cad2pdf.hpp"
#include "core/cad/pdf2cad.hpp"
#include "core/caj/caj2pdf.hpp"
#include "core/excel/pdf2excel.hpp"
#include "core/img2pdf/img2pdf.hpp"
#include "core/office2pdf/office2pdf.hpp"
#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "core/page_tools/pdfpages.hpp"
#include "core/page_tools/pdfstamp.hpp"
#include "core/pdf_compress/pdfcompress.hpp"
#include "core/pdf_images/pdf2img.hpp"
#include "core/pdf_security/pdfprotect.hpp"
#include "core/pdf_security/pdfunlock.hpp"
#include "core/retypeset/pdf2ocr.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "core/split_merge/pdfmerge.hpp"
#include "core/split_merge/pdfsplit.hpp"
#include "service/feature_manifest.hpp"

namespace kestrova {
namespace {

// One line per converter, with how it uses several inputs; the manifest says everything else
// about the feature.
constexpr auto kConverters = std::to_array<FeatureEntry>({
    {.id = "pdf2word", .run = &run_pdf2word, .named_by_output_name = true},
    {.id = "pdf2excel", .run = &run_pdf2excel},
    {.id = "pdf2ppt", .run = &run_pdf2ppt},
    {.id = "pdf2cad", .run = &run_pdf2cad},
    {.id = "pdf2scan", .run = &run_pdf2scan},
    {.id = "pdf2ocr", .run = &run_pdf2ocr},
    {.id = "pdf2img", .run = &run_pdf2img},
    {.id = "cad2pdf", .run = &run_cad2pdf},
    {.id = "caj2pdf", .run = &run_caj2pdf},
    {.id = "img2pdf", .run = &run_img2pdf, .joins_inputs = true},
    {.id = "office2pdf", .run = &run_office2pdf},
    {.id = "pdfsplit", .run = &run_pdfsplit},
    {.id = "pdfmerge", .run = &run_pdfmerge, .joins_inputs = true},
    {.id = "pdfpages", .run = &run_pdfpages},
    {.id = "pdfstamp", .run = &run_pdfstamp},
    {.id = "pdfcompress", .run = &run_pdfcompress},
    {.id = "pdfprotect", .run = &run_pdfprotect},
    {.id = "pdfunlock", .run = &run_pdfunlock},
});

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

const FeatureEntry* find_feature_entry(std::string_view feature) {
    for (const auto& entry : kConverters) {
        if (entry.id == feature) return &entry;
    }
    return nullptr;
}

ConverterFn find_converter(std::string_view feature) {
    const FeatureEntry* entry = find_feature_entry(feature);
    return entry ? entry->run : nullptr;
}

}  // namespace kestrova
