/*
 * Builds complete ASCII DXF files from group-code pairs for tests. Small builders return layer,
 * line-type, block and insert records, and `DxfParts` collects the pairs for each section.
 * `dxf_file` then wraps those parts in the fixed section frame and converts the result with
 * `ascii_dxf`. `operator+` and `with` combine records before they go into the parts.
 */
#pragma once

// Whole DXF drawings with tables and blocks, written by the faithful renderer's tests.

#include <string>
#include <vector>

#include "cad/dxf_fixtures.hpp"

namespace kestrova::testing {

// Takes the left operand by value and appends the right to it, so records chain as `dxf_block(...)
// + dxf_insert(...)` without changing the caller's left operand.
inline DxfPairs operator+(DxfPairs a, const DxfPairs& b) {
    a += b;
    return a;
}

struct DxfParts {
    DxfPairs header;    // $VARIABLE pairs
    DxfPairs tables;    // LAYER / LTYPE / STYLE records
    DxfPairs blocks;    // BLOCK ... ENDBLK records
    DxfPairs entities;  // model space
};

inline DxfPairs dxf_layer(const std::string& name, int colour, int flags = 0,
                          const std::string& line_type = "CONTINUOUS", int weight = -3) {
    // The flags pair is written before the colour and line-type pairs. With the defaults, a layer
    // gets flags 0, the CONTINUOUS line type and lineweight code -3.
    return {{0, "LAYER"},
            {2, name},
            {70, std::to_string(flags)},
            {62, std::to_string(colour)},
            {6, line_type},
            {370, std::to_string(weight)}};
}

inline DxfPairs dxf_ltype(const std::string& name, const std::vector<double>& pattern) {
    // Group 40 holds the sum of the absolute element lengths. For example, {6, -3} gives a total
    // of 9 and a count of 2 at group 73, then the pairs 49 6 and 49 -3, each followed by 74 0.
    // Negative elements keep their sign in their 49 pair.
    double total = 0;
    for (const double d : pattern) total += d < 0 ? -d : d;
    DxfPairs pairs{
        {0, "LTYPE"},    {2, name}, {70, "0"}, {72, "65"}, {73, std::to_string(pattern.size())},
        {40, num(total)}};
    for (const double d : pattern) pairs += DxfPairs{{49, num(d)}, {74, "0"}};
    return pairs;
}

inline DxfPairs dxf_block(const std::string& name, const DxfPairs& entities, double bx = 0,
                          double by = 0) {
    // The block header sits on layer 0 with its base point (bx, by) at groups 10 and 20. The
    // entities follow unchanged, and ENDBLK closes the block.
    DxfPairs pairs{{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, num(bx)}, {20, num(by)}};
    pairs += entities;
    pairs += DxfPairs{{0, "ENDBLK"}, {8, "0"}};
    return pairs;
}

inline DxfPairs dxf_insert(const std::string& block, double x, double y, double scale = 1,
                           double rotation = 0) {
    // One scale value fills both 41 and 42, so inserts built here are always scaled the same in x
    // and y. The rotation goes to group 50.
    return {{0, "INSERT"}, {8, "0"},         {2, block},       {10, num(x)},
            {20, num(y)},  {41, num(scale)}, {42, num(scale)}, {50, num(rotation)}};
}

// Appends pairs to the first entity of the list (after its kind).
inline DxfPairs with(DxfPairs entity, const DxfPairs& extra) {
    // `entity` must hold at least its kind pair, because the insert position is one past `begin`.
    // The extra pairs land before the layer and every later code.
    entity.insert(entity.begin() + 1, extra.begin(), extra.end());
    return entity;
}

inline std::string dxf_file(const DxfParts& parts, const std::string& version = "AC1027") {
    // Sections come in the fixed order HEADER, TABLES, BLOCKS, ENTITIES, then EOF. `$ACADVER` is
    // always the first header variable. Every record in `parts.tables` sits inside one TABLE named
    // LTYPE, which one ENDTAB closes.
    DxfPairs pairs{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}};
    pairs += parts.header;
    pairs += DxfPairs{{0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}};
    pairs += parts.tables;
    pairs += DxfPairs{{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}};
    pairs += parts.blocks;
    pairs += DxfPairs{{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}};
    pairs += parts.entities;
    pairs += DxfPairs{{0, "ENDSEC"}, {0, "EOF"}};
    return ascii_dxf(pairs);
}

}  // namespace kestrova::testing
