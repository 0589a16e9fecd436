#pragma once

#include <Error.h>

#include <string>

namespace kestrova {

// Poppler reports through one process-wide callback. While an object of this class lives, the
// messages poppler gives on this thread are recorded in it; messages outside any such object
// are dropped. Works for the document interface and for the output-device interface alike.
class PopplerMessages {
  public:
    PopplerMessages();
    ~PopplerMessages();
    PopplerMessages(const PopplerMessages&) = delete;
    PopplerMessages& operator=(const PopplerMessages&) = delete;

    // The failure with poppler's last word on it, without its "error (offset): " prefix.
    std::string describe(std::string what) const;

  private:
    std::string* previous_;
    std::string last_;
};

// Records one message of poppler's low-level error callback, formatted like the document
// interface formats it ("error (offset): text").
void record_poppler_error(long long offset, const char* message);

// The same in the shape of the output-device interface's error callback, to give to
// GlobalParamsIniter.
void record_poppler_core_error(ErrorCategory category, Goffset offset, const char* message);

}  // namespace kestrova
