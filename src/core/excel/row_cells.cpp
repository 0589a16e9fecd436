/*
 * Splits one line of extracted text into the cells of a table row, choosing the cutting rule from
 * what the line holds: tabs win over runs of spaces, and a line with neither comes back whole.
 */
#include "core/excel/row_cells.hpp"

#include "core/common/text.hpp"

namespace kestrova {
namespace {

// Every tab cuts, so n tabs give n + 1 cells: "a\t\tb" gives "a", "", "b", and a trailing tab adds
// an empty last cell.
std::vector<std::string> split_at_tabs(std::string_view line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        const std::size_t stop = tab == std::string_view::npos ? line.size() : tab;
        cells.emplace_back(trim_unicode_whitespace(line.substr(start, stop - start)));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return cells;
}

// Only U+0020 separates: a single space stays inside its cell.
std::vector<std::string> split_at_space_runs(std::string_view line) {
    std::vector<std::string> cells;
    const auto keep = [&](std::string_view piece) {
        const std::string_view trimmed = trim_unicode_whitespace(piece);
        if (!trimmed.empty()) cells.emplace_back(trimmed);
    };
    std::size_t start = 0;
    std::size_t pos = 0;
    // Each match ends a piece and the scan then skips the whole run of spaces: "a  b   c" gives
    // "a", "b", "c".
    while ((pos = line.find("  ", pos)) != std::string_view::npos) {
        keep(line.substr(start, pos - start));
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) pos = line.size();
        start = pos;
    }
    keep(line.substr(start));
    return cells;
}

}  // namespace

std::vector<std::string> split_row_cells(std::string_view line) {
    if (line.find('\t') != std::string_view::npos) return split_at_tabs(line);
    if (line.find("  ") == std::string_view::npos) return {std::string(line)};
    return split_at_space_runs(line);
}

}  // namespace kestrova
