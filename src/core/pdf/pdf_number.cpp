#include "core/pdf/pdf_number.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kestrova {

void append_pdf_number(std::string& out, float value) {
    if (!std::isfinite(value) || value == 0.0f) {
        out += '0';  // also folds -0 into 0
        return;
    }
    // Fixed notation of the largest float needs 39 integer digits and the smallest
    // subnormal about 45 decimals; 128 covers both with the sign.
    std::array<char, 128> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    out.append(buffer.data(), result.ptr);
}

std::string pdf_number(float value) {
    std::string out;
    append_pdf_number(out, value);
    return out;
}

}  // namespace kestrova
