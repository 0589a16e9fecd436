#include "core/retypeset/text_recogniser.hpp"

#if KESTROVA_WITH_OCR

#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/retypeset/block_type_heights.hpp"
#include "core/retypeset/reading_doubts.hpp"

namespace kestrova {
namespace {

// Pages are read in parallel, one thread each, and the engine's OpenMP runtime would start
// several more threads for every page; spinning threads make it several times slower. With no
// level of parallelism allowed to be active, the runtime runs every parallel region of the
// calling thread on that thread alone, whatever the engine requests, and asks nothing of the
// system for it (dynamic adjustment would do the same, but reads the load average and the
// thread's processors at every region the engine opens, a tenth of the CPU time of a page).
// The runtime is looked up as the engine loaded it: a compiler bringing its own OpenMP runtime
// would set the wrong one.
void keep_engine_on_calling_thread() {
    using SetInt = void (*)(int);
    struct Runtime {
        SetInt set_max_active_levels = nullptr;
        SetInt set_dynamic = nullptr;
        SetInt set_num_threads = nullptr;
    };
    static const Runtime runtime = [] {
        void* gomp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void* scope = gomp ? gomp : RTLD_DEFAULT;
        return Runtime{reinterpret_cast<SetInt>(dlsym(scope, "omp_set_max_active_levels")),
                       reinterpret_cast<SetInt>(dlsym(scope, "omp_set_dynamic")),
                       reinterpret_cast<SetInt>(dlsym(scope, "omp_set_num_threads"))};
    }();
    if (runtime.set_max_active_levels) {
        runtime.set_max_active_levels(0);
    } else if (runtime.set_dynamic) {
        runtime.set_dynamic(1);
    }
    if (runtime.set_num_threads) runtime.set_num_threads(1);
}

// Memory freed by a thread stays with that thread's heap until it allocates again; the
// orientation data is let go of in one thread and the language engine grows in another, so
// without this the process would hold both at once. A thread that reads alone takes it up
// again itself, and giving it back would only cost faulting it in afresh for every page, a
// sixth of the CPU time of a small page.
void give_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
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
// the image it was given, with the line's baseline and its row's heights.
struct SeenWord {
    std::string text;
    float confidence = 0;
    Box word;
    Box line;
    int line_number = 0;
    int block = 0;  // the engine's text block the line is in, counted in reading order
    // The line's baseline at the middle of the line box; the line box's bottom when unknown.
    double baseline = 0;
    double type_height = 0;  // the row's x-height and ascenders above the baseline; 0 when unknown
    double descent = 0;      // how far the descenders reach below the baseline
};

struct Orientation {
    int turns = 0;     // clockwise quarter turns that stand the page upright
    bool han = false;  // the script looks Chinese, Japanese or Korean
};

// Below this, small print is too few pixels tall for its orientation to show.
constexpr int kLeastOrientationDpi = 150;

// Turns only when orientation detection is sure of them.
Orientation detect_orientation(Pix* pix) {
    // Its data is larger than a language's and needed for a moment on each page: it is loaded
    // for the page and let go before the page is read.
    tesseract::TessBaseAPI detector;
    if (detector.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        throw ConversionError(
            "cannot load the OCR orientation data osd (Debian package tesseract-ocr-osd)");
    }
    detector.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    // Finding the text lines takes most of the detection's time, and it falls with the pixels;
    // the orientation and script of print show as well at half the resolution of a page read
    // at 300 dpi.
    PixPtr reduced;
    if (const int dpi = pixGetXRes(pix); dpi >= 2 * kLeastOrientationDpi) {
        reduced = checked(pixScaleAreaMap2(pix));
        pixSetResolution(reduced.get(), dpi / 2, dpi / 2);
    }
    detector.SetImage(reduced ? reduced.get() : pix);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float script_confidence = 0;
    const bool found =
        detector.DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
    if (!found) return {};
    Orientation orientation;
    const std::string_view name = script ? script : "";
    orientation.han = name == "Han" || name == "Japanese" || name == "Korean" || name == "Hangul";
    // The detector names the clockwise turn the page has been given; undoing it takes the
    // rest of a full turn.
    if (confidence >= kMinOrientationConfidence) orientation.turns = (4 - (degrees / 90) % 4) % 4;
    return orientation;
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
    constexpr auto kLine = tesseract::RIL_TEXTLINE;
    int line_number = -1;
    int block = -1;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) ++block;
        if (it->IsAtBeginningOf(kLine)) ++line_number;
        const std::unique_ptr<char[]> text(it->GetUTF8Text(kWord));
        if (!text || is_blank(text.get())) continue;
        SeenWord seen{text.get(), it->Confidence(kWord), {}, {}, line_number, block, 0, 0, 0};
        if (!it->BoundingBox(kWord, &seen.word.left, &seen.word.top, &seen.word.right,
                             &seen.word.bottom) ||
            !it->BoundingBox(kLine, &seen.line.left, &seen.line.top, &seen.line.right,
                             &seen.line.bottom)) {
            continue;
        }
        seen.baseline = seen.line.bottom;
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        if (it->Baseline(kLine, &x1, &y1, &x2, &y2)) {
            const double x = (seen.line.left + seen.line.right) / 2.0;
            seen.baseline =
                x2 == x1 ? y1 : y1 + static_cast<double>(y2 - y1) * (x - x1) / (x2 - x1);
        }
        // The engine estimates the row's heights over the whole row, so a line without tall
        // letters still gets its size, and a line beside a drop cap its own height; its line
        // box gets neither. Only the part above the baseline is taken: the engine fits the
        // descenders of a row from the row's own letters, so a short row without any, as in a
        // table, comes out too short below the baseline.
        float row_height = 0;
        float descenders = 0;
        float ascenders = 0;
        it->RowAttributes(&row_height, &descenders, &ascenders);
        seen.descent = std::max(0.0f, -descenders);
        seen.type_height = std::max(0.0, row_height - seen.descent);
        words.push_back(std::move(seen));
    } while (it->Next(kWord));
    return words;
}

