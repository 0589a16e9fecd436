#pragma once

#include <stdexcept>
#include <string>

namespace kestrova {

// A conversion failure whose what() is the exact text the user sees.
class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kestrova
