#include "core/retypeset/text_recogniser.hpp"

#if KESTROVA_WITH_OCR

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

// Pages are read in parallel, one thread each, and the engine's OpenMP runtime would start
// several more threads for every page; spinning threads make it several times slower. With
// dynamic adjustment and one thread asked for, the runtime keeps every parallel region of the
// calling thread on that thread alone, whatever the engine requests. The runtime is looked up
// as the engine loaded it: a compiler bringing its own OpenMP runtime would set the wrong one.
void keep_engine_on_calling_thread() {
    using SetInt = void (*)(int);
    struct Runtime {
        SetInt set_dynamic = nullptr;
        SetInt set_num_threads = nullptr;
    };
    static const Runtime runtime = [] {
        void* gomp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void* scope = gomp ? gomp : RTLD_DEFAULT;
        return Runtime{reinterpret_cast<SetInt>(dlsym(scope, "omp_set_dynamic")),
                       reinterpret_cast<SetInt>(dlsym(scope, "omp_set_num_threads"))};
    }();
    // Both settings belong to the calling thread only.
    if (runtime.set_dynamic) runtime.set_dynamic(1);
    if (runtime.set_num_threads) runtime.set_num_threads(1);
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

PixPtr checked(Pix* pix) {
    if (!pix) throw ConversionError("text recognition failed: out of memory");
    return PixPtr(pix);
}

PixPtr to_pix(const GrayImage& image, int dpi) {
    PixPtr pix = checked(pixCreate(image.width, image.height, 8));
    // Turned and rotated copies keep it, and the engine reads it from every image it is given.
    pixSetResolution(pix.get(), dpi, dpi);
    l_uint32* data = pixGetData(pix.get());
    const int words_per_line = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y) {
        l_uint32* line = data + static_cast<std::size_t>(y) * words_per_line;
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

// Pixels of an image turned clockwise by quarter_turns back onto the w x h image it was
// turned from.
Affine unturn(int quarter_turns, double w, double h) {
    switch (quarter_turns) {
        case 1:
            return {0, -1, 1, 0, 0, h};
        case 2:
            return {-1, 0, 0, -1, w, h};
        case 3:
            return {0, 1, -1, 0, w, 0};
        default:
            return {1, 0, 0, 1, 0, 0};
    }
}

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A word as the engine reports it: its own box and that of its text line, in the pixels of
// the image it was given.
struct SeenWord {
    std::string text;
    float confidence = 0;
    Box word;
    Box line;
    double baseline = 0;  // the line's baseline under the word's centre
    double type_height = 0;
};

struct Orientation {
    int turns = 0;     // clockwise quarter turns that stand the page upright
    bool han = false;  // the script looks Chinese, Japanese or Korean
};

// Turns only when orientation detection is sure of them.
Orientation detect_orientation(tesseract::TessBaseAPI& detector, Pix* pix) {
    detector.SetImage(pix);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float script_confidence = 0;
    const bool found =
        detector.DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
    detector.Clear();
    if (!found) return {};
    Orientation orientation;
    const std::string_view name = script ? script : "";
    orientation.han = name == "Han" || name == "Japanese" || name == "Korean" || name == "Hangul";
    // The detector names the clockwise turn the page has been given; undoing it takes the
    // rest of a full turn.
    if (confidence >= kMinOrientationConfidence) orientation.turns = (4 - (degrees / 90) % 4) % 4;
    return orientation;
}

// Chinese read as English comes out as short runs of letters the engine is unsure of; a digit
// or a lone letter it is unsure of is just poor print.
bool looks_misread(const std::vector<SeenWord>& words) {
    constexpr float kUnsure = 60;
    constexpr int kEnough = 2;
    int misread = 0;
    for (const SeenWord& word : words) {
        if (word.confidence >= kUnsure) continue;
        int letters = 0;
        for (const char c : word.text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
        }
        if (letters >= 2 && ++misread >= kEnough) return true;
    }
    return false;
}

// Skew angle in degrees (clockwise turns the text level), or 0 when too small or unsure.
double skew_degrees(Pix* gray) {
    const PixPtr binary = checked(pixThresholdToBinary(gray, 128));
    float angle = 0;
    float confidence = 0;
    if (pixFindSkew(binary.get(), &angle, &confidence) != 0) return 0;
    // Leptonica's own deskewing asks for the same confidence.
    constexpr float kMinConfidence = 3.0f;
    constexpr float kLeastSkewDegrees = 0.1f;
    if (confidence < kMinConfidence || std::fabs(angle) < kLeastSkewDegrees) return 0;
    return angle;
}

// The recognised words in reading order; the iterator must be gone before the results are
// cleared.
std::vector<SeenWord> iterate_words(tesseract::TessBaseAPI& api) {
    std::vector<SeenWord> words;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return words;
    constexpr auto kWord = tesseract::RIL_WORD;
    do {
        const std::unique_ptr<char[]> text(it->GetUTF8Text(kWord));
        if (!text || is_blank(text.get())) continue;
        SeenWord seen{text.get(), it->Confidence(kWord), {}, {}, 0, 0};
        if (!it->BoundingBox(kWord, &seen.word.left, &seen.word.top, &seen.word.right,
                             &seen.word.bottom) ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &seen.line.left, &seen.line.top,
                             &seen.line.right, &seen.line.bottom)) {
            continue;
        }
        seen.baseline = seen.line.bottom;
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        if (it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
            const double x = (seen.word.left + seen.word.right) / 2.0;
            seen.baseline =
                x2 == x1 ? y1 : y1 + static_cast<double>(y2 - y1) * (x - x1) / (x2 - x1);
        }
        // The engine estimates the row's x-height and ascenders over the whole row, so a line
        // without tall letters still gets its size; its line box does not.
        float row_height = 0;
        float descenders = 0;
        float ascenders = 0;
        it->RowAttributes(&row_height, &descenders, &ascenders);
        seen.type_height = std::max(0.0f, row_height);
        words.push_back(std::move(seen));
    } while (it->Next(kWord));
    return words;
}

// The engine asks this now and then while it reads a page.
bool stop_requested(void* flag, int /*words*/) {
    return static_cast<const CancelFlag*>(flag)->requested();
}

std::vector<SeenWord> read_words(tesseract::TessBaseAPI& api, Pix* pix, const CancelFlag* cancel) {
    api.SetImage(pix);
    tesseract::ETEXT_DESC monitor;
    if (cancel) {
        monitor.cancel = &stop_requested;
        monitor.cancel_this = const_cast<CancelFlag*>(cancel);  // only read
    }
    const int status = api.Recognize(cancel ? &monitor : nullptr);
    throw_if_cancelled(cancel);
    if (status != 0) throw ConversionError("text recognition failed");
    std::vector<SeenWord> words = iterate_words(api);
    api.Clear();
    return words;
}

// Word boxes for a page skewed by radians (clockwise, about the image's centre). The engine
// reads a slightly skewed page well as it is, but its boxes are upright: those of the words
// grow a little, and those of the lines a lot. Each word gets a level box of its own size and
// its line's height, centred where the word is. A box that holds a level rectangle w wide and
// h high, turned by a small angle, is w cos + h sin wide and w sin + h cos high, which gives w
// and h back. The boxes stay level rather than turned: text readers split turned words.
std::vector<RecognisedWord> level_words(const std::vector<SeenWord>& seen, double radians,
                                        int width, int height) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Into the frame where lines are level, and back.
    const Affine into_level = levelling(radians, width, height);
    const Affine out_of_level = levelling(-radians, width, height);
    const auto apply = [](const Affine& m, double x, double y) {
        return std::pair{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    const auto level = [&](double x, double y) { return apply(into_level, x, y); };
    const auto unlevel = [&](double x, double y) { return apply(out_of_level, x, y); };
    const auto level_size = [&](double along, double across) {
        return std::max(1.0, (along * c - across * std::fabs(s)) / (c * c - s * s));
    };
    std::vector<RecognisedWord> words;
    words.reserve(seen.size());
    for (const SeenWord& word : seen) {
        const Box& w = word.word;
        const Box& l = word.line;
        const double x = level((w.left + w.right) / 2.0, (w.top + w.bottom) / 2.0).first;
        const double line_y = level((l.left + l.right) / 2.0, (l.top + l.bottom) / 2.0).second;
        const auto [centre_x, centre_y] = unlevel(x, line_y);
        const double half_width = level_size(w.right - w.left, w.bottom - w.top) / 2;
        const double half_height = level_size(l.bottom - l.top, l.right - l.left) / 2;
        // The baseline keeps its distance from the line's centre, measured level.
        const double baseline =
            centre_y + level((w.left + w.right) / 2.0, word.baseline).second - line_y;
        words.push_back({word.text, static_cast<int>(std::lround(centre_x - half_width)),
                         static_cast<int>(std::lround(centre_x + half_width)),
                         static_cast<int>(std::lround(centre_y - half_height)),
                         static_cast<int>(std::lround(centre_y + half_height)), word.confidence,
                         baseline, word.type_height});
    }
    return words;
}

std::unique_ptr<tesseract::TessBaseAPI> load_engine(const char* languages) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, languages) != 0) {
        throw ConversionError(std::string("cannot load the OCR language data ") +
                              kRecognitionLanguages +
                              " (Debian packages tesseract-ocr-chi-sim and tesseract-ocr-eng)");
    }
    return api;
}

}  // namespace

