#include "core/retypeset/scanned_page_reader.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/layout/page_model_reader.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/retypeset/page_raster.hpp"
#include "core/retypeset/scanned_page_words.hpp"
#include "core/retypeset/searchable_pdf.hpp"

#if KESTROVA_WITH_OCR
#include "core/retypeset/text_recogniser.hpp"
#endif

namespace kestrova {
namespace {

// A page read, with the size of the image it was read from.
struct Reading {
    RecognisedPage page;
    int image_width = 0;
    int image_height = 0;
};

Reading read_page(const std::string& pdf, const std::string& password, int number,
                  const PageRecogniser& recognise) {
    Reading reading;
    with_poppler_document(pdf, password, [&](const poppler::document& doc) {
        const std::unique_ptr<poppler::page> page(doc.create_page(number - 1));
        if (!page) throw ConversionError("cannot render page " + std::to_string(number));
        GrayImage image = render_page_gray(*page, kRecognitionDpi, number);
        reading.image_width = image.width;
        reading.image_height = image.height;
        reading.page =
            recognise(std::move(image), render_resolution(page_view(*page), kRecognitionDpi));
    });
    return reading;
}

// Pages handed in by number are read on up to `threads` threads, started as work arrives;
// each thread makes its own recogniser when it gets its first page.
class RecognitionPool {
  public:
    RecognitionPool(std::string pdf, std::string password, RecogniserFactory make_recogniser,
                    unsigned threads)
        : pdf_(std::move(pdf)),
          password_(std::move(password)),
          make_recogniser_(std::move(make_recogniser)),
          threads_(threads) {}

    // Threads busy with a page finish it first.
    ~RecognitionPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
    }

    RecognitionPool(const RecognitionPool&) = delete;
    RecognitionPool& operator=(const RecognitionPool&) = delete;

    void submit(int number) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(number);
            if (idle_ >= queue_.size() || workers_.size() >= threads_) {
                work_.notify_one();
                return;
            }
        }
        workers_.emplace_back([this] { work(); });
    }

    bool ready(int number) {
        const std::lock_guard lock(mutex_);
        return results_.contains(number) || failure_;
    }

    // Waits for the page; rethrows the first failure of any page, which ends the run.
    Reading take(int number) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return results_.contains(number) || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        Reading reading = std::move(results_.at(number));
        results_.erase(number);
        return reading;
    }

  private:
    std::optional<int> next_page() {
        std::unique_lock lock(mutex_);
        ++idle_;
        work_.wait(lock, [this] { return stopping_ || failure_ || !queue_.empty(); });
        --idle_;
        if (stopping_ || failure_) return std::nullopt;
        const int number = queue_.front();
        queue_.pop_front();
        return number;
    }

    void work() {
        PageRecogniser recognise;
        for (std::optional<int> number = next_page(); number; number = next_page()) {
            try {
                if (!recognise) recognise = make_recogniser_();
                Reading reading = read_page(pdf_, password_, *number, recognise);
                const std::lock_guard lock(mutex_);
                results_.emplace(*number, std::move(reading));
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            done_.notify_all();
            work_.notify_all();  // a failure ends the other threads' waiting too
        }
    }

    const std::string pdf_;
    const std::string password_;
    const RecogniserFactory make_recogniser_;
    const unsigned threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<int> queue_;
    std::size_t idle_ = 0;
    std::map<int, Reading> results_;
    std::exception_ptr failure_;
    bool stopping_ = false;
    // Last, so the threads are joined before anything they use goes.
    std::vector<std::jthread> workers_;
};

bool declares_more_than_it_holds(const layout::PageModel& page) {
    return std::any_of(page.images.begin(), page.images.end(),
                       [](const layout::ImageItem& image) { return image.short_of_data; });
}

std::uint8_t within(ProgressSpan span, int done, int total) {
    const int share = step_percent(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
    return static_cast<std::uint8_t>(span.from + (span.to - span.from) * share / 100);
}

}  // namespace

ScanRecognition build_scan_recognition() {
#if KESTROVA_WITH_OCR
    return {engine_recognisers(), 0};
#else
    return {};
#endif
}

void read_recognised_page_models(const std::filesystem::path& pdf, const ProgressSink& sink,
                                 ProgressSpan span,
                                 const std::function<void(layout::PageModel&&)>& visit,
                                 const ScanRecognition& recognition) {
    read_recognised_page_models(pdf, std::string(), sink, span, visit, recognition);
}

void read_recognised_page_models(const std::filesystem::path& pdf, const std::string& password,
                                 const ProgressSink& sink, ProgressSpan span,
                                 const std::function<void(layout::PageModel&&)>& visit,
                                 const ScanRecognition& recognition) {
    layout::PageReadLimits limits;
    limits.cancel = sink.cancel_flag();
    if (!recognition.make_recogniser) {
        layout::read_page_models(pdf, password, visit, limits);
        return;
    }
    const unsigned threads = recognition.threads > 0
                                 ? recognition.threads
                                 : std::max(1u, std::thread::hardware_concurrency());
    RecognitionPool pool(pdf.string(), password, recognition.make_recogniser, threads);

    // Pages read but not yet visited; a scanned one waits for its words, and the pages after
    // it wait behind it. One page more than there are threads keeps them all busy; more would
    // only hold more images (a bilevel scan decodes to some 25 MB a page), so memory stays
    // flat however long the document is.
    struct Pending {
        layout::PageModel page;
        bool scanned = false;
    };
    std::deque<Pending> pending;
    const std::size_t ahead = static_cast<std::size_t>(threads) + 1;
    const auto visit_first = [&] {
        Pending first = std::move(pending.front());
        pending.pop_front();
        if (first.scanned) {
            const Reading reading = pool.take(first.page.number);
            place_recognised_words(first.page, reading.page, reading.image_width,
                                   reading.image_height);
            const int total = std::max(first.page.page_count, first.page.number);
            sink.report(within(span, first.page.number, total),
                        "recognising page " + std::to_string(first.page.number) + "/" +
                            std::to_string(total));
        }
        visit(std::move(first.page));
    };
    layout::read_page_models(
        pdf, password,
        [&](layout::PageModel&& page) {
            bool scanned = is_scanned_page(page);
            if (scanned && declares_more_than_it_holds(page)) {
                // Rendering would walk every declared row of the image however little data
                // there is: the page keeps the rows it holds, unread.
                scanned = false;
                sink.report(within(span, page.number, std::max(page.page_count, page.number)),
                            "page " + std::to_string(page.number) +
                                " not recognised: its image holds less data than it declares");
            }
            if (scanned) pool.submit(page.number);
            pending.push_back({std::move(page), scanned});
            while (!pending.empty() && (!pending.front().scanned || pending.size() > ahead ||
                                        pool.ready(pending.front().page.number))) {
                visit_first();
            }
        },
        limits);
    while (!pending.empty()) visit_first();
}

}  // namespace kestrova