// What one engine read on a page: its words, and the regions it took for pictures.
struct Seen {
    std::vector<SeenWord> words;
    std::vector<Box> pictures;
};

std::vector<Box> picture_blocks(tesseract::TessBaseAPI& api) {
    std::vector<Box> boxes;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return boxes;
    do {
        const tesseract::PolyBlockType type = it->BlockType();
        if (type != tesseract::PT_FLOWING_IMAGE && type != tesseract::PT_HEADING_IMAGE &&
            type != tesseract::PT_PULLOUT_IMAGE) {
            continue;
        }
        Box box;
        if (it->BoundingBox(tesseract::RIL_BLOCK, &box.left, &box.top, &box.right, &box.bottom) &&
            box.right > box.left && box.bottom > box.top) {
            boxes.push_back(box);
        }
    } while (it->Next(tesseract::RIL_BLOCK));
    return boxes;
}

// The engine asks this now and then while it reads a page.
bool stop_requested(void* flag, int /*words*/) {
    return static_cast<const CancelFlag*>(flag)->requested();
}

// Returns whether the engine read the image it was given.
bool run_engine(tesseract::TessBaseAPI& api, const CancelFlag* cancel) {
    tesseract::ETEXT_DESC monitor;
    if (cancel) {
        monitor.cancel = &stop_requested;
        monitor.cancel_this = const_cast<CancelFlag*>(cancel);  // only read
    }
    const int status = api.Recognize(cancel ? &monitor : nullptr);
    throw_if_cancelled(cancel);
    return status == 0;
}

Seen read_page(tesseract::TessBaseAPI& api, Pix* pix, const CancelFlag* cancel) {
    api.SetImage(pix);
    if (!run_engine(api, cancel)) throw ConversionError("text recognition failed");
    Seen seen{iterate_words(api), picture_blocks(api)};
    api.Clear();
    return seen;
}

