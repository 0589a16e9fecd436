#pragma once

#include <vector>

#include "core/layout/page_model.hpp"

namespace kestrova::layout {

// Regions of a page (text blocks, tables, figures) put in reading order. The page is cut into
// bands top to bottom; a band whose regions leave a vertical gutter free from top to bottom is
// read column by column, left column first.
struct RegionOrder {
    std::vector<int> order;                       // region indexes in reading order
    std::vector<int> band_of;                     // per region
    std::vector<int> column_of;                   // per region: column within its band, from 0
    std::vector<int> band_columns;                // per band: how many columns
    std::vector<std::vector<Rect>> column_boxes;  // per band, left to right
};

// min_gutter: the narrowest gap between columns, points.
RegionOrder order_regions(const std::vector<Rect>& regions, double min_gutter);

}  // namespace kestrova::layout
