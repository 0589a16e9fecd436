#pragma once

#include <atomic>
#include <exception>

namespace kestrova {

// What a stopped run answers and its final event says.
inline constexpr const char* kCancelledText = "已取消";

// Thrown out of a run that was asked to stop. It is no ConversionError, so the places that turn
// a failure into a fallback let it pass; unwinding removes the run's temporary files.
class ConversionCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return kCancelledText; }
};

// Set from any thread (the window's cancel, a signal watcher) and read by the run's loops.
class CancelFlag {
  public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    void throw_if_requested() const {
        if (requested()) throw ConversionCancelled();
    }

  private:
    std::atomic<bool> requested_{false};
};

// The check for code that may or may not be given a flag.
inline void throw_if_cancelled(const CancelFlag* flag) {
    if (flag) flag->throw_if_requested();
}

}  // namespace kestrova