// The words of one text line: [begin, end) of a reading.
struct LineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<LineRange> lines_of(const std::vector<SeenWord>& words) {
    std::vector<LineRange> lines;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (lines.empty() || words[i].line_number != words[lines.back().begin].line_number) {
            lines.push_back({i, i});
        }
        lines.back().end = i + 1;
    }
    return lines;
}

// The engine's confidence in the words, each counted by its characters: a Chinese line comes
// as words of one or two characters, a Latin one as longer words.
double mean_confidence(std::span<const SeenWord> words) {
    double sum = 0;
    std::size_t characters = 0;
    for (const SeenWord& word : words) {
        const std::size_t n = characters_in(word.text);
        sum += word.confidence * static_cast<double>(n);
        characters += n;
    }
    return characters == 0 ? 0 : sum / static_cast<double>(characters);
}

// The share of the characters of the words read that the engine is sure of.
double sure_share(const std::vector<SeenWord>& words) {
    std::size_t sure = 0;
    std::size_t all = 0;
    for (const SeenWord& word : words) {
        const std::size_t characters = characters_in(word.text);
        all += characters;
        if (word.confidence >= kLeastWordConfidence) sure += characters;
    }
    return all == 0 ? 0 : static_cast<double>(sure) / static_cast<double>(all);
}

// How a line is shown to the engine when it is read again.
enum class LineCopy { grey, black_and_white, twice_as_large };

// The box read again as one line of text, alone. On a page the engine fits a row's heights
// over its block, and a row in a small block (a table cell, a short heading) may get heights
// that crop its letters badly; alone, the line is fitted afresh. Without the grey edges of its
// strokes, or larger, a glyph the grey left in doubt often reads plainly.
std::vector<SeenWord> read_line(tesseract::TessBaseAPI& api, Pix* pix, const Box& line,
                                LineCopy copy, const CancelFlag* cancel) {
    const int height = line.bottom - line.top;
    const int left = std::max(0, line.left - height / 2);
    const int top = std::max(0, line.top - height / 4);
    const int right = std::min(static_cast<int>(pixGetWidth(pix)), line.right + height / 2);
    const int bottom = std::min(static_cast<int>(pixGetHeight(pix)), line.bottom + height / 4);
    // Leptonica's thresholding wants tiles of 16 pixels at least.
    constexpr int kLeast = 16;
    if (right - left < kLeast || bottom - top < kLeast) return {};
    const std::unique_ptr<BOX, decltype([](BOX* box) { boxDestroy(&box); })> area(
        boxCreate(left, top, right - left, bottom - top));
    if (!area) throw ConversionError("text recognition failed: out of memory");
    PixPtr clip = checked(pixClipRectangle(pix, area.get(), nullptr));
    int scale = 1;
    if (copy == LineCopy::black_and_white) {
        Pix* binary = nullptr;
        pixOtsuAdaptiveThreshold(clip.get(), right - left, bottom - top, 0, 0, 0.1f, nullptr,
                                 &binary);
        clip = checked(binary);
    } else if (copy == LineCopy::twice_as_large) {
        scale = 2;
        // Each pixel doubled: smoothing would add grey edges of its own.
        clip = checked(pixScaleBySampling(clip.get(), 2.0f, 2.0f));
    }
    pixSetResolution(clip.get(), pixGetXRes(pix) * scale, pixGetYRes(pix) * scale);
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(clip.get());
    std::vector<SeenWord> words;
    if (run_engine(api, cancel)) words = iterate_words(api);
    api.Clear();
    api.SetPageSegMode(tesseract::PSM_AUTO);
    for (SeenWord& word : words) {
        word.word = {left + word.word.left / scale, top + word.word.top / scale,
                     left + word.word.right / scale, top + word.word.bottom / scale};
    }
    return words;
}

std::string text_of(std::span<const SeenWord> words) {
    std::string text;
    for (const SeenWord& word : words) text += word.text + " ";
    return text;
}

