#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/common/cancel_flag.hpp"

namespace kestrova {

// The cancel flags of the conversions in progress, by task id, so that a cancel command sent
// from another thread reaches the run. Runs sharing a task id are all stopped by one cancel.
class RunningConversions {
  public:
    // One run's entry: its flag is listed while the entry lives.
    class Entry {
      public:
        Entry(RunningConversions& owner, std::string task_id);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        const CancelFlag& flag() const { return *flag_; }

      private:
        RunningConversions& owner_;
        std::unique_ptr<CancelFlag> flag_;
        std::multimap<std::string, CancelFlag*, std::less<>>::iterator position_;
    };

    // Asks every run with this task id to stop; false when none is running.
    bool cancel(std::string_view task_id);

    // Whether any conversion is in progress (the window asks before closing then).
    bool any();

  private:
    std::mutex mutex_;
    std::multimap<std::string, CancelFlag*, std::less<>> running_;
};

}  // namespace kestrova
