/*
 * Checks type_cell_value against a table of printed strings. A figure becomes a Number with its
 * value and a number format that prints it back the way it was shown, an unambiguous date becomes
 * a Date serial with a yyyy-mm-dd format, and anything else stays Text exactly as given. The cases
 * cover signs, brackets, thousands groups, percentages and currencies before the figure, and then
 * strings that look numeric but must stay text.
 */
#include "core/excel/cell_value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

using Kind = CellValue::Kind;

// One expectation; number and format are compared only for non-text kinds, so text cases leave
// them at 0 and empty.
struct Case {
    std::string text;
    Kind kind;
    double number;
    std::string format;
};

TEST(CellValue, TypesFiguresAsPrintedAndKeepsTheRestAsText) {
    // Decimals set the places in the format (0.5 gives 0.0, 3.25 gives 0.00), and plain integers
    // need none; percentages are stored divided by 100, so 12.5% is 0.125; dates are day serials,
    // 2024-03-15 being 45366 and 2024/3/5, ten days earlier, 45356; 1900-03-01 is 61, which counts
    // a 29 February in 1900.
    const Case cases[] = {
        // Plain figures.
        {"42", Kind::Number, 42, ""},
        {"0", Kind::Number, 0, ""},
        {"0.5", Kind::Number, 0.5, "0.0"},
        {" 3.25 ", Kind::Number, 3.25, "0.00"},
        {"-17", Kind::Number, -17, ""},
        {"\xE2\x88\x92"
         "2.5",
         Kind::Number, -2.5, "0.0"},  // minus sign
        // A printed plus stays shown; accounts' negatives in brackets stay in brackets.
        {"+8", Kind::Number, 8, "+0;-0;0"},
        {"+1,234.5", Kind::Number, 1234.5, "+#,##0.0;-#,##0.0;#,##0.0"},
        {"+12.5%", Kind::Number, 0.125, "+0.0%;-0.0%;0.0%"},
        {"(78)", Kind::Number, -78, "0;(0)"},
        {"(1,200.00)", Kind::Number, -1200, "#,##0.00;(#,##0.00)"},
        {"($5)", Kind::Number, -5, "\"$\"0;(\"$\"0)"},
        {"(0)", Kind::Number, 0, ""},
        {"+0", Kind::Number, 0, ""},
        // Thousands groups.
        {"1,234", Kind::Number, 1234, "#,##0"},
        {"12,345,678.90", Kind::Number, 12345678.9, "#,##0.00"},
        {"-1,000", Kind::Number, -1000, "#,##0"},
        // Percentages.
        {"12.5%", Kind::Number, 0.125, "0.0%"},
        {"-3%", Kind::Number, -0.03, "0%"},
        {"50\xEF\xBC\x85", Kind::Number, 0.5, "0%"},  // fullwidth percent
        // Currencies before the figure, the sign on either side.
        {"$1,200.50", Kind::Number, 1200.5, "\"$\"#,##0.00"},
        {"-$5", Kind::Number, -5, "\"$\"0"},
        {"$-5", Kind::Number, -5, "\"$\"0"},
        {"\xC2\xA5"
         "88",
         Kind::Number, 88, "\"\xC2\xA5\"0"},
        {"\xEF\xBF\xA5"
         "3,000",
         Kind::Number, 3000, "\"\xEF\xBF\xA5\"#,##0"},
        {"\xE2\x82\xAC"
         "9.99",
         Kind::Number, 9.99, "\"\xE2\x82\xAC\"0.00"},
        {"\xC2\xA3"
         "7",
         Kind::Number, 7, "\"\xC2\xA3\"0"},
        {"RMB 1,000", Kind::Number, 1000, "\"RMB \"#,##0"},
        {"CNY2.50", Kind::Number, 2.5, "\"CNY \"0.00"},
        {"USD 10", Kind::Number, 10, "\"USD \"0"},
        {"US$ 12", Kind::Number, 12, "\"US$ \"0"},  // the space as printed
        {"$ 1,000", Kind::Number, 1000, "\"$ \"#,##0"},
        // Dates whose order cannot be mistaken.
        {"2024-03-15", Kind::Date, 45366, "yyyy-mm-dd"},
        {"2024/3/5", Kind::Date, 45356, "yyyy-mm-dd"},
        {"2024\xE5\xB9\xB4"
         "3\xE6\x9C\x88"
         "15\xE6\x97\xA5",
         Kind::Date, 45366, "yyyy-mm-dd"},
        {"1900-03-01", Kind::Date, 61, "yyyy-mm-dd"},
        // Text: codes, ambiguous dates, impossible dates, broken groups, words.
        {"007", Kind::Text, 0, ""},
        {"03/04/2024", Kind::Text, 0, ""},
        {"2024-02-30", Kind::Text, 0, ""},
        {"2024-13-01", Kind::Text, 0, ""},
        {"1,23", Kind::Text, 0, ""},
        {"1234,567", Kind::Text, 0, ""},
        {",123", Kind::Text, 0, ""},
        {"1.", Kind::Text, 0, ""},
        {".5", Kind::Text, 0, ""},
        {"1.2.3", Kind::Text, 0, ""},
        {"12 apples", Kind::Text, 0, ""},
        {"$", Kind::Text, 0, ""},
        {"-", Kind::Text, 0, ""},
        {"$5%", Kind::Text, 0, ""},
        {"--5", Kind::Text, 0, ""},
        {"(5", Kind::Text, 0, ""},
        {"()", Kind::Text, 0, ""},
        {"(-5)", Kind::Text, 0, ""},
        {"(95% CI)", Kind::Text, 0, ""},
        {"1234567890123456", Kind::Text, 0, ""},  // 16 digits: an identifier
        {"", Kind::Text, 0, ""},
        {"\xE4\xB8\xAD\xE6\x96\x87", Kind::Text, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CellValue value = type_cell_value(c.text);
        EXPECT_EQ(value.kind, c.kind);
        if (c.kind == Kind::Text) {
            // Text must come back untouched, surrounding spaces included; for numbers
            // EXPECT_DOUBLE_EQ allows only a few ulps, so 12345678.9 must parse to the same double
            // as the literal.
            EXPECT_EQ(value.text, c.text);  // exactly as extracted
        } else {
            EXPECT_DOUBLE_EQ(value.number, c.number);
            EXPECT_EQ(value.format, c.format);
        }
    }
}

}  // namespace
}  // namespace kestrova
