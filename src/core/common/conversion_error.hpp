#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrova {

// A conversion failure whose what() is the exact text the user sees.
class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

// Fails with the OS's own description of the error.
[[noreturn]] inline void throw_os_error(std::error_code error) {
    throw ConversionError(error.message());
}

// The same for an errno value; 0 (a call that failed without saying why) reads as EIO.
[[noreturn]] inline void throw_os_error(int error) {
    throw_os_error(std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

}  // namespace kestrova
