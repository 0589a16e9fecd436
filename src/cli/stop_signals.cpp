/*
 * Implements StopSignals. The constructor blocks SIGINT and SIGTERM and starts a watcher thread
 * that waits for them. The destructor stops and joins the watcher before restoring the old signal
 * mask, so no signal is taken by this object once it is gone.
 */
#include "cli/stop_signals.hpp"

#include <pthread.h>

#include <cstdlib>
#include <ctime>

namespace kestrova::cli {

StopSignals::StopSignals(CancelFlag& flag) : flag_(flag) {
    sigemptyset(&stopping_);
    sigaddset(&stopping_, SIGINT);
    sigaddset(&stopping_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping_, &previous_);
    watcher_ = std::jthread([this](const std::stop_token& stop) { watch(stop); });
}

StopSignals::~StopSignals() {
    watcher_.request_stop();
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::watch(const std::stop_token& stop) {
    // The wait wakes regularly to see whether the run has ended.
    const timespec tick{0, 100'000'000};
    while (!stop.stop_requested()) {
        const int signal_number = sigtimedwait(&stopping_, nullptr, &tick);
        if (signal_number <= 0) continue;
        int none = 0;
        // Only the first signal is recorded and requests a cancel; received_ keeps that first
        // number.
        if (!received_.compare_exchange_strong(none, signal_number)) {
            std::_Exit(exit_status_for(signal_number));  // asked twice: stop without clean-up
        }
        flag_.request();
    }
}

}  // namespace kestrova::cli
