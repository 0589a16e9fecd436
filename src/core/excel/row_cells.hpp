#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Cells of one table row: cut at tabs (empty cells kept) when the line has any, else at runs of
// two or more spaces (empty pieces dropped); a line without either is one cell, unchanged.
std::vector<std::string> split_row_cells(std::string_view line);

}  // namespace kestrova
