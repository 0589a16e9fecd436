#include "core/layout/label_groups.hpp"

#include <algorithm>

namespace kestrova::layout {

double LabelGroup::space_above(std::size_t row) const {
    if (row == 0 || row >= rows.size()) return 0;
    return std::max(0.0, rows[row].top() - rows[row - 1].bottom());
}

std::vector<LabelGroup> group_labels(const std::vector<FloatingText>& labels) {
    std::vector<LabelGroup> groups;
    std::vector<std::size_t> upright;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].rotation != 0 || labels[i].line.runs.empty()) {
            groups.push_back({{}, i, labels[i].box.x0, labels[i].box.x1});
        } else {
            upright.push_back(i);
        }
    }
    const auto size_of = [&](std::size_t i) {
        double size = 1;
        for (const TextRun& r : labels[i].line.runs) size = std::max(size, r.font_size);
        return size;
    };
    const auto baseline = [&](std::size_t i) { return labels[i].line.baseline; };
    std::stable_sort(upright.begin(), upright.end(),
                     [&](std::size_t a, std::size_t b) { return baseline(a) < baseline(b); });
    std::vector<LabelRow> rows;
    for (std::size_t i = 0; i < upright.size();) {
        // Labels whose baselines lie within a fifth of their size of the first one's.
        const double first = baseline(upright[i]);
        std::size_t j = i;
        while (j < upright.size() && baseline(upright[j]) - first <= 0.2 * size_of(upright[j])) {
            ++j;
        }
        std::vector<std::size_t> line(upright.begin() + static_cast<long>(i),
                                      upright.begin() + static_cast<long>(j));
        std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
            return labels[a].box.x0 < labels[b].box.x0;
        });
        // Labels that overlap across go to rows of their own on the same line.
        const std::size_t first_row = rows.size();
        for (const std::size_t label : line) {
            const Rect& box = labels[label].box;
            auto row = std::find_if(rows.begin() + static_cast<long>(first_row), rows.end(),
                                    [&](const LabelRow& r) { return box.x0 >= r.x1 + 1; });
            if (row == rows.end()) {
                rows.push_back({{}, first, box.x0, box.x1, 0});
                row = rows.end() - 1;
            }
            row->labels.push_back(label);
            row->x1 = box.x1;
            row->pitch = std::max(row->pitch, 1.2 * size_of(label));
        }
        i = j;
    }
    // A row joins the box of the row just above it when it overlaps that box across and starts
    // below its last line. Text between them (a label of another drawing) keeps them apart, so
    // that the boxes follow the page's order.
    const std::size_t first_box = groups.size();
    for (LabelRow& row : rows) {
        bool joined = false;
        if (groups.size() > first_box) {
            LabelGroup& box = groups.back();
            const double gap = row.top() - box.rows.back().bottom();
            if (row.x0 < box.x1 && row.x1 > box.x0 && gap >= -0.5 && gap <= 3 * row.pitch) {
                box.x0 = std::min(box.x0, row.x0);
                box.x1 = std::max(box.x1, row.x1);
                box.rows.push_back(std::move(row));
                joined = true;
            }
        }
        if (!joined) {
            const double x0 = row.x0;
            const double x1 = row.x1;
            groups.push_back({{std::move(row)}, 0, x0, x1});
        }
    }
    for (std::size_t g = first_box; g < groups.size(); ++g) {
        std::size_t first = labels.size();
        for (const LabelRow& row : groups[g].rows) {
            for (const std::size_t label : row.labels) first = std::min(first, label);
        }
        groups[g].first = first;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const LabelGroup& a, const LabelGroup& b) { return a.first < b.first; });
    return groups;
}

}  // namespace kestrova::layout
