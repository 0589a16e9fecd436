/*
 * Formats a byte count in bytes, KB, MB or GB, stepping up while the value reaches 1024 and
 * stopping at GB, with one decimal for the larger units.
 */
#include "core/common/byte_size.hpp"

#include <array>
#include <charconv>

namespace kestrova {

std::string describe_byte_size(std::uintmax_t bytes) {
    // Counts below 1 KB are exact and need no decimal.
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* unit = "KB";
    double value = static_cast<double>(bytes) / 1024;
    // Example: 5000000 bytes is 4882.8 KB, then 4.8 MB. Nothing lies beyond GB, so 2048 GB stays
    // "2048.0 GB".
    if (value >= 1024) {
        value /= 1024;
        unit = "MB";
    }
    if (value >= 1024) {
        value /= 1024;
        unit = "GB";
    }
    // to_chars: the decimal point stays a point whatever the locale.
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed, 1)
                         .ptr;
    return std::string(digits.data(), end) + " " + unit;
}

}  // namespace kestrova
