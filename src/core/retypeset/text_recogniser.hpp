#pragma once

#include <memory>
#include <mutex>

#include "core/common/cancel_flag.hpp"
#include "core/retypeset/recognised_page.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace kestrova {

// The languages pages are read in. English goes first: with Chinese first, a line of Latin
// script now and then comes back as one word without its spaces, while Chinese text reads
// the same either way. Reading Chinese as well takes twice as long, so a page in Latin script
// is read in English alone, and again in both when that leaves words that look misread.
inline constexpr const char* kRecognitionLanguages = "eng+chi_sim";
inline constexpr const char* kLatinLanguage = "eng";
// A line that English leaves doubtful is also read in Chinese alone: read in both, the engine
// may keep its English guesses for a short Chinese line.
inline constexpr const char* kChineseLanguage = "chi_sim";

// How sure orientation detection must be before a page is read turned; below it, a page with
// little text is easily taken for upside down.
inline constexpr float kMinOrientationConfidence = 2.0f;

// The OCR engine with its language data loaded; exists only in builds with KESTROVA_WITH_OCR.
// An instance belongs to one thread at a time.
class TextRecogniser {
  public:
    // Throws ConversionError when the language data cannot be loaded. With a cancel flag, a
    // request to stop ends the reading of a page within the engine, with ConversionCancelled.
    // Recognisers that share detecting detect the orientation of their pages one at a time:
    // the data for it is loaded for each page, and is larger than a language's.
    explicit TextRecogniser(const CancelFlag* cancel = nullptr,
                            std::shared_ptr<std::mutex> detecting = {});
    ~TextRecogniser();
    TextRecogniser(const TextRecogniser&) = delete;
    TextRecogniser& operator=(const TextRecogniser&) = delete;

    // The words of the image. A page that is turned by quarter turns or slightly skewed is
    // read from an upright copy; the result says how that copy lies on the image.
    RecognisedPage recognise(GrayImage image, double dpi);

  private:
    tesseract::TessBaseAPI& both_languages();
    tesseract::TessBaseAPI& chinese();

    std::unique_ptr<tesseract::TessBaseAPI> latin_;
    std::unique_ptr<tesseract::TessBaseAPI> both_;     // loaded for the first page that needs it
    std::unique_ptr<tesseract::TessBaseAPI> chinese_;  // loaded for the first line that needs it
    const CancelFlag* cancel_;
    std::shared_ptr<std::mutex> detecting_;
};

// A recogniser for each thread that asks, each with an engine of its own; they take turns
// to detect the orientation of their pages. The language data
// takes a while to load, so only threads that have a page to read should ask. The cancel flag,
// when given, is seen inside the engine's work on a page.
RecogniserFactory engine_recognisers(const CancelFlag* cancel = nullptr);

}  // namespace kestrova
