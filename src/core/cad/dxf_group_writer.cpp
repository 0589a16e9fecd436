/*
 * Serialises DXF group pairs into a caller-owned string, the code as decimal text on one line and
 * the value on the next. integer, real and point all go through text, and reals go through
 * format_dxf_real so they are written in fixed-point form.
 */
#include "core/cad/dxf_group_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kestrova {

std::string format_dxf_real(double value) {
    // Non-finite values and values smaller than half a millionth become plain 0.0, so -3e-7 prints
    // as "0.0" instead of "-0.000000".
    if (!std::isfinite(value) || std::fabs(value) < 5e-7) value = 0.0;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 6);
    // A failed conversion yields "0.0" instead of partial text.
    if (result.ec != std::errc{}) return "0.0";
    std::string text(buffer.data(), result.ptr);
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

void DxfGroupWriter::text(int code, std::string_view value) {
    out_ += std::to_string(code);
    out_ += '\n';
    out_ += value;
    out_ += '\n';
}

void DxfGroupWriter::integer(int code, long long value) {
    text(code, std::to_string(value));
}

void DxfGroupWriter::real(int code, double value) {
    text(code, format_dxf_real(value));
}

void DxfGroupWriter::point(int code, double x, double y) {
    real(code, x);
    real(code + 10, y);
    real(code + 20, 0.0);
}

}  // namespace kestrova
