#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// What a table cell's text becomes in a sheet: a number (dates are numbers too, as day
// serials) with the number format that shows it as printed, or the text itself.
struct CellValue {
    enum class Kind { Text, Number, Date };
    Kind kind = Kind::Text;
    std::string text;    // Text: the cell text exactly as extracted
    double number = 0;   // Number, Date
    std::string format;  // Number, Date: the sheet's number format; empty: General
};

// Numbers: integers, decimals, comma thousands groups, a leading sign, a trailing percent,
// a currency sign or code before (¥ ￥ $ € £ RMB CNY USD ...). Dates only when the order of
// day and month cannot be mistaken (2024-03-15, 2024/3/15, 2024年3月15日). Anything else, and
// numbers a sheet would change (leading zeros, more than 15 digits), stay text.
CellValue type_cell_value(std::string_view text);

}  // namespace kestrova
