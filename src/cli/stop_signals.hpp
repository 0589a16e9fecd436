#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "core/common/cancel_flag.hpp"

namespace kestrova::cli {

// Turns SIGINT and SIGTERM into a cancel request. The signals are blocked in this thread and
// in every thread started after it, and a watcher thread takes them with sigtimedwait, so no
// work runs in a signal handler. A second signal ends the process at once. Construct it before
// any other thread starts.
class StopSignals {
  public:
    explicit StopSignals(CancelFlag& flag);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the run to stop, or 0.
    int received() const { return received_.load(); }

  private:
    void watch(const std::stop_token& stop);

    CancelFlag& flag_;
    sigset_t stopping_{};
    sigset_t previous_{};
    std::atomic<int> received_{0};
    std::jthread watcher_;
};

// The exit status of a run a signal stopped: 128 + the signal's number.
inline int exit_status_for(int signal_number) {
    return 128 + signal_number;
}

}  // namespace kestrova::cli