TextRecogniser::TextRecogniser(const CancelFlag* cancel)
    : orientation_(std::make_unique<tesseract::TessBaseAPI>()),
      latin_(load_engine(kLatinLanguage)),
      cancel_(cancel) {
    if (orientation_->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        throw ConversionError(
            "cannot load the OCR orientation data osd (Debian package tesseract-ocr-osd)");
    }
    orientation_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

// The engines end themselves when destroyed.
TextRecogniser::~TextRecogniser() = default;

tesseract::TessBaseAPI& TextRecogniser::both_languages() {
    if (!both_) both_ = load_engine(kRecognitionLanguages);
    return *both_;
}

RecognisedPage TextRecogniser::recognise(const GrayImage& image, double dpi) {
    keep_engine_on_calling_thread();
    RecognisedPage page;
    const int resolution = static_cast<int>(std::lround(dpi));
    PixPtr pix = to_pix(image, resolution);

    const Orientation orientation = detect_orientation(*orientation_, pix.get());
    if (orientation.turns != 0) {
        page.to_image = unturn(orientation.turns, image.width, image.height);
        pix = checked(pixRotateOrth(pix.get(), orientation.turns));
    }
    const double radians = skew_degrees(pix.get()) * std::numbers::pi / 180;

    std::vector<SeenWord> seen;
    if (!orientation.han) seen = read_words(*latin_, pix.get(), cancel_);
    if (orientation.han || looks_misread(seen)) {
        seen = read_words(both_languages(), pix.get(), cancel_);
    }
    page.words = level_words(seen, radians, pixGetWidth(pix.get()), pixGetHeight(pix.get()));
    page.skew = radians;
    return page;
}

RecogniserFactory engine_recognisers(const CancelFlag* cancel) {
    return [cancel]() -> PageRecogniser {
        auto recogniser = std::make_shared<TextRecogniser>(cancel);
        return [recogniser](const GrayImage& image, double dpi) {
            return recogniser->recognise(image, dpi);
        };
    };
}

}  // namespace kestrova

#endif
