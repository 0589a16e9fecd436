/*
 * Writes plain text into a PDF of 210 by 297 mm pages in one standard font. Each entry of pages
 * starts on a fresh PDF page. Its lines are cut into groups of kLinesPerPage, each on a page of
 * its own, and write_group lays each group from the top baseline downward. Progress is reported
 * once per entry.
 */
#include "core/retypeset/text_pdf_writer.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
constexpr double kLeftMm = 20;
constexpr double kFirstBaselineMm = 267;
constexpr double kLineStepMm = 16;
constexpr double kBlankStepMm = 8;
constexpr double kLowestBaselineMm = 20;
constexpr std::size_t kLinesPerPage = 16;
constexpr double kFontSizePt = 10;

void write_group(PdfLayer& layer, const PdfFont& font, std::span<const std::string_view> lines) {
    // With at most sixteen text lines, the lowest baseline is 267 − 15 × 16 = 27 mm, still above
    // the 20 mm limit; blank lines only take 8 mm steps.
    double y = kFirstBaselineMm;
    for (const std::string_view line : lines) {
        const std::string_view text = trim_unicode_whitespace(line);
        if (text.empty()) {
            y -= kBlankStepMm;
            continue;
        }
        layer.add_text(font, kFontSizePt, kLeftMm, y, text);
        y -= kLineStepMm;
        if (y < kLowestBaselineMm) break;
    }
}

}  // namespace

void write_text_pdf(const PageText& pages, const std::filesystem::path& output, StandardFont font,
                    const ProgressSink& sink) {
    PdfDocument document("Kestrova", kPageWidthMm, kPageHeightMm);
    const PdfFont pdf_font = document.add_font(font);

    const std::size_t n = pages.size();
    for (std::size_t i = 1; i <= n; ++i) {
        // The first entry starts on the document's first page, every later one on a new page.
        std::size_t page = i == 1 ? 0 : document.add_page(kPageWidthMm, kPageHeightMm);
        const std::vector<std::string_view> lines = split_lines(pages[i - 1]);
        for (std::size_t start = 0; start < lines.size(); start += kLinesPerPage) {
            if (start > 0) page = document.add_page(kPageWidthMm, kPageHeightMm);
            // Example: 40 lines make groups of 16, 16 and 8 on three pages.
            const std::size_t count = std::min(kLinesPerPage, lines.size() - start);
            write_group(document.layer(page), pdf_font,
                        std::span<const std::string_view>(lines).subspan(start, count));
        }
        sink.report(step_percent(i, n),
                    "writing page " + std::to_string(i) + "/" + std::to_string(n));
    }

    document.save(output);
}

}  // namespace kestrova
