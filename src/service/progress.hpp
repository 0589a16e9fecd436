#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/common/cancel_flag.hpp"

namespace kestrova {

struct ProgressEvent {
    std::string taskId;
    std::uint8_t progress = 0;
    std::string status;  // "running", "done", "error" or "cancelled"
    std::string message;
};

// Compact JSON with the keys in wire order: taskId, progress, status, message.
std::string to_json_text(const ProgressEvent& event);

// Delivers one "convert-progress" event; the shell and the CLI each provide their own.
using EventEmitter = std::function<void(const ProgressEvent&)>;

// The per-run reporter handed to every converter; it also carries the run's cancel flag.
class ProgressSink {
  public:
    ProgressSink(EventEmitter emitter, std::string task_id, const CancelFlag* cancel = nullptr);

    // Emits a "running" event; an emitter failure is swallowed. Below 100 percent, a run asked
    // to stop throws ConversionCancelled instead: every report is a point where work may end.
    void report(std::uint8_t percent, std::string_view message) const;
    // The dispatcher's final "done"/"error" event goes through the same path.
    void emit(std::uint8_t percent, std::string_view status, std::string_view message) const;

    const std::string& task_id() const { return task_id_; }

    // For long loops between reports.
    const CancelFlag* cancel_flag() const { return cancel_; }
    bool cancel_requested() const { return cancel_ && cancel_->requested(); }
    void throw_if_cancelled() const { kestrova::throw_if_cancelled(cancel_); }

  private:
    EventEmitter emitter_;
    std::string task_id_;
    const CancelFlag* cancel_;
};

// 100 * min(1, done/total) in single precision, clamped to 0..255, truncated.
std::uint8_t step_percent(std::size_t done, std::size_t total);

}  // namespace kestrova
