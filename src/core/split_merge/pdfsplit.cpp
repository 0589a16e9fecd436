#include "core/split_merge/pdfsplit.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/common/cancel_flag.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/page_text/object_text_reader.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/split_merge/page_ranges.hpp"
#include "core/split_merge/pdf_part_writer.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Pages per output in mode "every": at least 1, fraction dropped, saturating at the top.
std::uint64_t chunk_size(const ConvertRequest& request) {
    const std::optional<double> value = option_number(request, "every_n");
    if (!value) return 1;
    const double raised = std::max(*value, 1.0);
    // 2^64 is exact as a double; anything from there up saturates.
    if (raised >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(raised);
}

// Blank flags of pages 1 to total from the primary text extractor. When it cannot open the
// document, cannot read one of its pages or sees another number of pages, the object-level
// reader judges the pages of the document as loaded instead, as text extraction falls back.
std::vector<bool> blank_page_flags(const PdfSource& source, const std::string& path,
                                   const std::string& password, std::uint32_t total) {
    std::vector<std::optional<bool>> primary;
    try {
        primary = primary_page_blankness(path, password);
    } catch (const ConversionError&) {
    }
    const bool readable =
        primary.size() == source.page_count() &&
        std::all_of(primary.begin(), primary.end(),
                    [](const std::optional<bool>& page) { return page.has_value(); });
    std::vector<bool> found;
    if (readable) {
        for (const std::optional<bool>& page : primary) found.push_back(*page);
    } else {
        found = object_page_blank_flags(source.pages());
    }
    // A page past the 32-bit page numbers is not split.
    found.resize(total, true);
    return found;
}

}  // namespace

ConvertResult run_pdfsplit(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const std::string password = pdf_password(request);
    PdfSource source(input, password);
    if (source.page_count() == 0) throw ConversionError("PDF 没有可拆分的页面");
    // Page numbers are 32-bit; a page tree that lists more is cut there.
    const auto total = static_cast<std::uint32_t>(
        std::min<std::size_t>(source.page_count(), std::numeric_limits<std::uint32_t>::max()));

    const std::vector<bool> blank = blank_page_flags(source, input, password, total);
    std::vector<std::uint32_t> text_pages;
    for (std::uint32_t page = 1; page <= total; ++page) {
        if (!blank[page - 1]) text_pages.push_back(page);
    }
    if (text_pages.empty()) throw ConversionError("PDF 中所有页面均为空白，无可拆分内容");
    const std::uint32_t skipped = total - static_cast<std::uint32_t>(text_pages.size());

    const std::string mode = option_string(request, "mode").value_or("every");
    const std::string stem = output_stem(request, input, "split");
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);

    std::vector<std::string> outputs;
    const auto write_part = [&](const std::vector<std::uint32_t>& pages, const std::string& name) {
        const fs::path output = out_dir / name;
        write_pdf_part(source, pages, output, sink);
        outputs.push_back(path_to_utf8(output));
    };
    try {
        if (mode == "single") {
            const std::size_t n = text_pages.size();
            for (std::size_t i = 1; i <= n; ++i) {
                const std::uint32_t page = text_pages[i - 1];
                write_part({page}, stem + "_p" + std::to_string(page) + ".pdf");
                sink.report(step_percent(i, n),
                            "导出第 " + std::to_string(i) + "/" + std::to_string(n) + " 页");
            }
        } else if (mode == "range") {
            const std::vector<std::uint32_t> selected =
                parse_page_ranges(option_string(request, "pages").value_or(""), total);
            std::vector<std::uint32_t> wanted;
            std::set_intersection(selected.begin(), selected.end(), text_pages.begin(),
                                  text_pages.end(), std::back_inserter(wanted));
            if (wanted.empty()) throw ConversionError("指定范围内所有页面均为空白");
            write_part(wanted, stem + "_range.pdf");
        } else {
            const std::uint64_t chunk = chunk_size(request);
            const std::size_t m = static_cast<std::size_t>((text_pages.size() - 1) / chunk + 1);
            auto first = text_pages.begin();
            for (std::size_t k = 1; k <= m; ++k) {
                const auto remaining = static_cast<std::uint64_t>(text_pages.end() - first);
                const auto last = first + static_cast<std::ptrdiff_t>(std::min(chunk, remaining));
                write_part({first, last}, stem + "_part" + std::to_string(k) + ".pdf");
                sink.report(step_percent(k, m), "已拆分第 " + std::to_string(k) + " 部分");
                first = last;
            }
        }
    } catch (const ConversionCancelled&) {
        // A stopped split leaves none of its parts.
        for (const std::string& part : outputs) {
            std::error_code ignored;
            fs::remove(fs::path(part), ignored);
        }
        throw;
    }

    std::string log = "拆分完成，共生成 " + std::to_string(outputs.size()) + " 个文件";
    if (skipped > 0) log += "（已自动跳过 " + std::to_string(skipped) + " 页空白页）";
    return ConvertResult{std::move(outputs), std::move(log)};
}

}  // namespace kestrova
