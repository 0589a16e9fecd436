#include "core/split_merge/page_ranges.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

using Pages = std::vector<std::uint32_t>;

struct RangeCase {
    std::string text;
    std::uint32_t highest;
    std::variant<Pages, std::string> expected;  // the pages, or the error text
};

std::variant<Pages, std::string> parse(const RangeCase& c) {
    try {
        return parse_page_ranges(c.text, c.highest);
    } catch (const ConversionError& e) {
        return std::string(e.what());
    }
}

TEST(PageRangesTest, SelectsPagesOrNamesTheFirstBadPiece) {
    const std::string none = "未解析到有效页码";
    const RangeCase cases[] = {
        {"1-3", 10, Pages{1, 2, 3}},
        {" 3 , 1-2 , 3", 10, Pages{1, 2, 3}},  // trimmed, sorted, deduplicated
        {"2-999", 10, Pages{2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {" 4 - 5 ,,, ", 10, Pages{4, 5}},  // halves trimmed, empty pieces skipped
        {"+2, +3-+4", 10, Pages{2, 3, 4}},
        {"007", 10, Pages{7}},
        {"\u3000 6\u00a0", 10, Pages{6}},  // Unicode white space is trimmed too
        {"1, 11, 0", 10, Pages{1}},        // out-of-document numbers are dropped
        {"0-2, 5", 10, Pages{5}},          // a range from 0 selects nothing
        {"4294967294-4294967295", 4294967295u, Pages{4294967294u, 4294967295u}},
        {"5-3", 10, none},
        {"0", 10, none},
        {"", 10, none},
        {" , ", 10, none},
        {"11-20", 10, none},
        {"4294967295", 10, none},
        {"1，3", 10, std::string("页码无效：1，3")},  // the full-width comma is no separator
        {"a-3", 10, std::string("页码范围无效：a-3")},
        {"-3", 10, std::string("页码范围无效：-3")},
        {"1-2-3", 10, std::string("页码范围无效：1-2-3")},
        {"3-", 10, std::string("页码范围无效：3-")},
        {"1-4294967296", 10, std::string("页码范围无效：1-4294967296")},
        {"4294967296", 10, std::string("页码无效：4294967296")},
        {"1 2", 10, std::string("页码无效：1 2")},
        {"+", 10, std::string("页码无效：+")},
        {"-0", 10, std::string("页码范围无效：-0")},
        {"2, x , -5", 10, std::string("页码无效：x")},  // the first bad piece ends the parse
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(parse(c), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace kestrova
