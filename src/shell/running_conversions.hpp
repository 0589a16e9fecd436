#pragma once

#include <atomic>

namespace kestrova::shell {

// How many conversions are running now. cmd_convert counts itself in and out on the worker
// threads; the window reads the count when it is asked to close.
class RunningConversions {
  public:
    // Counts one conversion for as long as it lives.
    class Entry {
      public:
        explicit Entry(std::atomic<int>& count) : count_(&count) { count_->fetch_add(1); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() { count_->fetch_sub(1); }

      private:
        std::atomic<int>* count_;
    };

    Entry enter() { return Entry(count_); }
    bool any() const { return count_.load() > 0; }

  private:
    std::atomic<int> count_{0};
};

}  // namespace kestrova::shell