// Lines with a word the engine doubts are read again alone by the engine that read the page,
// in black and white and twice as large: where those two agree with each other and not with
// the page, the page's reading was the odd one out (the engine can be as sure of "2/" as of
// "27"). Where letters it is unsure of hint at Chinese read as Latin, the Chinese engine reads
// the line too, and stays if surer: a short heading gives the page too little to switch
// languages for, while such letters in a few words of a longer line are poor print. The line keeps
// its place, baseline and heights.
std::vector<SeenWord> reread_doubtful_lines(const std::vector<SeenWord>& words, Pix* pix,
                                            tesseract::TessBaseAPI& same,
                                            const std::function<tesseract::TessBaseAPI&()>& chinese,
                                            const CancelFlag* cancel) {
    std::vector<SeenWord> read;
    read.reserve(words.size());
    for (const LineRange& range : lines_of(words)) {
        const std::span<const SeenWord> line(words.data() + range.begin, range.end - range.begin);
        if (std::ranges::none_of(line, [](const SeenWord& word) { return doubted(word); })) {
            read.insert(read.end(), line.begin(), line.end());
            continue;
        }
        const auto again = [&](tesseract::TessBaseAPI& api, LineCopy copy) {
            std::vector<SeenWord> words_again =
                read_line(api, pix, line.front().line, copy, cancel);
            for (SeenWord& word : words_again) {
                word.line = line.front().line;
                word.line_number = line.front().line_number;
                word.block = line.front().block;
                word.baseline = line.front().baseline;
                word.type_height = line.front().type_height;
                word.descent = line.front().descent;
            }
            return words_again;
        };
        std::vector<SeenWord> best(line.begin(), line.end());
        std::vector<SeenWord> plain = again(same, LineCopy::black_and_white);
        if (!plain.empty() && text_of(plain) != text_of(line)) {
            const std::vector<SeenWord> larger = again(same, LineCopy::twice_as_large);
            if (text_of(larger) == text_of(plain)) best = std::move(plain);
        }
        if (line_looks_misread(line)) {
            std::vector<SeenWord> in_chinese = again(chinese(), LineCopy::grey);
            if (!in_chinese.empty() && mean_confidence(in_chinese) > mean_confidence(best)) {
                best = std::move(in_chinese);
            }
        }
        read.insert(read.end(), best.begin(), best.end());
    }
    return read;
}

// The engine's confidence in a Chinese word is that of its least sure character, and
// characters of a well printed line often get a low one; a line mostly in CJK script is
// judged as a whole, each word by the line's confidence.
void judge_cjk_lines(std::vector<SeenWord>& words) {
    for (const LineRange& range : lines_of(words)) {
        const std::span<SeenWord> line(words.data() + range.begin, range.end - range.begin);
        long balance = 0;  // CJK characters less the others
        for (const SeenWord& word : line) {
            for (std::size_t pos = 0; pos < word.text.size();) {
                balance += is_cjk(next_code_point(word.text, pos)) ? 1 : -1;
            }
        }
        if (balance <= 0) continue;
        const auto confidence = static_cast<float>(mean_confidence(line));
        for (SeenWord& word : line) word.confidence = confidence;
    }
}

// The pixels of the box, clipped to the image.
RecognisedPicture cut_out(Pix* gray, const Box& box) {
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const int left = std::clamp(box.left, 0, width);
    const int top = std::clamp(box.top, 0, height);
    const int right = std::clamp(box.right, left, width);
    const int bottom = std::clamp(box.bottom, top, height);
    RecognisedPicture picture{left, top, {right - left, bottom - top, {}}};
    picture.image.pixels.reserve(static_cast<std::size_t>(right - left) * (bottom - top));
    const l_uint32* data = pixGetData(gray);
    const int words_per_line = pixGetWpl(gray);
    for (int y = top; y < bottom; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * words_per_line;
        for (int x = left; x < right; ++x) {
            picture.image.pixels.push_back(static_cast<std::uint8_t>(GET_DATA_BYTE(line, x)));
        }
    }
    return picture;
}

