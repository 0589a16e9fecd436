#pragma once

#include <memory>
#include <vector>

#include "core/retypeset/searchable_pdf.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace kestrova {

// The languages pages are read in. English goes first: with Chinese first, a line of Latin
// script now and then comes back as one word without its spaces, while Chinese text reads
// the same either way.
inline constexpr const char* kRecognitionLanguages = "eng+chi_sim";

// The OCR engine with its language data loaded; exists only in builds with KESTROVA_WITH_OCR.
class TextRecogniser {
  public:
    // Throws ConversionError when the language data cannot be loaded.
    TextRecogniser();
    ~TextRecogniser();
    TextRecogniser(const TextRecogniser&) = delete;
    TextRecogniser& operator=(const TextRecogniser&) = delete;

    // The words of the image, in reading order.
    std::vector<RecognisedWord> recognise(const GrayImage& image, double dpi);

  private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace kestrova
