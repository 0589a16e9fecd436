#include "service/batch_runner.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "service/input_stamps.hpp"

namespace kestrova {
namespace {

constexpr std::size_t kMaxWorkers = 4;

std::string position_prefix(std::size_t index, std::size_t count) {
    return "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] ";
}

// Lets every file of the run report at any time while the sink sees the files one after
// another: the events of a file wait until all earlier files are finished, and the file at the
// head of the queue reports live.
class OrderedEvents {
  public:
    OrderedEvents(const ProgressSink& sink, std::size_t files)
        : sink_(sink), waiting_(files), finished_(files, false) {}

    void report(std::size_t file, std::uint8_t percent, std::string_view message) {
        const std::size_t n = waiting_.size();
        const std::size_t within = std::min<std::size_t>(percent, 100);
        Event event{static_cast<std::uint8_t>((100 * file + within) / n),
                    position_prefix(file, n) + std::string(message)};
        const std::lock_guard lock(mutex_);
        if (file == head_) {
            send(event);
        } else {
            waiting_[file].push_back(std::move(event));
        }
    }

    void finish(std::size_t file) {
        const std::lock_guard lock(mutex_);
        finished_[file] = true;
        while (head_ < finished_.size() && finished_[head_]) {
            ++head_;
            if (head_ == finished_.size()) break;
            for (const Event& event : waiting_[head_]) send(event);
            waiting_[head_] = {};
        }
    }

  private:
    struct Event {
        std::uint8_t percent;
        std::string message;
    };

    // A file may report a lower percentage after a higher one; the run as a whole never goes
    // back. The file's own sink already checked for a cancel, so this never throws.
    void send(const Event& event) {
        highest_ = std::max(highest_, event.percent);
        sink_.emit(highest_, "running", event.message);
    }

    const ProgressSink& sink_;
    std::mutex mutex_;
    std::size_t head_ = 0;
    std::uint8_t highest_ = 0;
    std::vector<std::vector<Event>> waiting_;
    std::vector<bool> finished_;
};

struct FileOutcome {
    std::optional<ConvertResult> result;
    std::string error;
};

// The note goes at the end of the log's first line, the line that names the output.
void add_note(std::string& log, const std::string& note) {
    log.insert(std::min(log.find('\n'), log.size()), note);
}

FileOutcome convert_file(const ConvertRequest& request, std::size_t index, const PlannedName& plan,
                         ConverterFn run, OrderedEvents& events, const ProgressSink& sink) {
    ConvertRequest file_request{request.feature,    {request.input[index]}, request.outputDir,
                                request.outputName, request.options,        {plan.base_suffix}};
    const ProgressSink file_sink(
        [&events, index](const ProgressEvent& event) {
            events.report(index, event.progress, event.message);
        },
        sink.task_id(), sink.cancel_flag());
    FileOutcome outcome;
    try {
        file_sink.throw_if_cancelled();
        outcome.result = run_with_stable_inputs(run, file_request, file_sink);
        if (!plan.log_note.empty()) add_note(outcome.result->log, plan.log_note);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    } catch (...) {
        outcome.error = "unknown error";
    }
    return outcome;
}

// A stopped run leaves nothing, also not the files it finished before the stop.
[[noreturn]] void undo_and_stop(const std::vector<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        if (!outcome.result) continue;
        for (const std::string& path : outcome.result->outputs) {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(path), ignored);
        }
    }
    throw ConversionCancelled();
}

ConvertResult combine(const ConvertRequest& request, std::vector<FileOutcome>& outcomes) {
    ConvertResult result;
    result.files.emplace();
    std::string failures;
    std::size_t written = 0;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        FileOutcome& outcome = outcomes[k];
        if (!outcome.result) {
            failures += request.input[k] + ": " + outcome.error + "\n";
            continue;
        }
        ++written;
        std::vector<std::string>& outputs = outcome.result->outputs;
        result.outputs.insert(result.outputs.end(), outputs.begin(), outputs.end());
        if (!result.log.empty()) result.log += "\n";
        result.log += outcome.result->log;
        result.files->push_back(FileOutputs{request.input[k], std::move(outputs)});
    }
    if (failures.empty()) return result;

    std::string text = failures + "已完成 " + std::to_string(written) + " / " +
                       std::to_string(outcomes.size()) + " 个文件";
    for (const std::string& path : result.outputs) text += "\n" + path;
    throw ConversionError(text);
}

}  // namespace

std::vector<PlannedName> plan_output_names(const ConvertRequest& request,
                                           const BatchNaming& naming) {
    const std::size_t n = request.input.size();
    std::vector<PlannedName> plan(n);
    if (naming.numbers_output_name && output_name_base(request)) {
        for (std::size_t k = 0; k < n; ++k) plan[k].base_suffix = "_" + std::to_string(k + 1);
        return plan;
    }

    // An empty stem stands for the feature's fallback, which all such inputs share.
    std::vector<std::string> stems;
    stems.reserve(n);
    for (const std::string& input : request.input) {
        stems.push_back(file_stem_or(std::filesystem::path(input), ""));
    }
    std::set<std::string> taken(stems.begin(), stems.end());
    std::map<std::string, std::size_t> first_with_stem;
    for (std::size_t k = 0; k < n; ++k) {
        const auto [first, is_first] = first_with_stem.emplace(stems[k], k + 1);
        if (is_first) continue;
        for (std::size_t j = 2;; ++j) {
            std::string suffix = "_" + std::to_string(j);
            if (!taken.insert(stems[k] + suffix).second) continue;
            plan[k].log_note = "（与第 " + std::to_string(first->second) +
                               " 个文件同名，输出名加 " + suffix + "）";
            plan[k].base_suffix = std::move(suffix);
            break;
        }
    }
    return plan;
}

std::size_t batch_worker_count(std::size_t files) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({cores, kMaxWorkers, files}));
}

ConvertResult run_batch(const ConvertRequest& request, ConverterFn run, const BatchNaming& naming,
                        const ProgressSink& sink, std::size_t workers) {
    const std::size_t n = request.input.size();
    const std::vector<PlannedName> plan = plan_output_names(request, naming);
    OrderedEvents events(sink, n);
    std::vector<FileOutcome> outcomes(n);
    std::atomic<std::size_t> next{0};

    // Files are taken in input order, so the file the events wait for is always being worked on.
    const auto work = [&] {
        for (std::size_t k = next++; k < n; k = next++) {
            outcomes[k] = convert_file(request, k, plan[k], run, events, sink);
            events.finish(k);
        }
    };
    {
        std::vector<std::jthread> pool;
        for (std::size_t i = 1; i < workers; ++i) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads only make the run slower
            }
        }
        work();  // this thread is one of the workers
    }
    // Every file still to start failed at once; those running stopped at their next check.
    if (sink.cancel_requested()) undo_and_stop(outcomes);
    return combine(request, outcomes);
}

}  // namespace kestrova