// The recognised words as placed on the page: each keeps its own width; its height is that of
// its line's type, from the line's baseline, so that every word of a line gets the same, and a
// line beside a drop cap is not as tall as the cap: its block's type, or where the line keeps
// its own, the row's heights if they fit inside the line box, else the line box.
std::vector<RecognisedWord> placed_words(const std::vector<SeenWord>& seen) {
    const std::vector<LineRange> lines = lines_of(seen);
    std::vector<LineType> types;
    types.reserve(lines.size());
    for (const LineRange& range : lines) {
        const SeenWord& word = seen[range.begin];
        types.push_back({word.block, word.type_height, word.descent});
    }
    const std::vector<std::optional<TypeHeights>> heights = block_type_heights(types);
    std::vector<RecognisedWord> words;
    words.reserve(seen.size());
    for (std::size_t line = 0; line < lines.size(); ++line) {
        for (std::size_t i = lines[line].begin; i < lines[line].end; ++i) {
            const SeenWord& word = seen[i];
            double top = word.line.top;
            double bottom = word.line.bottom;
            double type_height = word.type_height;
            if (const std::optional<TypeHeights>& block = heights[line]) {
                top = word.baseline - block->above;
                bottom = word.baseline + block->below;
                type_height = block->above;
            } else if (const double row_top = word.baseline - word.type_height,
                       row_bottom = word.baseline + word.descent;
                       word.type_height > 0 && row_top >= top - 1 && row_bottom <= bottom + 1) {
                top = row_top;
                bottom = row_bottom;
            }
            words.push_back({word.text, word.word.left, word.word.right,
                             static_cast<int>(std::lround(top)),
                             static_cast<int>(std::lround(bottom)), word.confidence, word.baseline,
                             type_height, word.line_number});
        }
    }
    return words;
}

// Ruled lines, as in a table, are whitened: the engine's layout analysis takes a ruled region
// for a picture and reads nothing inside it. A line is a run of ink at least this long in
// inches, longer than any stroke of a letter, and thinner than the other; the page must be
// level for its runs to show. Dark areas of pictures are not lines.
constexpr double kRuleInches = 0.75;
constexpr double kRuleThicknessInches = 0.05;

// The page without them; none when it has none, and the page is read as it is rather than from
// a copy as large.
PixPtr without_rules(Pix* gray, int dpi) {
    const PixPtr binary = checked(pixThresholdToBinary(gray, 160));
    const int length = std::max(30, static_cast<int>(kRuleInches * dpi));
    const int thickness = std::max(3, static_cast<int>(kRuleThicknessInches * dpi));
    const PixPtr across = checked(pixOpenBrick(nullptr, binary.get(), length, 1));
    const PixPtr down = checked(pixOpenBrick(nullptr, binary.get(), 1, length));
    const PixPtr areas = checked(pixOpenBrick(nullptr, binary.get(), thickness, thickness));
    const PixPtr lines = checked(pixOr(nullptr, across.get(), down.get()));
    PixPtr rules = checked(pixSubtract(nullptr, lines.get(), areas.get()));
    l_int32 count = 0;
    pixCountPixels(rules.get(), &count, nullptr);
    if (count == 0) return {};
    PixPtr cleared = checked(pixCopy(nullptr, gray));
    // Their anti-aliased edges go too.
    rules = checked(pixDilateBrick(nullptr, rules.get(), 5, 5));
    pixSetMasked(cleared.get(), rules.get(), 255);
    return cleared;
}

std::unique_ptr<tesseract::TessBaseAPI> load_engine(const char* languages) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, languages) != 0) {
        throw ConversionError(std::string("cannot load the OCR language data ") +
                              kRecognitionLanguages +
                              " (Debian packages tesseract-ocr-chi-sim and tesseract-ocr-eng)");
    }
    // The library reads a page as one block of text unless told otherwise: columns run
    // together, and pictures and ruled tables are read as if they were lines of text. With
    // its layout analysis, pictures are left alone and columns read one after the other.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

}  // namespace

TextRecogniser::TextRecogniser(const CancelFlag* cancel, std::shared_ptr<std::mutex> detecting)
    : latin_(load_engine(kLatinLanguage)), cancel_(cancel), detecting_(std::move(detecting)) {}

// The engines end themselves when destroyed.
TextRecogniser::~TextRecogniser() = default;

