#include "core/split_merge/pdfmerge.hpp"

#include <memory>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/split_merge/page_relinker.hpp"

namespace kestrova {
namespace {

// The merged page list goes into the base's page tree root, which must be a dictionary of its
// own; the library would otherwise carry on and write a document without those pages.
void require_page_tree_root(QPDF& pdf, const std::string& path) {
    QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
    if (!pages.isDictionary()) {
        throw QPDFExc(qpdf_e_pages, path, "", 0, "the catalog has no /Pages dictionary");
    }
    if (!pages.isIndirect()) {
        throw QPDFExc(qpdf_e_pages, path, "", 0, "the catalog's /Pages is not an indirect object");
    }
}

}  // namespace

ConvertResult run_pdfmerge(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    const std::size_t n = request.input.size();
    if (n < 2) throw ConversionError("PDF 合并至少需要 2 个文件");

    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    // The request's outputName is not read; the window's name field comes as this option.
    const std::optional<std::string> name = option_string(request, "output_name");
    const std::filesystem::path output =
        out_dir / ((name ? output_name_base(*name) : std::nullopt).value_or("merged") + ".pdf");

    require_exists(request.input[0], kChineseInputMessages);
    const std::string password = pdf_password(request);
    std::unique_ptr<QPDF> base = load_pdf(request.input[0], password);
    require_page_tree_root(*base, request.input[0]);
    QPDFPageDocumentHelper base_pages(*base);
    base_pages.getAllPages();
    sink.report(10, "已加载第 1 / " + std::to_string(n) + " 个文件");

    // Stream data of copied pages is read at write time, so the sources live until then.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (std::size_t k = 2; k <= n; ++k) {
        const std::string& path = request.input[k - 1];
        require_exists(path, kChineseInputMessages);
        auto& source = sources.emplace_back(load_pdf(path, password));
        // addPage copies a foreign page with the attributes it inherits from its page tree.
        const std::vector<QPDFObjectHandle> pages = source->getAllPages();
        std::vector<QPDFObjectHandle> copies;
        copies.reserve(pages.size());
        for (const QPDFObjectHandle& page : pages) {
            base_pages.addPage(QPDFPageObjectHelper(page), false);
            copies.push_back(base->getAllPages().back());
        }
        relink_copied_pages(pages, copies);
        sink.report(step_percent(k, n),
                    "已合并第 " + std::to_string(k) + " / " + std::to_string(n) + " 个文件");
    }

    const std::size_t page_count = base_pages.getAllPages().size();
    save_pdf(*base, output);
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    return ConvertResult{
        {output_text},
        "合并完成：" + std::to_string(n) + " 个文件 → " + std::to_string(page_count) + " 页"};
}

}  // namespace kestrova
