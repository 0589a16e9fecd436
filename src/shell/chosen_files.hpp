#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrova::shell {

// The files the user has handed the window, through the open dialog or by dropping them.
// Commands that read a file's contents for the page (page thumbnails) read only these, so that
// the page cannot look into files the user never chose. Filled on the main thread, read from
// command threads.
class ChosenFiles {
  public:
    void add(const std::vector<std::string>& paths);
    bool contains(const std::string& path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace kestrova::shell
