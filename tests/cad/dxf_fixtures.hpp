/*
 * Builds DXF group-code/value pairs for test drawings and writes them as ASCII or binary files.
 * Each entity builder returns the pairs of one entity on layer 0 with zero Z. The lists are
 * chained with +=, then wrapped by dxf_drawing in HEADER, TABLES and ENTITIES sections that end in
 * EOF. The result goes to ascii_dxf or binary_dxf, so one drawing can reach the reader in several
 * encodings.
 */
#pragma once

// DXF drawings written by the tests, as ASCII or binary files.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::testing {

using DxfPair = std::pair<int, std::string>;
using DxfPairs = std::vector<DxfPair>;

// Gives the shortest text that reads back to the same double, e.g. 3 becomes "3" and 2.5 becomes
// "2.5".
inline std::string num(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Errors are ignored. A rejected text, including one with a leading '+' or a space, leaves 0, and
// "1,5" gives 1 because parsing stops at the comma.
inline double parse_num(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

inline DxfPairs& operator+=(DxfPairs& a, const DxfPairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline DxfPairs dxf_line(double x1, double y1, double x2, double y2) {
    return {{0, "LINE"}, {8, "0"},      {10, num(x1)}, {20, num(y1)},
            {30, "0"},   {11, num(x2)}, {21, num(y2)}, {31, "0"}};
}
inline DxfPairs dxf_circle(double cx, double cy, double r) {
    return {{0, "CIRCLE"}, {8, "0"}, {10, num(cx)}, {20, num(cy)}, {30, "0"}, {40, num(r)}};
}
inline DxfPairs dxf_arc(double cx, double cy, double r, double start, double end) {
    return {{0, "ARC"}, {8, "0"},     {10, num(cx)},    {20, num(cy)},
            {30, "0"},  {40, num(r)}, {50, num(start)}, {51, num(end)}};
}
// The count at index 2 comes from the vector size; tests overwrite that pair to declare a wrong
// count.
inline DxfPairs dxf_lwpolyline(const std::vector<std::pair<double, double>>& vertices) {
    DxfPairs pairs{{0, "LWPOLYLINE"}, {8, "0"}, {90, std::to_string(vertices.size())}, {70, "0"}};
    for (const auto& [x, y] : vertices) pairs += DxfPairs{{10, num(x)}, {20, num(y)}};
    return pairs;
}
inline DxfPairs dxf_polyline(const std::vector<std::pair<double, double>>& vertices) {
    // Flag 66 says vertices follow. The polyline's own zero point is not one of them, and SEQEND
    // closes the list.
    DxfPairs pairs{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}};
    for (const auto& [x, y] : vertices) {
        pairs += DxfPairs{{0, "VERTEX"}, {8, "0"}, {10, num(x)}, {20, num(y)}, {30, "0"}};
    }
    pairs += DxfPairs{{0, "SEQEND"}, {8, "0"}};
    return pairs;
}
inline DxfPairs dxf_text(double x, double y, double height, const std::string& value) {
    return {{0, "TEXT"}, {8, "0"},          {10, num(x)}, {20, num(y)},
            {30, "0"},   {40, num(height)}, {1, value}};
}
// An INSERT with one attribute, and an MTEXT: kinds that are counted but not drawn.
inline DxfPairs dxf_unsupported() {
    return {{0, "INSERT"}, {8, "0"},  {66, "1"},   {2, "BLOCK1"}, {10, "1"}, {20, "2"},
            {0, "ATTRIB"}, {8, "0"},  {1, "attr"}, {0, "SEQEND"}, {8, "0"},  {0, "MTEXT"},
            {8, "0"},      {10, "0"}, {20, "0"},   {1, "note"}};
}

// A whole drawing around the entity pairs; the header names the version and code page.
inline DxfPairs dxf_drawing(const DxfPairs& entities, const std::string& version = "AC1015",
                            const std::string& code_page = "ANSI_1252") {
    // Codes 70 and 280 here take binary_dxf's 16-bit integer branch.
    DxfPairs pairs{{0, "SECTION"},      {2, "HEADER"},  {9, "$ACADVER"},  {1, version},
                   {9, "$DWGCODEPAGE"}, {3, code_page}, {9, "$INSUNITS"}, {70, "4"},
                   {9, "$ENDCAPS"},     {280, "0"},     {0, "ENDSEC"},    {0, "SECTION"},
                   {2, "TABLES"},       {0, "ENDSEC"},  {0, "SECTION"},   {2, "ENTITIES"}};
    pairs += entities;
    pairs += DxfPairs{{0, "ENDSEC"}, {0, "EOF"}};
    return pairs;
}

inline std::string ascii_dxf(const DxfPairs& pairs, const std::string& eol = "\n") {
    std::string out;
    for (const auto& [code, value] : pairs) out += std::to_string(code) + eol + value + eol;
    return out;
}

// Binary DXF of the pairs; wide codes (two bytes) as written since R13, else one byte (R12).
inline std::string binary_dxf(const DxfPairs& pairs, bool wide_codes = true) {
    // The 22-byte sentinel ends in a NUL, so its length must be passed or the string would stop
    // short.
    std::string out("AutoCAD Binary DXF\r\n\x1a\0", 22);
    const auto put = [&out](const auto& value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);  // the test machine is little-endian
        out.append(bytes, sizeof value);
    };
    for (const auto& [code, value] : pairs) {
        // Narrow mode writes codes below 255 in one byte and escapes the rest, e.g. 280 becomes FF
        // 18 01.
        if (wide_codes) {
            put(static_cast<std::uint16_t>(code));
        } else if (code < 255) {
            out += static_cast<char>(code);
        } else {
            out += '\xff';  // escape: a two-byte code follows
            put(static_cast<std::uint16_t>(code));
        }
        // The code range picks the value's form: 10–59 an 8-byte double, 60–79 and 280–289 a
        // 16-bit integer, 90–99 a 32-bit one, and any other code a NUL-terminated string.
        if (code >= 10 && code <= 59) {
            put(parse_num(value));
        } else if ((code >= 60 && code <= 79) || (code >= 280 && code <= 289)) {
            put(static_cast<std::int16_t>(parse_num(value)));
        } else if (code >= 90 && code <= 99) {
            put(static_cast<std::int32_t>(parse_num(value)));
        } else {
            out += value;
            out += '\0';
        }
    }
    return out;
}

}  // namespace kestrova::testing
