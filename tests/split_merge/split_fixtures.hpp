/*
 * Test helpers for split tests: they build numbered text PDFs, read back each page's text, list
 * the texts a page set should have and run the pdfsplit conversion while recording its progress
 * events. numbered_pdf and texts_of share the "text of page N" wording, so a test can compare
 * page_texts of an output file with texts_of the page numbers that file should hold.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/common/text.hpp"
#include "service/dispatcher.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova::split_fixtures {

// Text pages "text of page N"; the numbers listed in blank are pages without text.
inline std::string numbered_pdf(int count, const std::vector<int>& blank = {},
                                const testing::SimplePdfOptions& options = {}) {
    std::vector<testing::TextPage> pages;
    for (int page = 1; page <= count; ++page) {
        // Page numbers are 1-based like the loop, so a number in blank outside 1..count has no
        // effect.
        const bool empty = std::find(blank.begin(), blank.end(), page) != blank.end();
        pages.push_back(empty ? testing::TextPage{}
                              : testing::TextPage{{"text of page " + std::to_string(page)}});
    }
    return testing::make_text_pdf(pages, options);
}

// The trimmed text of every page of a PDF, through pdftotext.
inline std::vector<std::string> page_texts(const std::filesystem::path& pdf) {
    std::vector<std::string> texts;
    const int count = testing::pdf_page_count(pdf.string());
    for (int page = 1; page <= count; ++page) {
        texts.emplace_back(trim_unicode_whitespace(testing::pdftotext(pdf.string(), page)));
    }
    return texts;
}

// Gives the texts numbered_pdf writes for the listed pages, in the order given; a repeated number
// gives a repeated entry.
inline std::vector<std::string> texts_of(const std::vector<int>& pages) {
    std::vector<std::string> texts;
    for (const int page : pages) texts.push_back("text of page " + std::to_string(page));
    return texts;
}

struct Run {
    ConvertAnswer answer;
    std::vector<std::string> events;  // "progress|status|message"
};

inline Run run_split(const std::vector<std::string>& inputs, const std::filesystem::path& out_dir,
                     std::unordered_map<std::string, nlohmann::json> options = {}) {
    Run run;
    const ConvertRequest request{"pdfsplit", inputs, out_dir.string(), std::nullopt,
                                 std::move(options)};
    // The callback captures run by reference, so each event is appended while run_conversion is
    // still working, and answer is assigned only after it returns.
    run.answer = run_conversion(request, [&](const ProgressEvent& e) {
        run.events.push_back(std::to_string(e.progress) + "|" + e.status + "|" + e.message);
    });
    return run;
}

}  // namespace kestrova::split_fixtures
