#include "core/retypeset/text_recogniser.hpp"

#if KESTROVA_WITH_OCR

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

// The recogniser asks its OpenMP runtime for more threads than a small machine has, and
// spinning threads then make it several times slower. Dynamic adjustment caps them at the
// idle cores for the calling thread only, until the recognition is over.
class DynamicThreadsScope {
  public:
    DynamicThreadsScope() : previous_(omp_get_dynamic()) { omp_set_dynamic(1); }
    ~DynamicThreadsScope() { omp_set_dynamic(previous_); }
    DynamicThreadsScope(const DynamicThreadsScope&) = delete;
    DynamicThreadsScope& operator=(const DynamicThreadsScope&) = delete;

  private:
    int previous_;
};

// The recognised words in reading order; the iterator must be gone before the results are
// cleared.
std::vector<RecognisedWord> read_words(tesseract::TessBaseAPI& api) {
    std::vector<RecognisedWord> words;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return words;
    constexpr auto kWord = tesseract::RIL_WORD;
    do {
        const std::unique_ptr<char[]> text(it->GetUTF8Text(kWord));
        if (!text || is_blank(text.get())) continue;
        RecognisedWord word{text.get(), 0, 0, 0, 0};
        int top = 0;
        int bottom = 0;
        int line_left = 0;
        int line_right = 0;
        if (!it->BoundingBox(kWord, &word.left, &top, &word.right, &bottom) ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &line_left, &word.line_top, &line_right,
                             &word.line_bottom)) {
            continue;
        }
        words.push_back(std::move(word));
    } while (it->Next(kWord));
    return words;
}

}  // namespace

TextRecogniser::TextRecogniser() : api_(std::make_unique<tesseract::TessBaseAPI>()) {
    if (api_->Init(nullptr, kRecognitionLanguages) != 0) {
        throw ConversionError(std::string("cannot load the OCR language data ") +
                              kRecognitionLanguages +
                              " (Debian packages tesseract-ocr-chi-sim and tesseract-ocr-eng)");
    }
}

TextRecogniser::~TextRecogniser() {
    if (api_) api_->End();
}

std::vector<RecognisedWord> TextRecogniser::recognise(const GrayImage& image, double dpi) {
    const DynamicThreadsScope threads;
    api_->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    api_->SetSourceResolution(static_cast<int>(std::lround(dpi)));
    if (api_->Recognize(nullptr) != 0) throw ConversionError("text recognition failed");
    std::vector<RecognisedWord> words = read_words(*api_);
    api_->Clear();
    return words;
}

}  // namespace kestrova

#endif
