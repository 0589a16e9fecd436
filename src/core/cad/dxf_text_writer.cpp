#include "core/cad/dxf_text_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr std::string_view kHeaderStart =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n9\n$INSUNITS\n70\n1\n";
constexpr std::string_view kHeaderEndAndTables =
    "0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n";
constexpr std::string_view kTail = "0\nENDSEC\n0\nEOF\n";

constexpr double kLabelStep = 5.0;
constexpr double kLineStep = 5.0;
constexpr double kBlankStep = 2.5;
constexpr double kPageGap = 50.0;
constexpr double kTextHeight = 2.5;

// One digit after the point, whatever the locale: 0.0, -5.0, -7.5.
std::string one_decimal(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 1);
    return std::string(buffer.data(), result.ptr);
}

// "%%%" is how DXF writes a literal percent sign.
std::string escape_percent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%') {
            out += "%%%";
        } else {
            out += c;
        }
    }
    return out;
}

// A value is one line of the file: a CR or any other control character in it would end or
// corrupt the group, so each becomes a space.
std::string controls_to_spaces(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

void append_text_entity(std::string& out, double y, std::string_view value) {
    out += "0\nTEXT\n8\n0\n10\n0.0\n20\n";
    out += one_decimal(y);
    out += "\n30\n0.0\n40\n2.5\n1\n";
    out += value;
    out += '\n';
}

}  // namespace

DxfTextDocument build_page_text_dxf(const PageText& pages) {
    DxfTextDocument doc;
    std::string entities;
    double y = 0.0;
    double lowest = 0.0;
    std::size_t widest = 0;  // in characters
    const auto add = [&](std::string_view value) {
        append_text_entity(entities, y, value);
        lowest = std::min(lowest, y);
        std::size_t characters = 0;
        for (std::size_t pos = 0; pos < value.size(); ++characters) next_code_point(value, pos);
        widest = std::max(widest, characters);
    };
    for (std::size_t k = 1; k <= pages.size(); ++k) {
        add("[Page " + std::to_string(k) + "]");
        y -= kLabelStep;
        for (const std::string_view raw_line : split_lines(pages[k - 1])) {
            const std::string line = controls_to_spaces(raw_line);
            const std::string_view trimmed = trim_unicode_whitespace(line);
            if (trimmed.empty()) {
                y -= kBlankStep;
                continue;
            }
            add(escape_percent(trimmed));
            ++doc.line_entities;
            y -= kLineStep;
        }
        y -= kPageGap;
    }

    // Readers that size the drawing from its extents show nothing for text alone without
    // them; a character is taken to be as wide as the text is high.
    doc.text = kHeaderStart;
    doc.text += "9\n$EXTMIN\n10\n0.0\n20\n" + one_decimal(lowest) + "\n30\n0.0\n";
    doc.text += "9\n$EXTMAX\n10\n" + one_decimal(static_cast<double>(widest) * kTextHeight) +
                "\n20\n" + one_decimal(kTextHeight) + "\n30\n0.0\n";
    doc.text += kHeaderEndAndTables;
    doc.text += entities;
    doc.text += kTail;
    return doc;
}

}  // namespace kestrova
