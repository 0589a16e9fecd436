#include "core/excel/cell_value.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

namespace kestrova {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool consume(std::string_view& s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

void trim_spaces(std::string_view& s) {
    // ASCII blanks and the no-break and ideographic spaces extraction leaves around figures.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view blank : {" ", "\t", "\xC2\xA0", "\xE3\x80\x80"}) {
            while (s.starts_with(blank)) s.remove_prefix(blank.size()), changed = true;
            while (s.ends_with(blank)) s.remove_suffix(blank.size()), changed = true;
        }
    }
}

struct Currency {
    std::string_view printed;  // as it appears before the figure
    std::string_view shown;    // as the number format writes it
};

// Longer codes first so "RMB" is not read as something shorter.
constexpr std::array kCurrencies{
    Currency{"RMB", "RMB "},
    Currency{"CNY", "CNY "},
    Currency{"USD", "USD "},
    Currency{"EUR", "EUR "},
    Currency{"GBP", "GBP "},
    Currency{"HKD", "HKD "},
    Currency{"JPY", "JPY "},
    Currency{"US$", "US$"},
    Currency{"HK$", "HK$"},
    Currency{"\xEF\xBF\xA5", "\xEF\xBF\xA5"},  // fullwidth yen
    Currency{"\xC2\xA5", "\xC2\xA5"},          // yen / yuan
    Currency{"\xE2\x82\xAC", "\xE2\x82\xAC"},  // euro
    Currency{"\xC2\xA3", "\xC2\xA3"},          // pound
    Currency{"$", "$"},
};

// The currency before the figure; a sign keeps the space it was printed with ("US$ 12").
std::optional<Currency> take_currency(std::string_view& s, std::string& spaced) {
    for (const Currency& c : kCurrencies) {
        if (consume(s, c.printed)) {
            const std::size_t before = s.size();
            trim_spaces(s);
            if (s.size() < before && !c.shown.ends_with(' ')) {
                spaced = std::string(c.shown) + " ";
                return Currency{c.printed, spaced};
            }
            return c;
        }
    }
    return std::nullopt;
}

// -1, +1, or 0 when no sign.
int take_sign(std::string_view& s) {
    if (consume(s, "-") || consume(s, "\xE2\x88\x92")) return -1;  // hyphen or minus sign
    if (consume(s, "+")) return 1;
    return 0;
}

struct Figure {
    double value = 0;
    bool grouped = false;  // thousands separators
    std::size_t decimals = 0;
};

// Digits with optional comma groups of three and an optional fraction; the whole string.
std::optional<Figure> parse_figure(std::string_view s) {
    const std::size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
    for (char c : fraction) {
        if (!is_digit(c)) return std::nullopt;
    }
    if (whole.empty()) return std::nullopt;

    Figure figure;
    std::string digits;
    const std::size_t first_comma = whole.find(',');
    if (first_comma != std::string_view::npos) {
        if (first_comma == 0 || first_comma > 3) return std::nullopt;
        figure.grouped = true;
        for (std::size_t i = first_comma; i < whole.size(); i += 4) {
            if (whole[i] != ',' || i + 4 > whole.size()) return std::nullopt;
        }
    }
    for (char c : whole) {
        if (c == ',') continue;
        if (!is_digit(c)) return std::nullopt;
        digits += c;
    }
    // "007" is a code, not seven.
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    // A sheet keeps 15 significant digits; longer figures are identifiers.
    std::size_t significant = digits.size() + fraction.size();
    for (std::size_t i = 0; i < digits.size() && digits[i] == '0'; ++i) --significant;
    if (significant > 15) return std::nullopt;

    digits += '.';
    digits += fraction;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), figure.value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    figure.decimals = fraction.size();
    return figure;
}

// How the sign was printed: "-5", "+5" (the plus shown) or "(5)" (negative in brackets).
enum class Sign { None, Minus, Plus, Brackets };

