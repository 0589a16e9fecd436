#include "service/progress.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/common/wire_json.hpp"

namespace kestrova {

std::string to_json_text(const ProgressEvent& event) {
    nlohmann::ordered_json j;
    j["taskId"] = event.taskId;
    j["progress"] = event.progress;
    j["status"] = event.status;
    j["message"] = event.message;
    // Invalid UTF-8 from a library message must not abort the run.
    return to_wire_text(j);
}

ProgressSink::ProgressSink(EventEmitter emitter, std::string task_id, const CancelFlag* cancel)
    : emitter_(std::move(emitter)), task_id_(std::move(task_id)), cancel_(cancel) {}

void ProgressSink::report(std::uint8_t percent, std::string_view message) const {
    // A report of 100 follows the finished output, which a late cancel must not strand.
    if (percent < 100) throw_if_cancelled();
    emit(percent, "running", message);
}

void ProgressSink::emit(std::uint8_t percent, std::string_view status,
                        std::string_view message) const {
    if (!emitter_) return;
    try {
        emitter_(ProgressEvent{task_id_, percent, std::string(status), std::string(message)});
    } catch (...) {
        // A lost event changes nothing in the conversion.
    }
}

std::uint8_t step_percent(std::size_t done, std::size_t total) {
    const float ratio = total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
    const float value = std::clamp(std::min(1.0f, ratio) * 100.0f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(value);
}

}  // namespace kestrova
