#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cad/dxf_groups.hpp"

namespace kestrova {

// The entities of a DXF drawing's ENTITIES section, in file order, with only the fields the
// converters use. Coordinates are drawing units, angles degrees.
struct DxfPoint {
    double x = 0;
    double y = 0;
};

struct DxfLine {
    DxfPoint start;
    DxfPoint end;
};

struct DxfCircle {
    DxfPoint centre;
    double radius = 0;
};

struct DxfArc {
    DxfPoint centre;
    double radius = 0;
    double start_angle = 0;
    double end_angle = 0;
};

// LWPOLYLINE (lightweight) or POLYLINE with its VERTEX records.
struct DxfPolyline {
    bool lightweight = false;
    std::vector<DxfPoint> vertices;
};

struct DxfText {
    DxfPoint insert;
    double height = 0;
    std::string value;  // UTF-8
};

// Any other kind (INSERT, MTEXT, SPLINE, ...): counted, not read.
struct DxfSkipped {
    std::string kind;
};

using DxfEntity = std::variant<DxfLine, DxfCircle, DxfArc, DxfPolyline, DxfText, DxfSkipped>;

struct DxfDrawing {
    std::vector<DxfEntity> entities;
};

// Parses ASCII or binary DXF. Anything that is not DXF, is cut short or is inconsistent
// throws DxfError; memory stays proportional to the input.
DxfDrawing parse_dxf(std::string_view bytes);
// Reads the file and parses it; an OS failure throws DxfError with the system's text.
DxfDrawing read_dxf_file(const std::filesystem::path& path);

}  // namespace kestrova
