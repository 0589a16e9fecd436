#include "core/retypeset/searchable_pdf.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <span>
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
#include "core/retypeset/existing_text.hpp"
#include "core/retypeset/text_layer.hpp"

namespace kestrova {
namespace {

std::string page_of(int i, int n) {
    return std::to_string(i) + "/" + std::to_string(n);
}

// The words in the layer's space: the pixels of the upright copy of the image they were read
// in, with y turned up, and the map from that space onto the rendered image. Text readers take
// slightly turned glyphs for columns of their own, so the words of a skewed page stay level,
// each centred where it is seen on its sloping line. A reader keeps words on one line only
// while their baselines stay within half the type size of its first word: on a long line of
// a steeply skewed page the words would fall apart into pieces read out of order, so such a
// line slopes less, turned about its middle, which stays where it is seen. Neighbouring words
// of one line that meet in CJK script become one: readers take the gap between two words for
// a space, and Chinese text has none. The engine's boxes of such words may overlap, so the
// joined box reaches the further right edge.
struct LayerPlacement {
    Affine upright_to_image;
    std::vector<LayerWord> words;
};

// How far the word centres of one line may rise or fall across it, in its type size.
constexpr double kMostLineSlope = 0.4;

LayerPlacement to_layer_words(const RecognisedPage& reading, const GrayImage& image) {
    const bool quarter = std::abs(reading.to_image[0]) < std::abs(reading.to_image[1]);
    const double width = quarter ? image.height : image.width;
    const double height = quarter ? image.width : image.height;
    const Affine unlevel = levelling(-reading.skew, width, height);
    const auto unlevelled = [&unlevel](double x, double y) {
        return std::array<double, 2>{unlevel[0] * x + unlevel[2] * y + unlevel[4],
                                     unlevel[1] * x + unlevel[3] * y + unlevel[5]};
    };
    LayerPlacement placement{compose(levelling(reading.skew, width, height), reading.to_image), {}};
    std::vector<LayerWord>& placed = placement.words;
    placed.reserve(reading.words.size());
    const std::vector<RecognisedWord>& words = reading.words;
    for (std::size_t begin = 0; begin < words.size();) {
        std::size_t end = begin + 1;
        while (end < words.size() && words[end].line == words[begin].line) ++end;
        const std::span<const RecognisedWord> line(words.data() + begin, end - begin);
        begin = end;
        double left = line.front().left;
        double right = line.front().right;
        for (const RecognisedWord& word : line) {
            left = std::min<double>(left, word.left);
            right = std::max<double>(right, word.right);
        }
        const double size = line.front().line_bottom - line.front().line_top;
        const double y = (line.front().line_top + line.front().line_bottom) / 2.0;
        const double mid_y = unlevelled((left + right) / 2, y)[1];
        const double rise = std::abs(unlevelled(right, y)[1] - unlevelled(left, y)[1]);
        const double slope = rise > kMostLineSlope * size ? kMostLineSlope * size / rise : 1.0;
        const RecognisedWord* previous = nullptr;
        for (const RecognisedWord& word : line) {
            const double half_width = (word.right - word.left) / 2.0;
            const double half_height = (word.line_bottom - word.line_top) / 2.0;
            const auto [cx, seen_y] = unlevelled((word.left + word.right) / 2.0, y);
            const double cy = mid_y + (seen_y - mid_y) * slope;
            const bool joins = previous && is_cjk(last_character(previous->text)) &&
                               is_cjk(first_character(word.text));
            previous = &word;
            if (joins) {
                placed.back().text += word.text;
                placed.back().right = std::max(placed.back().right, cx + half_width);
                continue;
            }
            placed.push_back({word.text, cx - half_width, cx + half_width, -(cy + half_height),
                              -(cy - half_height)});
        }
    }
    return placement;
}

// From the layer's space to the page's user space: back onto the rendered image, from its
// pixels to the shown page's points, and from those to user space.
Affine layer_to_user_space(const Affine& upright_to_image, const GrayImage& image,
                           const PageView& view) {
    const auto& [a, b, c, d, e, f] = upright_to_image;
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

std::size_t reader_count(std::size_t pages, unsigned threads) {
    if (threads > 0) return std::min<std::size_t>(pages, threads);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(pages / kLeastPagesPerReader, 1, cores);
}

ConvertResult run_searchable_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                 const RecogniserFactory& make_recogniser, unsigned threads) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    const TextPages policy = text_pages_option(request);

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
    std::vector<bool> recognised(blank.size());
    with_poppler_document(input, password, [&](const poppler::document& doc) {
        for (std::size_t i = 0; i < blank.size(); ++i) {
            std::size_t characters = 0;
            if (!blank[i] && policy == TextPages::Sparse) {
                const std::unique_ptr<poppler::page> page(doc.create_page(static_cast<int>(i)));
                if (page) characters = text_boxes_of(*page).characters;
            }
            recognised[i] = should_recognise(policy, blank[i], characters);
        }
    });
    std::vector<int> to_read;  // indices of the pages to recognise
    for (int i = 0; i < static_cast<int>(recognised.size()); ++i) {
        if (recognised[i]) to_read.push_back(i);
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
                    GrayImage rendered = render_page_gray(*page, kRecognitionDpi, index + 1);
                    const GrayImage image{rendered.width, rendered.height, {}};  // its size
                    RecognisedPage reading =
                        recognise(std::move(rendered), render_resolution(view, kRecognitionDpi));
                    // Text the page carries is found on its image too.
                    if (!blank[index]) {
                        drop_words_on_text(reading, text_boxes_of(*page).boxes,
                                           view.width_pt / image.width,
                                           view.height_pt / image.height);
                    }
                    LayerPlacement placement = to_layer_words(reading, image);
                    layers.publish(*item,
                                   {layer_to_user_space(placement.upright_to_image, image, view),
                                    std::move(placement.words)});
                }
            });
        } catch (...) {
            if (item) layers.fail(*item, std::current_exception());
        }
    };

    const std::size_t thread_count = reader_count(to_read.size(), threads);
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
        if (!recognised[i - 1]) {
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
