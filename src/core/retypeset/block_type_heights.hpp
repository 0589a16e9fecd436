#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace kestrova {

// A block of text is set in one size, but the engine estimates the heights of each row on its
// own, a few percent apart, and a row without ascenders or descenders may get neither. Readers
// of a text layer split a paragraph wherever two neighbouring lines differ in size by more than
// a few percent, and then read the pieces of two columns in turn. The lines of one of the
// engine's blocks whose type height is within this share of the block's median take the
// block's heights; a heading set larger keeps its own.
inline constexpr double kSameTypeShare = 0.15;

// One text line as the engine estimates it: its block, counted in reading order, and the
// heights of its type above and below the baseline (above is 0 when unknown).
struct LineType {
    int block = 0;
    double above = 0;
    double below = 0;
};

// The heights a line is placed with, above and below its baseline.
struct TypeHeights {
    double above = 0;
    double below = 0;
};

namespace block_type_detail {
inline double lower_median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<long>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
}  // namespace block_type_detail

// Per line (the lines of a block are neighbours), the heights its block gives it: the medians
// of the lines that agree, when two or more do. None for a line that keeps its own.
inline std::vector<std::optional<TypeHeights>> block_type_heights(
    const std::vector<LineType>& lines) {
    using block_type_detail::lower_median;
    std::vector<std::optional<TypeHeights>> heights(lines.size());
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t last = first + 1;
        while (last < lines.size() && lines[last].block == lines[first].block) ++last;
        std::vector<double> known;
        for (std::size_t i = first; i < last; ++i) {
            if (lines[i].above > 0) known.push_back(lines[i].above);
        }
        std::vector<std::size_t> agreeing;
        std::vector<double> above;
        std::vector<double> below;
        if (!known.empty()) {
            const double median = lower_median(known);
            for (std::size_t i = first; i < last; ++i) {
                if (lines[i].above > 0 &&
                    std::abs(lines[i].above - median) <= kSameTypeShare * median) {
                    agreeing.push_back(i);
                    above.push_back(lines[i].above);
                    below.push_back(lines[i].below);
                }
            }
        }
        if (agreeing.size() >= 2) {
            const TypeHeights block{lower_median(above), lower_median(below)};
            for (const std::size_t i : agreeing) heights[i] = block;
        }
        first = last;
    }
    return heights;
}

}  // namespace kestrova
