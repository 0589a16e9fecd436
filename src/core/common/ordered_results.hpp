#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kestrova {

// Work items 0..count-1 shared out among threads, and their results taken back in item order
// by the thread that waits for them. A failure stops the handing out, so the other threads
// finish what they hold and end; the waiting side sees the failure when it reaches that item.
template <typename Result>
class OrderedResults {
  public:
    explicit OrderedResults(std::size_t count) : slots_(count) {}
    OrderedResults(const OrderedResults&) = delete;
    OrderedResults& operator=(const OrderedResults&) = delete;

    // The next item nobody holds, or nothing when all are handed out or the run has stopped.
    std::optional<std::size_t> claim() {
        const std::lock_guard lock(mutex_);
        if (stopped_ || next_ >= slots_.size()) return std::nullopt;
        return next_++;
    }

    void publish(std::size_t item, Result result) {
        {
            const std::lock_guard lock(mutex_);
            slots_[item].result.emplace(std::move(result));
        }
        ready_.notify_all();
    }

    void fail(std::size_t item, std::exception_ptr error) {
        {
            const std::lock_guard lock(mutex_);
            slots_[item].error = std::move(error);
            stopped_ = true;
        }
        ready_.notify_all();
    }

    // Hands out nothing more.
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }

    // Waits for the item's result; rethrows its failure. Only items that were claimed ever
    // arrive, and a failure stops the claims only past the failed item, so waiting in item
    // order never waits for nothing.
    Result take(std::size_t item) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[item];
        ready_.wait(lock, [&slot] { return slot.result || slot.error; });
        if (slot.error) std::rethrow_exception(slot.error);
        Result result = std::move(*slot.result);
        slot.result.reset();
        return result;
    }

  private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;
    bool stopped_ = false;
};

}  // namespace kestrova
