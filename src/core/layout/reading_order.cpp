#include "core/layout/reading_order.hpp"

#include <algorithm>
#include <numeric>

namespace kestrova::layout {
namespace {

using Indexes = std::vector<int>;

// Groups separated by free gaps along one axis, in increasing order.
std::vector<Indexes> split(const std::vector<Rect>& boxes, const Indexes& items, bool along_x,
                           double min_gap) {
    Indexes sorted = items;
    auto lo = [&](int i) { return along_x ? boxes[i].x0 : boxes[i].y0; };
    auto hi = [&](int i) { return along_x ? boxes[i].x1 : boxes[i].y1; };
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return lo(a) < lo(b); });
    std::vector<Indexes> groups;
    double reach = 0;
    for (int i : sorted) {
        if (groups.empty() || lo(i) - reach >= min_gap) {
            groups.push_back({});
            reach = hi(i);
        }
        groups.back().push_back(i);
        reach = std::max(reach, hi(i));
    }
    return groups;
}

Rect bounds(const std::vector<Rect>& boxes, const Indexes& items) {
    Rect r = boxes[items.front()];
    for (int i : items) {
        r.x0 = std::min(r.x0, boxes[i].x0);
        r.y0 = std::min(r.y0, boxes[i].y0);
        r.x1 = std::max(r.x1, boxes[i].x1);
        r.y1 = std::max(r.y1, boxes[i].y1);
    }
    return r;
}

// Columns only when each is a real share of the band and they stand side by side; a narrow
// label column beside its values is read row by row instead.
std::vector<Indexes> columns_of(const std::vector<Rect>& boxes, const Indexes& items,
                                double min_gutter) {
    auto groups = split(boxes, items, true, min_gutter);
    if (groups.size() < 2) return {items};
    const Rect band = bounds(boxes, items);
    for (const Indexes& group : groups) {
        if (bounds(boxes, group).width() < 0.2 * band.width()) return {items};
    }
    // Columns stand side by side: neighbours share most of their height.
    for (std::size_t i = 1; i < groups.size(); ++i) {
        const Rect a = bounds(boxes, groups[i - 1]);
        const Rect b = bounds(boxes, groups[i]);
        const double shared = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        if (shared < 0.5 * std::min(a.height(), b.height())) return {items};
    }
    return groups;
}

// Order inside one column: strips top to bottom, side-by-side parts of a strip left to right.
void order_within(const std::vector<Rect>& boxes, const Indexes& items, Indexes& out,
                  int depth = 0) {
    if (items.size() <= 1 || depth > 8) {
        Indexes sorted = items;
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return boxes[a].y0 != boxes[b].y0 ? boxes[a].y0 < boxes[b].y0
                                              : boxes[a].x0 < boxes[b].x0;
        });
        out.insert(out.end(), sorted.begin(), sorted.end());
        return;
    }
    auto strips = split(boxes, items, false, 0.01);
    if (strips.size() > 1) {
        for (const Indexes& strip : strips) order_within(boxes, strip, out, depth + 1);
        return;
    }
    auto parts = split(boxes, items, true, 0.01);
    if (parts.size() > 1) {
        for (const Indexes& part : parts) order_within(boxes, part, out, depth + 1);
        return;
    }
    order_within(boxes, items, out, 9);  // overlapping: top to bottom
}

}  // namespace

RegionOrder order_regions(const std::vector<Rect>& regions, double min_gutter) {
    RegionOrder result;
    result.band_of.assign(regions.size(), 0);
    result.column_of.assign(regions.size(), 0);
    if (regions.empty()) return result;
    Indexes all(regions.size());
    std::iota(all.begin(), all.end(), 0);
    // Strips between free horizontal gaps; neighbouring strips that share a gutter form one
    // band, so that paragraph breaks level in both columns do not cut the columns apart.
    const auto strips = split(regions, all, false, 0.01);
    std::vector<Indexes> bands;
    for (const Indexes& strip : strips) {
        if (!bands.empty()) {
            Indexes joined = bands.back();
            joined.insert(joined.end(), strip.begin(), strip.end());
            const auto cols = columns_of(regions, joined, min_gutter);
            if (cols.size() > 1) {
                bands.back() = std::move(joined);
                continue;
            }
        }
        bands.push_back(strip);
    }
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto cols = columns_of(regions, bands[b], min_gutter);
        result.band_columns.push_back(static_cast<int>(cols.size()));
        result.column_boxes.emplace_back();
        for (std::size_t c = 0; c < cols.size(); ++c) {
            result.column_boxes.back().push_back(bounds(regions, cols[c]));
            Indexes ordered;
            order_within(regions, cols[c], ordered);
            for (int i : ordered) {
                result.band_of[i] = static_cast<int>(b);
                result.column_of[i] = static_cast<int>(c);
                result.order.push_back(i);
            }
        }
    }
    return result;
}

}  // namespace kestrova::layout
