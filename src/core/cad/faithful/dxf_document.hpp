#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cad/dxf_groups.hpp"
#include "core/cad/dxf_text.hpp"

namespace kestrova {

// One record of a DXF section: its kind and its groups in file order, plus the records that
// belong to it (VERTEX of a POLYLINE, ATTRIB of an INSERT). Values point into the file
// bytes the document owns, so memory stays proportional to the file.
struct DxfRecord {
    std::string kind;
    std::vector<DxfGroup> groups;
    // Groups after a 101 marker: an embedded object (MTEXT's columns), read apart because it
    // reuses the record's codes with other meanings.
    std::vector<DxfGroup> embedded;
    std::vector<DxfRecord> followers;

    const DxfGroup* find(int code) const;
    // The first value of the code as a number; fallback when absent or not a number.
    double real(int code, double fallback = 0) const;
    long long integer(int code, long long fallback = 0) const;
    std::string_view text(int code) const;  // raw bytes; empty when absent
};

struct DxfLayerInfo {
    int colour = 7;  // ACI; never negative (a negative number in the file means "off")
    std::optional<std::uint32_t> true_colour;
    bool off = false;
    bool frozen = false;
    std::string line_type = "CONTINUOUS";
    int line_weight = -3;  // hundredths of a millimetre; -3 the default
};

// Dash lengths in drawing units: positive dash, negative gap, zero dot. A pattern longer
// than kMaxDashElements keeps its first elements: drawing programs stop at a dozen, and every
// stroke carries its pattern.
struct DxfLineType {
    std::vector<double> pattern;
    std::size_t elements_left_out = 0;
};
inline constexpr std::size_t kMaxDashElements = 64;

struct DxfTextStyle {
    double height = 0;  // 0: set per text
    double width_factor = 1;
    double oblique = 0;  // degrees
    std::string font;    // font file named in the style
    std::string big_font;
};

struct DxfBlock {
    double base_x = 0;
    double base_y = 0;
    std::vector<DxfRecord> entities;
};

// A whole drawing as the faithful renderer needs it. Names of layers, line types, styles
// and blocks are upper-cased: DXF compares them without case.
struct DxfDocument {
    std::string bytes;  // the file; every DxfGroup points into it
    std::map<std::string, DxfLayerInfo> layers;
    std::map<std::string, DxfLineType> line_types;
    std::map<std::string, DxfTextStyle> styles;
    std::map<std::string, DxfBlock> blocks;
    double line_type_scale = 1;  // $LTSCALE
    std::unique_ptr<DxfTextDecoder> decoder;
    // Readers set at the start of each ENTITIES section. Model space is read from the file
    // again each time it is walked: a drawing of millions of entities is never held as records.
    std::vector<DxfGroupReader> entity_sections;

    // A string value as UTF-8 with the %% codes decoded.
    std::string decode(std::string_view raw) const;
    // Hands each entity of model space (and paper space) to visit in file order, followers
    // attached; the record lives only for the call.
    void for_each_entity(const std::function<void(const DxfRecord&)>& visit) const;
};

std::string upper_name(std::string_view name);

// Parses ASCII or binary DXF; what the file cannot give throws DxfError like the plain reader.
std::unique_ptr<DxfDocument> parse_dxf_document(std::string bytes);
std::unique_ptr<DxfDocument> read_dxf_document(const std::filesystem::path& path);

}  // namespace kestrova