tesseract::TessBaseAPI& TextRecogniser::both_languages() {
    if (!both_) both_ = load_engine(kRecognitionLanguages);
    return *both_;
}

tesseract::TessBaseAPI& TextRecogniser::chinese() {
    if (!chinese_) chinese_ = load_engine(kChineseLanguage);
    return *chinese_;
}

RecognisedPage TextRecogniser::recognise(GrayImage image, double dpi) {
    keep_engine_on_calling_thread();
    RecognisedPage page;
    const int resolution = static_cast<int>(std::lround(dpi));
    PixPtr pix = to_pix(image, resolution);
    const int image_width = image.width;
    const int image_height = image.height;
    image = {};

    std::unique_lock<std::mutex> turn;
    // The factory holds a share of the mutex, and each of its recognisers one.
    const bool others_reading = detecting_ && detecting_.use_count() > 2;
    if (detecting_) turn = std::unique_lock(*detecting_);
    const Orientation orientation = detect_orientation(pix.get());
    if (others_reading) give_back_free_memory();
    if (turn.owns_lock()) turn.unlock();
    Affine upright_to_image{1, 0, 0, 1, 0, 0};
    if (orientation.turns != 0) {
        upright_to_image = unturn(orientation.turns, image_width, image_height);
        pix = checked(pixRotateOrth(pix.get(), orientation.turns));
    }
    // A skewed page is read level: the engine copes with a slight skew, but ruled lines
    // show as lines only when level, and level word boxes then follow the lines.
    const double radians = skew_degrees(pix.get()) * std::numbers::pi / 180;
    if (radians != 0) {
        pix = checked(pixRotate(pix.get(), static_cast<float>(radians), L_ROTATE_AREA_MAP,
                                L_BRING_IN_WHITE, 0, 0));
    }
    const PixPtr cleared = without_rules(pix.get(), resolution);
    Pix* to_read = cleared ? cleared.get() : pix.get();
    const int width = pixGetWidth(pix.get());
    const int height = pixGetHeight(pix.get());

    Seen seen;
    bool seen_in_both = orientation.han;
    if (!orientation.han) seen = read_page(*latin_, to_read, cancel_);
    if (orientation.han || page_looks_misread(seen.words)) {
        Seen both = read_page(both_languages(), to_read, cancel_);
        // Only a reading that is surer on the whole replaces the Latin one: on pictures the
        // Chinese model finds characters in any texture.
        if (orientation.han || sure_share(both.words) > sure_share(seen.words)) {
            seen = std::move(both);
            seen_in_both = true;
        }
    }
    tesseract::TessBaseAPI& same = seen_in_both ? both_languages() : *latin_;
    seen.words = reread_doubtful_lines(
        seen.words, to_read, same, [this]() -> tesseract::TessBaseAPI& { return chinese(); },
        cancel_);
    judge_cjk_lines(seen.words);
    std::erase_if(seen.words,
                  [](const SeenWord& word) { return word.confidence < kLeastWordConfidence; });
    page.words = placed_words(seen.words);
    for (const Box& box : seen.pictures) page.pictures.push_back(cut_out(pix.get(), box));
    page.skew = radians;
    page.to_image = compose(levelling(-radians, width, height), upright_to_image);
    // Engines loaded only to settle a doubt on this page go with it: the next page seldom has
    // the same, and each is as large as the engine that reads the page. A page read in both
    // languages keeps them for the next, which is likely in them too.
    chinese_.reset();
    if (!seen_in_both) both_.reset();
    if (others_reading) give_back_free_memory();
    return page;
}

RecogniserFactory engine_recognisers(const CancelFlag* cancel) {
    auto detecting = std::make_shared<std::mutex>();
    return [cancel, detecting]() -> PageRecogniser {
        auto recogniser = std::make_shared<TextRecogniser>(cancel, detecting);
        return [recogniser](GrayImage image, double dpi) {
            return recogniser->recognise(std::move(image), dpi);
        };
    };
}

}  // namespace kestrova

#endif
