#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/common/file_handle.hpp"

namespace kestrova {

// An anonymous temporary file that output too large to keep in memory is appended to and read
// back from in slices; the system removes it when it is closed, also when the run fails.
// Failures throw ConversionError with the OS description.
class SpoolFile {
  public:
    SpoolFile();

    void append(std::string_view bytes);
    std::uint64_t size() const { return size_; }

    // Hands the bytes [offset, offset + length) to chunk, a block at a time.
    void read(std::uint64_t offset, std::uint64_t length,
              const std::function<void(std::string_view)>& chunk) const;

  private:
    FileHandle file_;
    std::uint64_t size_ = 0;
};

}  // namespace kestrova
