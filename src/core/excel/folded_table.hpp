#pragma once

#include <vector>

#include "core/layout/page_layout.hpp"

namespace kestrova {

// A long table printed in bands side by side to fill the page width repeats its header in
// each band ("Age | Total | Age | Total"). Returns the bands as tables of their own, left to
// right, for a sheet to stack; empty when the table's header does not repeat.
std::vector<layout::Table> unfold_table(const layout::Table& table);

}  // namespace kestrova
