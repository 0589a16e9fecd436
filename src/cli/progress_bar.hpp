#pragma once

#include "service/progress.hpp"

namespace kestrova::cli {

// A one-line progress bar on stderr for interactive use; does nothing when disabled.
class ProgressBar {
  public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    void update(const ProgressEvent& event);
    void finish();

  private:
    bool enabled_;
    bool drawn_ = false;
};

}  // namespace kestrova::cli
