#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Appends DXF group-code/value pairs as text lines ending in a line feed.
class DxfGroupWriter {
  public:
    explicit DxfGroupWriter(std::string& out) : out_(out) {}

    void text(int code, std::string_view value);
    void integer(int code, long long value);
    // Up to six decimals, trailing zeros dropped but one kept ("12.5", "0.0"); never an exponent.
    void real(int code, double value);
    // x, y and z under code, code + 10 and code + 20 (10/20/30, 11/21/31, ...).
    void point(int code, double x, double y);

  private:
    std::string& out_;
};

std::string format_dxf_real(double value);

}  // namespace kestrova
