#include "core/cad/dxf_text_writer.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

constexpr std::string_view kHead =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n";
constexpr std::string_view kTail = "0\nENDSEC\n0\nEOF\n";

constexpr double kLabelStep = 5.0;
constexpr double kLineStep = 5.0;
constexpr double kBlankStep = 2.5;
constexpr double kPageGap = 50.0;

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
    doc.text = kHead;
    double y = 0.0;
    for (std::size_t k = 1; k <= pages.size(); ++k) {
        append_text_entity(doc.text, y, "[Page " + std::to_string(k) + "]");
        y -= kLabelStep;
        for (const std::string_view line : split_lines(pages[k - 1])) {
            const std::string_view trimmed = trim_unicode_whitespace(line);
            if (trimmed.empty()) {
                y -= kBlankStep;
                continue;
            }
            append_text_entity(doc.text, y, escape_percent(trimmed));
            ++doc.line_entities;
            y -= kLineStep;
        }
        y -= kPageGap;
    }
    doc.text += kTail;
    return doc;
}

}  // namespace kestrova
