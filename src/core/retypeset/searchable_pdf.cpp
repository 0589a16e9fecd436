#include "core/retypeset/searchable_pdf.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <filesystem>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string_view>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/text.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/retypeset/text_layer.hpp"

namespace kestrova {
namespace {

std::string page_of(int i, int n) {
    return std::to_string(i) + "/" + std::to_string(n);
}

// Chinese, Japanese and Korean script, where words are not parted by spaces.
bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

char32_t first_character(std::string_view text) {
    std::size_t pos = 0;
    return text.empty() ? U'\0' : next_code_point(text, pos);
}

char32_t last_character(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) --start;
    return first_character(text.substr(start));
}

// Pixel boxes into the shown page's points (origin at the lower left, y up). Neighbouring
// words of one line that meet in CJK script become one: readers take the gap between two
// words for a space, and Chinese text has none.
std::vector<LayerWord> to_layer_words(const std::vector<RecognisedWord>& words,
                                      const GrayImage& image, const PageView& view) {
    const double sx = view.width_pt / image.width;
    const double sy = view.height_pt / image.height;
    std::vector<LayerWord> placed;
    placed.reserve(words.size());
    const RecognisedWord* previous = nullptr;
    for (const RecognisedWord& word : words) {
        const bool joins = previous && previous->line_top == word.line_top &&
                           previous->line_bottom == word.line_bottom &&
                           previous->right <= word.left && is_cjk(last_character(previous->text)) &&
                           is_cjk(first_character(word.text));
        previous = &word;
        if (joins) {
            placed.back().text += word.text;
            placed.back().right = word.right * sx;
            continue;
        }
        placed.push_back({word.text, word.left * sx, word.right * sx,
                          view.height_pt - word.line_bottom * sy,
                          view.height_pt - word.line_top * sy});
    }
    return placed;
}

}  // namespace

ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const PageRecogniser& recognise) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);

    sink.report(5, "checking pages for text...");
    const std::vector<bool> blank = primary_page_blank_flags(input);
    const std::unique_ptr<QPDF> pdf = load_pdf(input);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    if (pages.empty() || blank.empty()) throw ConversionError("no pages in PDF");
    // The layer goes onto the page the words were read from; a page tree that the two
    // readers see differently leaves no safe way to match them.
    if (pages.size() != blank.size()) {
        throw ConversionError(
            "the page tree of the PDF is damaged: " + std::to_string(blank.size()) + " or " +
            std::to_string(pages.size()) + " pages, depending on the reader");
    }

    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::filesystem::path output =
        out_dir / (output_stem(request, input, "pdf") + "_ocr.pdf");

    sink.report(10, "generating searchable PDF...");
    InvisibleTextLayer layer(*pdf);
    const int n = static_cast<int>(pages.size());
    int recognised_pages = 0;
    std::size_t words_found = 0;
    with_poppler_document(input, [&](const poppler::document& doc) {
        for (int i = 1; i <= n; ++i) {
            if (!blank[i - 1]) {
                sink.report(step_percent(i, n), "keeping the text of page " + page_of(i, n));
                continue;
            }
            const std::unique_ptr<poppler::page> page(doc.create_page(i - 1));
            if (!page) throw ConversionError("cannot render page " + std::to_string(i));
            const PageView view = page_view(*page);
            const GrayImage image = render_page_gray(*page, kRecognitionDpi, i);
            const std::vector<RecognisedWord> words =
                recognise(image, render_resolution(view, kRecognitionDpi));
            words_found +=
                layer.add_to_page(pages[i - 1], view, to_layer_words(words, image, view));
            ++recognised_pages;
            sink.report(step_percent(i, n), "recognising page " + page_of(i, n));
        }
    });
    layer.finish();
    save_pdf(*pdf, output);

    return ConvertResult{{path_to_utf8(output)},
                         "PDF → Searchable PDF: " + std::to_string(n) + " pages, " +
                             std::to_string(recognised_pages) + " recognised by OCR (" +
                             std::to_string(words_found) +
                             " words), text is copyable and searchable."};
}

}  // namespace kestrova
