#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova {

// A DXF file that cannot be read; what() is the reason shown to the user.
class DxfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One group-code/value pair. ASCII files give every value as text; binary files give
// strings as text and numbers as numbers.
struct DxfGroup {
    int code = 0;
    std::string_view text;         // raw bytes, not decoded
    std::optional<double> number;  // binary numeric values only
    std::size_t position = 0;      // line (ASCII) or byte offset (binary), for messages

    // The value as a number; a value that is not one throws DxfError.
    double real() const;
    long long integer() const;
    // True for a code-0 group with this value (entity and section markers), spaces aside.
    bool is(std::string_view marker) const;
};

// Reads the pairs of a whole DXF file held in memory, ASCII or binary.
class DxfGroupReader {
  public:
    explicit DxfGroupReader(std::string_view bytes);

    // The next pair; nullopt at the end of the data. A malformed pair throws DxfError.
    std::optional<DxfGroup> next();
    // Skips leading comments and checks that the data begins with a SECTION, which is left
    // for next(); anything else throws DxfError "not a DXF file ...".
    void expect_dxf_start();
    // Hands the pair back so the following next() returns it again.
    void push_back(const DxfGroup& group) { pushed_ = group; }

    bool binary() const { return binary_; }
    std::string where(const DxfGroup& group) const;

  private:
    std::optional<DxfGroup> next_ascii();
    std::optional<DxfGroup> next_binary();
    std::string_view take(std::size_t count, const char* what);

    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    bool binary_ = false;
    bool wide_codes_ = false;  // binary files since R13 store group codes in two bytes
    std::optional<DxfGroup> pushed_;
};

}  // namespace kestrova
