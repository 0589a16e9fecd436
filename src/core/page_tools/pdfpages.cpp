/*
 * Runs the page tool chosen by the "mode" option: rotate, delete, extract or reorder. Delete and
 * extract read the document through PdfSource and write only the kept pages with write_pdf_part,
 * which reports its own progress. Rotate and reorder load the whole document with qpdf, change its
 * page tree in place, save it, and report 60 and 100 themselves. Each path returns the output path
 * and a summary message.
 */
#include "core/page_tools/pdfpages.hpp"

#include <algorithm>
#include <filesystem>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/text.hpp"
#include "core/page_tools/page_order.hpp"
#include "core/split_merge/pdf_part_writer.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

enum class PageTool { Rotate, Delete, Extract, Reorder };

// Any mode other than the three named falls back to rotate.
PageTool page_tool(const ConvertRequest& request) {
    const std::string mode = option_string(request, "mode").value_or("rotate");
    if (mode == "delete") return PageTool::Delete;
    if (mode == "extract") return PageTool::Extract;
    if (mode == "reorder") return PageTool::Reorder;
    return PageTool::Rotate;
}

const char* output_suffix(PageTool tool) {
    switch (tool) {
        case PageTool::Rotate:
            return "_rotated";
        case PageTool::Delete:
            return "_deleted";
        case PageTool::Extract:
            return "_extracted";
        case PageTool::Reorder:
            return "_reordered";
    }
    return "_pages";
}

// Any angle other than "180" or "270" gives 90.
int rotation(const ConvertRequest& request) {
    const std::string angle = option_string(request, "angle").value_or("90");
    if (angle == "180") return 180;
    if (angle == "270") return 270;
    return 90;
}

std::uint32_t require_pages(std::size_t count) {
    if (count == 0) throw ConversionError("PDF 没有页面");
    return static_cast<std::uint32_t>(count);
}

// Pages removed from the tree and added back in the new order keep their objects, so links
// and outline entries that point at them still do.
void reorder_pages(QPDF& pdf, const std::vector<std::uint32_t>& order) {
    QPDFPageDocumentHelper document(pdf);
    const std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
    // All pages are taken out before any is added back; pages still holds their helpers, so the
    // page objects survive.
    for (const QPDFPageObjectHelper& page : pages) document.removePage(page);
    // order is 1-based and must name pages in 1..total; each page is appended at the end of the
    // tree.
    for (const std::uint32_t number : order) document.addPage(pages[number - 1], false);
}

// The order given, then every page it left out in its place.
std::vector<std::uint32_t> full_order(std::vector<std::uint32_t> order, std::uint32_t total) {
    // For example, an order of {3, 1} with a total of 4 gives {3, 1, 2, 4}.
    std::vector<bool> named(total + 1, false);
    for (const std::uint32_t page : order) named[page] = true;
    for (std::uint32_t page = 1; page <= total; ++page) {
        if (!named[page]) order.push_back(page);
    }
    return order;
}

}  // namespace

ConvertResult run_pdfpages(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const PageTool tool = page_tool(request);
    const std::string selection = option_string(request, "pages").value_or("");
    // A blank selection means every page, which only rotate accepts.
    const bool all_pages = trim_unicode_whitespace(selection).empty();
    if (all_pages && tool != PageTool::Rotate) throw ConversionError("请填写页码");
    const std::string password = pdf_password(request);
    const fs::path out_dir(request.outputDir);
    const fs::path output =
        out_dir / (output_stem(request, input, "document") + output_suffix(tool) + ".pdf");

    sink.report(10, "正在读取 PDF");
    if (tool == PageTool::Delete || tool == PageTool::Extract) {
        PdfSource source(input, password);
        const std::uint32_t total = require_pages(source.page_count());
        std::vector<bool> named(total + 1, false);
        // Repeats are allowed here, since a page named twice is still one page to keep or drop.
        for (const std::uint32_t page : parse_page_order(selection, total, true))
            named[page] = true;
        std::vector<std::uint32_t> keep;
        for (std::uint32_t page = 1; page <= total; ++page) {
            // Extract keeps the named pages and delete keeps the rest: with five pages and "2-3",
            // extract keeps 2 and 3, delete keeps 1, 4 and 5.
            if (named[page] == (tool == PageTool::Extract)) keep.push_back(page);
        }
        // parse_page_order never returns an empty list, so only a delete that names every page
        // gets here.
        if (keep.empty()) throw ConversionError("不能删除全部页面");
        ensure_output_dir(out_dir);
        write_pdf_part(source, keep, output, sink);
        const std::string count = std::to_string(keep.size());
        return ConvertResult{{path_to_utf8(output)},
                             tool == PageTool::Extract
                                 ? "已提取 " + count + " 页：" + output.filename().string()
                                 : "已删除 " + std::to_string(total - keep.size()) + " 页，保留 " +
                                       count + " 页：" + output.filename().string()};
    }

    const std::unique_ptr<QPDF> pdf = load_pdf(input, password);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    const std::uint32_t total = require_pages(pages.size());
    std::string log;
    if (tool == PageTool::Rotate) {
        std::vector<std::uint32_t> chosen;
        if (all_pages) {
            for (std::uint32_t page = 1; page <= total; ++page) chosen.push_back(page);
        } else {
            // Sorting and removing duplicates means a page named twice is turned once.
            chosen = parse_page_order(selection, total, true);
            std::sort(chosen.begin(), chosen.end());
            chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        }
        const int angle = rotation(request);
        // The true flag adds the angle to the rotation the page already has.
        for (const std::uint32_t page : chosen) pages[page - 1].rotatePage(angle, true);
        log = "已将 " + std::to_string(chosen.size()) + " 页顺时针旋转 " + std::to_string(angle) +
              "°：" + output.filename().string();
    } else {
        // Repeats are refused for reorder; the pages not named follow in their own order.
        reorder_pages(*pdf, full_order(parse_page_order(selection, total, false), total));
        log = "已按新顺序排列 " + std::to_string(total) + " 页：" + output.filename().string();
    }
    sink.report(60, "正在写入");
    ensure_output_dir(out_dir);
    save_pdf(*pdf, output);
    sink.report(100, "已生成 " + path_to_utf8(output));
    return ConvertResult{{path_to_utf8(output)}, std::move(log)};
}

}  // namespace kestrova
