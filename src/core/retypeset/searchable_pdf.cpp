#include "core/retypeset/searchable_pdf.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string_view>
#include <thread>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/ordered_results.hpp"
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

// Pixel boxes into the layer's space: the pixels of the image the words were read in, with y
// turned up. Neighbouring words of one line that meet in CJK script become one: readers take
// the gap between two words for a space, and Chinese text has none. The engine's boxes of
// such words may overlap, so the joined box reaches the further right edge.
std::vector<LayerWord> to_layer_words(const std::vector<RecognisedWord>& words) {
    std::vector<LayerWord> placed;
    placed.reserve(words.size());
    const RecognisedWord* previous = nullptr;
    for (const RecognisedWord& word : words) {
        const bool joins = previous && previous->line_top == word.line_top &&
                           previous->line_bottom == word.line_bottom &&
                           is_cjk(last_character(previous->text)) &&
                           is_cjk(first_character(word.text));
        previous = &word;
        if (joins) {
            placed.back().text += word.text;
            placed.back().right = std::max(placed.back().right, static_cast<double>(word.right));
            continue;
        }
        placed.push_back({word.text, static_cast<double>(word.left),
                          static_cast<double>(word.right), -static_cast<double>(word.line_bottom),
                          -static_cast<double>(word.line_top)});
    }
    return placed;
}

// From the layer's space to the page's user space: back onto the rendered image, from its
// pixels to the shown page's points, and from those to user space.
Affine layer_to_user_space(const RecognisedPage& reading, const GrayImage& image,
                           const PageView& view) {
    const auto& [a, b, c, d, e, f] = reading.to_image;
    // (u, v) = (x, -y) of the reading image.
    const Affine to_image{a, b, -c, -d, e, f};
    const double sx = view.width_pt / image.width;
    const double sy = view.height_pt / image.height;
    const Affine image_to_shown{sx, 0, 0, -sy, 0, view.height_pt};
    return compose(compose(to_image, image_to_shown), view.to_user_space);
}

// What a reading thread hands back for one page.
struct PageLayer {
    Affine to_user_space;
    std::vector<LayerWord> words;
};

class StopOnExit {
  public:
    explicit StopOnExit(OrderedResults<PageLayer>& results) : results_(results) {}
    ~StopOnExit() { results_.stop(); }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

  private:
    OrderedResults<PageLayer>& results_;
};

}  // namespace

ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const RecogniserFactory& make_recogniser, unsigned threads) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);

    sink.report(5, "checking pages for text...");
    const std::string password = pdf_password(request);
    const std::vector<bool> blank = primary_page_blank_flags(input, password);
    const std::unique_ptr<QPDF> pdf = load_pdf(input, password);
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
    std::vector<int> to_read;  // indices of the pages without text
    for (int i = 0; i < static_cast<int>(blank.size()); ++i) {
        if (blank[i]) to_read.push_back(i);
    }
    OrderedResults<PageLayer> layers(to_read.size());
    const auto read_pages = [&] {
        std::optional<std::size_t> item = layers.claim();
        if (!item) return;
        try {
            const PageRecogniser recognise = make_recogniser();
            with_poppler_document(input, password, [&](const poppler::document& doc) {
                for (; item; item = layers.claim()) {
                    const int index = to_read[*item];
                    const std::unique_ptr<poppler::page> page(doc.create_page(index));
                    if (!page)
                        throw ConversionError("cannot render page " + std::to_string(index + 1));
                    const PageView view = page_view(*page);
                    const GrayImage image = render_page_gray(*page, kRecognitionDpi, index + 1);
                    const RecognisedPage reading =
                        recognise(image, render_resolution(view, kRecognitionDpi));
                    layers.publish(*item, {layer_to_user_space(reading, image, view),
                                           to_layer_words(reading.words)});
                }
            });
        } catch (...) {
            if (item) layers.fail(*item, std::current_exception());
        }
    };

    const std::size_t thread_count = std::min<std::size_t>(
        to_read.size(), threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::jthread> readers;
    // Destroyed before the readers are joined: on an early exit nothing more is handed out.
    const StopOnExit stop_reading(layers);
    for (std::size_t t = 0; t < thread_count; ++t) readers.emplace_back(read_pages);

    InvisibleTextLayer layer(*pdf);
    const int n = static_cast<int>(pages.size());
    int recognised_pages = 0;
    std::size_t words_found = 0;
    std::size_t taken = 0;
    for (int i = 1; i <= n; ++i) {
        if (!blank[i - 1]) {
            sink.report(step_percent(i, n), "keeping the text of page " + page_of(i, n));
            continue;
        }
        const PageLayer read = layers.take(taken++);
        words_found += layer.add_to_page(pages[i - 1], read.to_user_space, read.words);
        ++recognised_pages;
        sink.report(step_percent(i, n), "recognising page " + page_of(i, n));
    }
    layer.finish();
    save_pdf(*pdf, output);

    return ConvertResult{{path_to_utf8(output)},
                         "PDF → Searchable PDF: " + std::to_string(n) + " pages, " +
                             std::to_string(recognised_pages) + " recognised by OCR (" +
                             std::to_string(words_found) +
                             " words), text is copyable and searchable."};
}

}  // namespace kestrova