std::string number_format(const Figure& figure, bool percent, const std::optional<Currency>& cur,
                          Sign sign) {
    const bool plain = !percent && !cur && !figure.grouped && figure.decimals == 0;
    if (plain && (sign == Sign::None || sign == Sign::Minus)) return "";
    std::string format = figure.grouped ? "#,##0" : "0";
    if (figure.decimals > 0) format += "." + std::string(figure.decimals, '0');
    if (percent) format += "%";
    if (cur) format = "\"" + std::string(cur->shown) + "\"" + format;
    // Sections: positive;negative;zero.
    if (sign == Sign::Plus) return "+" + format + ";-" + format + ";" + format;
    if (sign == Sign::Brackets) return format + ";(" + format + ")";
    return format;
}

std::optional<CellValue> type_number(std::string_view s) {
    // Accounts print negatives in brackets: "(1,200.00)", "($5)".
    const bool brackets = s.size() > 2 && s.front() == '(' && s.back() == ')';
    if (brackets) {
        s = s.substr(1, s.size() - 2);
        trim_spaces(s);
    }
    int sign = brackets ? 0 : take_sign(s);
    const bool plus = sign > 0;
    trim_spaces(s);
    std::string spaced;
    std::optional<Currency> currency = take_currency(s, spaced);
    if (currency && sign == 0 && !brackets) {
        sign = take_sign(s);  // "$-5" as well as "-$5"
        trim_spaces(s);
    }
    const bool percent = (s.ends_with("%") || s.ends_with("\xEF\xBC\x85"));
    if (percent) {
        s.remove_suffix(s.ends_with("%") ? 1 : 3);
        trim_spaces(s);
        if (currency) return std::nullopt;
    }
    const std::optional<Figure> figure = parse_figure(s);
    if (!figure) return std::nullopt;
    double value = figure->value;
    if ((sign < 0 || brackets) && value != 0) value = -value;
    if (percent) value /= 100;
    const Sign printed = brackets ? Sign::Brackets
                         : plus   ? Sign::Plus
                         : sign   ? Sign::Minus
                                  : Sign::None;
    // "(0)" and "+0" have no sign to show.
    const Sign shown = value == 0 ? Sign::None : printed;
    return CellValue{
        CellValue::Kind::Number, {}, value, number_format(*figure, percent, currency, shown)};
}

// Up to `max` digits and at least one; nullopt otherwise.
std::optional<int> take_int(std::string_view& s, std::size_t max) {
    std::size_t n = 0;
    while (n < s.size() && n < max && is_digit(s[n])) ++n;
    if (n == 0) return std::nullopt;
    int value = 0;
    std::from_chars(s.data(), s.data() + n, value);
    s.remove_prefix(n);
    return value;
}

// Year first, so day and month cannot be swapped: 2024-03-15, 2024/3/15, 2024.3.15,
// 2024年3月15日.
std::optional<CellValue> type_date(std::string_view s) {
    if (s.size() < 8 || !is_digit(s[0])) return std::nullopt;
    const std::optional<int> year = take_int(s, 4);
    if (!year || *year < 1900) return std::nullopt;
    const bool chinese = s.starts_with("\xE5\xB9\xB4");  // 年
    std::string_view separator = chinese ? "\xE5\xB9\xB4" : s.substr(0, 1);
    if (!chinese && separator != "-" && separator != "/" && separator != ".") return std::nullopt;
    s.remove_prefix(separator.size());
    const std::optional<int> month = take_int(s, 2);
    if (!month) return std::nullopt;
    if (!consume(s, chinese ? "\xE6\x9C\x88" : separator)) return std::nullopt;  // 月
    const std::optional<int> day = take_int(s, 2);
    if (!day) return std::nullopt;
    if (chinese) consume(s, "\xE6\x97\xA5");  // 日
    if (!s.empty()) return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year},
                              std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    // Sheet day serials count from 1899-12-30 for every date after February 1900.
    const auto serial = (sys_days{date} - sys_days{1899y / December / 30}).count();
    return CellValue{CellValue::Kind::Date, {}, static_cast<double>(serial), "yyyy-mm-dd"};
}

}  // namespace

CellValue type_cell_value(std::string_view text) {
    std::string_view s = text;
    trim_spaces(s);
    if (!s.empty()) {
        if (auto date = type_date(s)) return *date;
        if (auto number = type_number(s)) return *number;
    }
    return CellValue{CellValue::Kind::Text, std::string(text), 0, ""};
}

}  // namespace kestrova
