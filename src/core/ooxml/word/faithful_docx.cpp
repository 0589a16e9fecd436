#include "core/ooxml/word/faithful_docx.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/common/png_writer.hpp"
#include "core/common/text.hpp"
#include "core/layout/drawings.hpp"
#include "core/layout/label_groups.hpp"
#include "core/layout/paragraphs.hpp"
#include "core/layout/text_lines.hpp"
#include "core/ooxml/office_fonts.hpp"

namespace kestrova {
namespace {

using namespace layout;

int twips(double points) {
    return static_cast<int>(std::lround(points * 20));
}
long long emu(double points) {
    return std::llround(points * 12700);
}

std::string attr(int value) {
    return "\"" + std::to_string(value) + "\"";
}

std::string hex(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string xml_text(std::string_view text) {
    return escape_xml_text(drop_xml_forbidden_chars(text));
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string cjk_family(const std::string& pdf_font) {
    const std::string name = lower(pdf_font);
    if (name.find("hei") != std::string::npos || name.find("gothic") != std::string::npos ||
        name.find("sans") != std::string::npos) {
        return "SimHei";
    }
    if (name.find("kai") != std::string::npos) return "KaiTi";
    if (name.find("fang") != std::string::npos) return "FangSong";
    return "SimSun";
}

// An empty paragraph exactly this tall (at least a point): holds a vertical gap as a line, since
// LibreOffice applies the spacing above the first paragraph of a section to all its columns.
std::string spacer_paragraph(double points) {
    return "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=" +
           attr(std::max(20, twips(points))) + " w:lineRule=\"exact\"/></w:pPr></w:p>";
}

// A one-point paragraph holding a page or column break.
std::string break_paragraph(const char* type) {
    return std::string(
               "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
               "w:lineRule=\"exact\"/></w:pPr><w:r><w:br w:type=\"") +
           type + "\"/></w:r></w:p>";
}

// An anchored drawing object placed on the page at the box: behind the text or in front of it.
std::string anchor_xml(const Rect& box, int id, bool behind, const std::string& graphic) {
    const std::string cx = std::to_string(std::max(emu(box.width()), 127LL));
    const std::string cy = std::to_string(std::max(emu(box.height()), 127LL));
    const std::string n = std::to_string(id);
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
           "simplePos=\"0\" relativeHeight=\"" +
           n + "\" behindDoc=\"" + (behind ? "1" : "0") +
           "\" locked=\"0\" layoutInCell=\"0\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
           "y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
           std::to_string(emu(box.x0)) +
           "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
           std::to_string(emu(box.y0)) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + cx +
           "\" cy=\"" + cy +
           "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" +
           n + "\" name=\"Shape " + n + "\"/><wp:cNvGraphicFramePr/><a:graphic>" + graphic +
           "</a:graphic></wp:anchor></w:drawing></w:r>";
}

// The graphic of a Word shape (a path, a text box).
std::string shape_graphic(const std::string& shape) {
    return "<a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/"
           "wordprocessingShape\"><wps:wsp>" +
           shape + "</wps:wsp></a:graphicData>";
}

std::string colour_fill(const std::optional<Rgb>& colour) {
    return colour ? "<a:solidFill><a:srgbClr val=\"" + hex(*colour) + "\"/></a:solidFill>"
                  : "<a:noFill/>";
}

// A vector path as a shape of its own geometry.
std::string path_shape(const PathShape& path, int id) {
    const Rect& box = path.bounds;
    const long long w = std::max(emu(box.width()), 127LL);
    const long long h = std::max(emu(box.height()), 127LL);
    auto point = [&](const Point& p) {
        return "<a:pt x=\"" + std::to_string(std::clamp(emu(p.x - box.x0), 0LL, w)) + "\" y=\"" +
               std::to_string(std::clamp(emu(p.y - box.y0), 0LL, h)) + "\"/>";
    };
    std::string geometry;
    for (const PathSegment& segment : path.segments) {
        switch (segment.kind) {
            case PathSegment::Kind::Move:
                geometry += "<a:moveTo>" + point(segment.p) + "</a:moveTo>";
                break;
            case PathSegment::Kind::Line:
                geometry += "<a:lnTo>" + point(segment.p) + "</a:lnTo>";
                break;
            case PathSegment::Kind::Curve:
                geometry += "<a:cubicBezTo>" + point(segment.c1) + point(segment.c2) +
                            point(segment.p) + "</a:cubicBezTo>";
                break;
            case PathSegment::Kind::Close:
                geometry += "<a:close/>";
                break;
        }
    }
    const std::string line =
        path.stroke ? "<a:ln w=\"" + std::to_string(std::max(emu(path.line_width), 3175LL)) +
                          "\">" + colour_fill(path.stroke) + "</a:ln>"
                    : "<a:ln><a:noFill/></a:ln>";
    return anchor_xml(
        box, id, true,
        shape_graphic(
            "<wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
            std::to_string(w) + "\" cy=\"" + std::to_string(h) +
            "\"/></a:xfrm><a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" "
            "t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"" +
            std::to_string(w) + "\" h=\"" + std::to_string(h) + "\"" +
            (path.fill ? "" : " fill=\"none\"") + ">" + geometry +
            "</a:path></a:pathLst></a:custGeom>" + colour_fill(path.fill) + line +
            "</wps:spPr><wps:bodyPr/>"));
}

// Paths drawn one after another in one style (the markers or bars of a chart) as one shape
// each run, so that a plot is a few shapes rather than hundreds: filled ones only while they do
// not overlap, since overlapping parts of one path may cancel out.
std::vector<PathShape> merged_paths(const std::vector<const PathShape*>& paths) {
    constexpr std::size_t kMostInRun = 400;
    std::vector<PathShape> merged;
    std::vector<Rect> run_boxes;
    for (const PathShape* path : paths) {
        bool joins = false;
        if (!merged.empty()) {
            const PathShape& last = merged.back();
            joins = last.stroke == path->stroke && last.fill == path->fill &&
                    last.even_odd == path->even_odd && last.line_width == path->line_width &&
                    run_boxes.size() < kMostInRun;
            if (joins && path->fill) {
                joins = std::none_of(run_boxes.begin(), run_boxes.end(), [&](const Rect& box) {
                    return box.x0 < path->bounds.x1 && path->bounds.x0 < box.x1 &&
                           box.y0 < path->bounds.y1 && path->bounds.y0 < box.y1;
                });
            }
        }
        if (!joins) {
            merged.push_back(*path);
            run_boxes.assign(1, path->bounds);
            continue;
        }
        PathShape& last = merged.back();
        last.segments.insert(last.segments.end(), path->segments.begin(), path->segments.end());
        last.bounds = united(last.bounds, path->bounds);
        run_boxes.push_back(path->bounds);
    }
    return merged;
}

// A block that starts this far above the end of what came before it in the flow stands beside
// or above it, points.
constexpr double kOverlapTolerance = 3;

constexpr const char* kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

FaithfulDocxWriter::FaithfulDocxWriter() {
    document_.append(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"" +
        std::string(kRelationshipsNs) +
        "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><w:body>");
}

std::string FaithfulDocxWriter::relationship(const std::string& type, const std::string& target,
                                             bool external) {
    const std::string id = "rId" + std::to_string(next_relationship_++);
    relationships_ += "<Relationship Id=\"" + id +
                      "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/" +
                      type + "\" Target=\"" + xml_text(target) + "\"" +
                      (external ? " TargetMode=\"External\"" : "") + "/>";
    return id;
}

std::string FaithfulDocxWriter::run(const TextRun& run, double condense) {
    if (run.text.empty()) return {};
    const std::string family = office_font(run.font_name, run.serif, run.monospace).family;
    const bool cjk = has_cjk(run.text);
    const std::string east =
        cjk ? (has_cjk(family) || family == "SimSun" || family == "SimHei" || family == "KaiTi" ||
                       family == "FangSong" || family == "DengXian" ||
                       family == "Microsoft YaHei" || family.starts_with("Noto")
                   ? family
                   : cjk_family(run.font_name))
            : family;
    std::string out = "<w:r><w:rPr><w:rFonts w:ascii=\"" + family + "\" w:hAnsi=\"" + family +
                      "\" w:eastAsia=\"" + east + "\" w:cs=\"" + family + "\"/>";
    if (run.bold) out += "<w:b/><w:bCs/>";
    if (run.italic) out += "<w:i/><w:iCs/>";
    if (!(run.colour == Rgb{})) out += "<w:color w:val=\"" + hex(run.colour) + "\"/>";
    if (const int spacing = twips(condense); spacing > 0) {
        out += "<w:spacing w:val=" + attr(-spacing) + "/>";
    }
    if (run.font_size > 0) {
        const int half_points = std::max(2, static_cast<int>(std::lround(run.font_size * 2)));
        out += "<w:sz w:val=" + attr(half_points) + "/><w:szCs w:val=" + attr(half_points) + "/>";
    }
    out += "</w:rPr><w:t xml:space=\"preserve\">" + xml_text(run.text) + "</w:t></w:r>";
    return out;
}

std::string FaithfulDocxWriter::runs(const TextLine& line, double condense) {
    condense = std::max(condense, reader_condense(faces_, line));
    std::string out;
    std::size_t i = 0;
    while (i < line.runs.size()) {
        const auto& link = line.runs[i].link;
        std::string group;
        std::size_t j = i;
        while (j < line.runs.size() && line.runs[j].link == link) {
            group += run(line.runs[j++], condense);
        }
        if (!link) {
            out += group;
        } else if (link->starts_with("#page=")) {
            out += "<w:hyperlink w:anchor=\"kestrova_page_" + link->substr(6) + "\">" + group +
                   "</w:hyperlink>";
        } else {
            out += "<w:hyperlink r:id=\"" + relationship("hyperlink", *link, true) + "\">" + group +
                   "</w:hyperlink>";
        }
        i = j;
    }
    return out;
}

// Numbering definition for a marker: Word's number format, the level text around the number,
// and the value of this item.
struct MarkerPattern {
    std::string format;
    std::string before;
    std::string after;
    int value = 1;
};

static MarkerPattern pattern_of(const Paragraph& p) {
    const std::string& marker = *p.list_marker;
    if (!p.ordered) return {"bullet", marker, "", 1};
    MarkerPattern pattern;
    std::size_t start = 0;
    if (marker.starts_with("(")) {
        pattern.before = "(";
        start = 1;
    } else if (marker.starts_with("（")) {
        pattern.before = "（";
        start = 3;
    }
    std::size_t end = marker.size();
    for (const char* suffix : {")", ".", "）", "、"}) {
        if (marker.size() > start && marker.ends_with(suffix)) {
            pattern.after = suffix;
            end = marker.size() - std::string_view(suffix).size();
            break;
        }
    }
    const std::string label = marker.substr(start, end - start);
    static const std::u32string cjk = U"一二三四五六七八九十";
    if (!label.empty() && std::isdigit(static_cast<unsigned char>(label[0]))) {
        pattern.format = "decimal";
        pattern.value = std::atoi(label.c_str());
    } else if (!label.empty() && static_cast<unsigned char>(label[0]) >= 0x80) {
        pattern.format = "chineseCounting";
        std::size_t pos = 0;
        int value = 0;
        while (pos < label.size()) {
            const char32_t c = next_code_point(label, pos);
            const auto digit = cjk.find(c);
            if (digit == 9) {
                value = (value == 0 ? 1 : value) * 10;
            } else if (digit != std::u32string::npos) {
                value += static_cast<int>(digit) + 1;
            }
        }
        pattern.value = std::max(1, value);
    } else if (label.size() == 1 && std::isalpha(static_cast<unsigned char>(label[0]))) {
        const bool upper = std::isupper(static_cast<unsigned char>(label[0]));
        pattern.format = upper ? "upperLetter" : "lowerLetter";
        pattern.value = std::tolower(static_cast<unsigned char>(label[0])) - 'a' + 1;
    } else {
        const bool upper = !label.empty() && std::isupper(static_cast<unsigned char>(label[0]));
        pattern.format = upper ? "upperRoman" : "lowerRoman";
        int value = 0;
        int previous = 0;
        for (auto it = label.rbegin(); it != label.rend(); ++it) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*it)));
            const int v = c == 'i' ? 1 : c == 'v' ? 5 : c == 'x' ? 10 : 0;
            value += v < previous ? -v : v;
            previous = std::max(previous, v);
        }
        pattern.value = std::max(1, value);
    }
    return pattern;
}

std::string FaithfulDocxWriter::numbering_for(const Paragraph& p) {
    const MarkerPattern pattern = pattern_of(p);
    const std::string key = pattern.format + "|" + pattern.before + "|" + pattern.after;
    auto [slot, added] = abstract_ids_.try_emplace(key, static_cast<int>(abstract_ids_.size()));
    if (added) {
        abstract_xml_ += "<w:abstractNum w:abstractNumId=" + attr(slot->second) +
                         "><w:multiLevelType w:val=\"hybridMultilevel\"/>";
        for (int level = 0; level < 9; ++level) {
            const std::string text =
                pattern.format == "bullet"
                    ? pattern.before
                    : pattern.before + "%" + std::to_string(level + 1) + pattern.after;
            abstract_xml_ +=
                "<w:lvl w:ilvl=" + attr(level) + "><w:start w:val=\"1\"/><w:numFmt w:val=\"" +
                pattern.format + "\"/><w:lvlText w:val=\"" + xml_text(text) +
                "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=" + attr(360 * (level + 1)) +
                " w:hanging=\"360\"/></w:pPr></w:lvl>";
        }
        abstract_xml_ += "</w:abstractNum>";
    }
    // A new list where the previous block was no item of this pattern at the top level.
    if (current_list_num_ == 0 || (current_list_key_ != key && p.list_level == 0)) {
        current_list_num_ = next_num_++;
        current_list_key_ = key;
        num_xml_ += "<w:num w:numId=" + attr(current_list_num_) +
                    "><w:abstractNumId w:val=" + attr(slot->second) +
                    "/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=" + attr(pattern.value) +
                    "/></w:lvlOverride></w:num>";
    }
    return "<w:numPr><w:ilvl w:val=" + attr(std::clamp(p.list_level, 0, 8)) +
           "/><w:numId w:val=" + attr(current_list_num_) + "/></w:numPr>";
}

void FaithfulDocxWriter::paragraph(const Paragraph& p, const std::string& style, double column_left,
                                   double column_width, double space_before, std::string& out) {
    const double size = std::max(p.font_size(), 1.0);
    const double pitch = p.line_pitch > 0 ? p.line_pitch : 1.2 * size;
    const double slack = 2 + 0.02 * p.box.width();
    std::string ppr = "<w:pPr>";
    if (!style.empty()) ppr += "<w:pStyle w:val=\"" + style + "\"/>";
    if (p.list_marker) {
        ppr += numbering_for(p);
    } else if (style.empty() || style == "Caption") {
        current_list_num_ = 0;
    }
    ppr += "<w:spacing w:before=" + attr(std::max(0, twips(space_before))) +
           " w:after=\"0\" w:line=" + attr(std::max(twips(pitch), 20)) + " w:lineRule=\"exact\"/>";
    switch (p.alignment) {
        case Alignment::Left:
        case Alignment::Justified: {
            double rest_left_x = p.lines.front().box.x0;
            if (p.lines.size() > 1) {
                rest_left_x = p.lines[1].box.x0;
                for (std::size_t i = 1; i < p.lines.size(); ++i) {
                    rest_left_x = std::min(rest_left_x, p.lines[i].box.x0);
                }
            }
            const double rest_left = rest_left_x - column_left;
            std::string ind = "<w:ind w:left=" + attr(std::max(0, twips(rest_left)));
            if (p.list_marker) {
                // The marker hangs where it stood; without its place, a quarter inch.
                const int hanging =
                    p.marker_x0 > 0 ? twips(p.lines.front().box.x0 - p.marker_x0) : 360;
                ind = "<w:ind w:left=" + attr(std::max(0, twips(rest_left))) +
                      " w:hanging=" + attr(std::clamp(hanging, 0, std::max(0, twips(rest_left))));
            } else if (p.first_indent > 0.5) {
                ind += " w:firstLine=" + attr(twips(p.first_indent));
            } else if (p.first_indent < -0.5) {
                ind += " w:hanging=" + attr(twips(-p.first_indent));
            }
            // The right indent leaves the text at least its own width and a little to spare, so
            // that a substitute face a shade wider does not wrap a line more.
            // Lines that are not spread end at their breaks, so they may have all that room.
            const bool spread = p.alignment == Alignment::Justified && p.lines.size() > 1;
            const double widest_left = std::max(rest_left, rest_left + p.first_indent);
            const double right = spread
                                     ? std::min(column_left + column_width - p.box.x1 - slack,
                                                column_width - widest_left - p.box.width() - slack)
                                     : 0;
            if (right > 1) {
                ind += " w:right=" + attr(twips(right));
            } else if (!spread) {
                // A line must stay one line: it may reach into the margin when the reader's
                // face runs wider than the source's (DejaVu Sans for Helvetica: a tenth).
                ind += " w:right=" + attr(-twips(std::min(36.0, 0.12 * p.box.width())));
            }
            ppr += ind + "/>";
            if (p.alignment == Alignment::Justified) ppr += "<w:jc w:val=\"both\"/>";
            break;
        }
        case Alignment::Centre: {
            // Centred on its own middle, which may differ from the column's.
            // Never so far that the column has less room than the text's own width.
            const double most = std::max(0.0, (column_width - p.box.width() - slack) / 2);
            const double shift = std::clamp(
                (p.box.x0 + p.box.x1) / 2 - (column_left + column_width / 2), -most, most);
            if (shift > 1) ppr += "<w:ind w:left=" + attr(twips(2 * shift)) + "/>";
            if (shift < -1) ppr += "<w:ind w:right=" + attr(twips(-2 * shift)) + "/>";
            ppr += "<w:jc w:val=\"center\"/>";
            break;
        }
        case Alignment::Right: {
            const double right = std::min(column_left + column_width - p.box.x1,
                                          column_width - p.box.width() - slack);
            if (right > 1) ppr += "<w:ind w:right=" + attr(twips(right)) + "/>";
            ppr += "<w:jc w:val=\"right\"/>";
            break;
        }
    }
    ppr += "</w:pPr>";
    out += "<w:p>" + ppr + pending_bookmark_;
    pending_bookmark_.clear();
    // Each line ends where the source's ended, with a line break: a reader's face a shade
    // wider than the source's would otherwise wrap a word more here and there, and every such
    // line pushes the rest of the page down. A justified paragraph stays justified, since Word
    // and LibreOffice spread the lines that end in a break too. Justified lines are set a
    // shade tighter first: TeX and others squeeze the spaces of a full line, which at its
    // natural width would no longer fit and lose its last word to a line of its own.
    const double condense =
        p.alignment == Alignment::Justified && p.lines.size() > 1 ? 0.02 * size : 0;
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        out += runs(p.lines[i], condense);
        if (i + 1 < p.lines.size()) out += "<w:r><w:br/></w:r>";
    }
    out += pending_anchors_ + "</w:p>";
    pending_anchors_.clear();
}

std::string FaithfulDocxWriter::picture(const ImageItem& image, const Rect& box) {
    const int id = drawing_id_++;
    // A picture used again (a logo on every page) is one part with one relationship.
    const std::string name =
        image.jpeg.empty() ? media_.add(encode_png_rgba(image.rgb, image.alpha, image.pixel_width,
                                                        image.pixel_height),
                                        "png")
                           : media_.add(image.jpeg, "jpeg");
    auto [slot, added] = media_relationships_.try_emplace(name);
    if (added) slot->second = relationship("image", "media/" + name);
    const std::string& rel = slot->second;
    const std::string cx = std::to_string(emu(std::max(box.width(), 1.0)));
    const std::string cy = std::to_string(emu(std::max(box.height(), 1.0)));
    const std::string n = std::to_string(id);
    // Placed on the page behind the text rather than in a line of its own: a picture in the
    // flow takes the height of its line as well as the space above it, and one beside text
    // would push that text down.
    return anchor_xml(
        box, id, true,
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
            n + "\" name=\"" + name +
            "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + rel +
            "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off "
            "x=\"0\" y=\"0\"/><a:ext cx=\"" +
            cx + "\" cy=\"" + cy +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData>");
}

std::string FaithfulDocxWriter::text_frame(const Rect& frame, int rotation,
                                           const std::string& paragraphs) {
    // Rotated text turns inside its box: a quarter turn either way as vertical text, a half
    // turn by rotating the box.
    const char* vert = rotation == 90 ? "vert270" : rotation == 270 ? "vert" : "horz";
    const std::string cx = std::to_string(std::max(emu(frame.width()), 127LL));
    const std::string cy = std::to_string(std::max(emu(frame.height()), 127LL));
    return anchor_xml(
        frame, drawing_id_++, false,
        shape_graphic("<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm" +
                      std::string(rotation == 180 ? " rot=\"10800000\"" : "") +
                      "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
                      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/>"
                      "<a:ln><a:noFill/></a:ln></wps:spPr><wps:txbx><w:txbxContent>" +
                      paragraphs + "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"" +
                      vert +
                      "\" wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" "
                      "anchor=\"t\" anchorCtr=\"0\"><a:noAutofit/></wps:bodyPr>"));
}

std::string FaithfulDocxWriter::text_box(const FloatingText& text) {
    const Rect& box = text.box;
    // Room to spare at the end of the line, which does not wrap. A turned box is a line the
    // reader wraps at its length all the same, so it gets room for a face a quarter wider, on
    // the side where the line ends: upwards for text read bottom to top.
    const bool upright = text.rotation == 0 || text.rotation == 180;
    const double spare = upright ? 0 : 4 + 0.25 * box.height();
    const Rect frame{box.x0, box.y0 - (text.rotation == 90 ? spare : 0), box.x1 + (upright ? 2 : 0),
                     box.y1 + (text.rotation == 270 ? spare : 0)};
    return text_frame(frame, text.rotation,
                      "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>" +
                          runs(text.line) + "</w:p>");
}

std::string FaithfulDocxWriter::floating_boxes(const std::vector<FloatingText>& texts) {
    // Labels on one line share a paragraph, each at its place by a tab stop, and such lines
    // stacked below each other share a text box: a page of hundreds of labels stays a few dozen
    // shapes, which a word processor lays out in seconds rather than minutes.
    std::string out;
    for (const LabelGroup& group : group_labels(texts)) {
        if (group.alone()) {
            out += text_box(texts[group.first]);
            continue;
        }
        const double x0 = group.x0;
        std::string paragraphs;
        for (std::size_t r = 0; r < group.rows.size(); ++r) {
            const LabelRow& row = group.rows[r];
            std::string tabs;
            std::string text;
            for (const std::size_t label : row.labels) {
                if (!text.empty()) {
                    tabs += "<w:tab w:val=\"left\" w:pos=" + attr(twips(texts[label].box.x0 - x0)) +
                            "/>";
                    text += "<w:r><w:tab/></w:r>";
                }
                text += runs(texts[label].line);
            }
            paragraphs +=
                "<w:p><w:pPr>" + (tabs.empty() ? "" : "<w:tabs>" + tabs + "</w:tabs>") +
                "<w:spacing w:before=" + attr(twips(group.space_above(r))) +
                " w:after=\"0\" w:line=" + attr(std::max(twips(row.pitch), 20)) +
                " w:lineRule=\"exact\"/><w:ind w:left=" + attr(std::max(0, twips(row.x0 - x0))) +
                "/></w:pPr>" + text + "</w:p>";
        }
        const double x1 = group.x1;
        const Rect frame{x0, group.rows.front().top(), x1 + 2 + 0.05 * (x1 - x0),
                         group.rows.back().bottom()};
        out += text_frame(frame, 0, paragraphs);
    }
    return out;
}

std::string FaithfulDocxWriter::paragraph_box(const Paragraph& p) {
    // Each line a paragraph of its own, at its own indent, an exact line apart: the lines break
    // where the source broke them and stand at their baselines.
    const double size = std::max(p.font_size(), 1.0);
    const double pitch = p.line_pitch > 0 ? p.line_pitch : 1.2 * size;
    const double x0 = p.list_marker && p.marker_x0 > 0 ? std::min(p.marker_x0, p.box.x0) : p.box.x0;
    const double y0 = p.lines.front().baseline - 0.8 * pitch;
    double x1 = p.box.x1;
    std::string paragraphs;
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        TextLine line = p.lines[i];
        double line_x0 = line.box.x0;
        if (i == 0 && p.list_marker && !line.runs.empty()) {
            TextRun marker = line.runs.front();
            marker.text = *p.list_marker + " ";
            marker.link.reset();
            line.runs.insert(line.runs.begin(), marker);
            line_x0 = x0;
            line.box.x0 = std::min(line.box.x0, x0);
        }
        x1 = std::max(x1, line.box.x1);
        paragraphs += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=" +
                      attr(std::max(twips(pitch), 20)) + " w:lineRule=\"exact\"/><w:ind w:left=" +
                      attr(std::max(0, twips(line_x0 - x0))) + "/></w:pPr>" + runs(line) + "</w:p>";
    }
    // Room to spare at the ends of the lines, which do not wrap.
    const Rect frame{x0, y0, x1 + 2 + 0.05 * (x1 - x0),
                     y0 + pitch * static_cast<double>(p.lines.size())};
    return text_frame(frame, 0, paragraphs);
}

std::string FaithfulDocxWriter::table(const Table& t, double left_margin, double right_limit) {
    // A table found in aligned text has no rules: its cells get no margins, so the text stands
    // where it stood, and its last column, whose edge is where its longest text ends, gets room
    // to spare, so that text set a little wider does not wrap.
    const double margin = t.ruled ? 2.85 : 0;
    std::vector<double> edges = t.x_edges;
    if (!t.ruled && !edges.empty()) {
        edges.back() = std::max(edges.back(), std::min(edges.back() + 12, right_limit));
    }
    const std::string cell_margin = attr(twips(margin));
    std::string out = "<w:tbl><w:tblPr><w:tblW w:w=" + attr(twips(edges.back() - edges.front())) +
                      " w:type=\"dxa\"/><w:tblInd w:w=" + attr(twips(t.box.x0 - left_margin)) +
                      " w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left "
                      "w:w=" +
                      cell_margin + " w:type=\"dxa\"/><w:right w:w=" + cell_margin +
                      " w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    for (int c = 0; c < t.columns(); ++c) {
        out += "<w:gridCol w:w=" + attr(twips(edges[c + 1] - edges[c])) + "/>";
    }
    out += "</w:tblGrid>";
    auto border = [&](const char* side, bool on) {
        return std::string("<w:") + side +
               (on ? " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                   : " w:val=\"nil\"/>");
    };
    for (int r = 0; r < t.rows(); ++r) {
        out += "<w:tr><w:trPr><w:trHeight w:val=" + attr(twips(t.y_edges[r + 1] - t.y_edges[r])) +
               " w:hRule=\"atLeast\"/></w:trPr>";
        for (int c = 0; c < t.columns();) {
            const TableCell* cell = t.cell_at(r, c);
            const int span = cell ? cell->column_span : 1;
            const double width = edges[std::min(c + span, t.columns())] - edges[c];
            out += "<w:tc><w:tcPr><w:tcW w:w=" + attr(twips(width)) + " w:type=\"dxa\"/>";
            if (span > 1) out += "<w:gridSpan w:val=" + attr(span) + "/>";
            if (cell && cell->row_span > 1) {
                out += cell->row == r ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
            }
            if (cell) {
                out += "<w:tcBorders>" + border("top", cell->borders.top) +
                       border("left", cell->borders.left) + border("bottom", cell->borders.bottom) +
                       border("right", cell->borders.right) + "</w:tcBorders>";
                if (cell->shading) {
                    out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
                           hex(*cell->shading) + "\"/>";
                }
            }
            out += "<w:vAlign w:val=\"center\"/></w:tcPr>";
            bool any = false;
            if (cell && cell->row == r) {
                // Lines as tall as the row allows once its rules are drawn, never more than
                // the usual 1.2 em nor less than the type: a row the reader makes a shade
                // taller pushes everything below it, and a table at the foot of the page onto
                // the next one.
                const double rules =
                    (cell->borders.top ? 0.5 : 0) + (cell->borders.bottom ? 0.5 : 0);
                const double room = t.y_edges[std::min(r + std::max(cell->row_span, 1), t.rows())] -
                                    t.y_edges[r] - rules;
                std::size_t lines = 0;
                for (const Paragraph& p : cell->paragraphs) lines += p.lines.size();
                for (const Paragraph& p : cell->paragraphs) {
                    Paragraph flat = p;
                    const double size = std::max(p.font_size(), 1.0);
                    flat.line_pitch =
                        std::clamp(room / static_cast<double>(std::max<std::size_t>(lines, 1)),
                                   size, 1.2 * size);
                    std::string text;
                    const double inner = width - 2 * margin;
                    paragraph(flat, {},
                              flat.box.x0 - std::max(0.0, p.box.x0 - cell->box.x0 - margin), inner,
                              0, text);
                    // Cell paragraphs need no indents from the page.
                    out += text;
                    any = true;
                }
            }
            // An empty cell in the default size would make a row of small figures taller.
            if (!any) {
                out +=
                    "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
                    "w:lineRule=\"exact\"/></w:pPr></w:p>";
            }
            out += "</w:tc>";
            c += span;
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
    return out;
}

// A table found in aligned text whose text runs wider than its cells by more than a little.
static bool overruns_cells(const Table& t) {
    if (t.ruled) return false;
    for (const TableCell& cell : t.cells) {
        const int last = std::min(cell.column + cell.column_span, t.columns());
        const double width = t.x_edges[last] - t.x_edges[cell.column];
        for (const Paragraph& p : cell.paragraphs) {
            if (p.box.width() > width + 2) return true;
        }
    }
    return false;
}

// The paragraphs of a table's cells from the top down, left to right on one line.
static std::vector<const Paragraph*> cell_paragraphs(const Table& t) {
    std::vector<const Paragraph*> out;
    for (const TableCell& cell : t.cells) {
        for (const Paragraph& p : cell.paragraphs) {
            if (!p.lines.empty()) out.push_back(&p);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Paragraph* a, const Paragraph* b) {
        const double ya = a->lines.front().baseline;
        const double yb = b->lines.front().baseline;
        return std::abs(ya - yb) > 2 ? ya < yb : a->box.x0 < b->box.x0;
    });
    return out;
}

static std::optional<int> printed_page_number(const Paragraph& p) {
    const std::string text = p.text();
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty() || trimmed.size() > 6 ||
        !std::all_of(trimmed.begin(), trimmed.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return std::atoi(std::string(trimmed).c_str());
}

std::string FaithfulDocxWriter::header_part(const std::vector<Paragraph>& lines, bool footer,
                                            double left) {
    if (lines.empty()) return {};
    std::string body;
    std::string key;
    // Pieces on one line (a title left, the page number right) stay one line, set apart by
    // tabs at their places.
    std::vector<std::vector<const Paragraph*>> rows;
    for (const Paragraph& p : lines) {
        if (!rows.empty() && p.lines.size() == 1 && rows.back().front()->lines.size() == 1 &&
            std::abs(rows.back().front()->lines.front().baseline - p.lines.front().baseline) < 3) {
            rows.back().push_back(&p);
        } else {
            rows.push_back({&p});
        }
    }
    for (auto& row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const Paragraph* a, const Paragraph* b) { return a->box.x0 < b->box.x0; });
        std::string ppr;
        if (row.size() == 1) {
            const Paragraph& p = *row.front();
            const char* jc = p.alignment == Alignment::Centre  ? "center"
                             : p.alignment == Alignment::Right ? "right"
                                                               : "left";
            ppr = std::string("<w:jc w:val=\"") + jc + "\"/>";
        } else {
            ppr = "<w:tabs>";
            for (std::size_t i = 1; i < row.size(); ++i) {
                const Paragraph& p = *row[i];
                const bool last = i + 1 == row.size();
                const char* kind = p.alignment == Alignment::Centre          ? "center"
                                   : last && p.alignment == Alignment::Right ? "right"
                                                                             : "left";
                const double at = std::string_view(kind) == "center"  ? (p.box.x0 + p.box.x1) / 2
                                  : std::string_view(kind) == "right" ? p.box.x1
                                                                      : p.box.x0;
                ppr += std::string("<w:tab w:val=\"") + kind +
                       "\" w:pos=" + attr(std::max(0, twips(at - left))) + "/>";
            }
            ppr +=
                "</w:tabs><w:ind w:left=" + attr(std::max(0, twips(row.front()->box.x0 - left))) +
                "/>";
        }
        body += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/>" + ppr + "</w:pPr>";
        key += ppr;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Paragraph& p = *row[i];
            if (i > 0) body += "<w:r><w:tab/></w:r>";
            if (printed_page_number(p)) {
                TextRun style = p.lines.empty() || p.lines.front().runs.empty()
                                    ? TextRun{}
                                    : p.lines.front().runs.front();
                std::string text = p.text();
                style.text = std::string(trim_unicode_whitespace(text));
                body += "<w:fldSimple w:instr=\" PAGE \">" + run(style) + "</w:fldSimple>";
                key += "#PAGE#";
            } else {
                for (const TextLine& line : p.lines) body += runs(line);
                key += p.text();
            }
            key += "\t";
        }
        body += "</w:p>";
        key += "\n";
    }
    key = (footer ? "F" : "H") + key;
    if (auto it = header_ids_.find(key); it != header_ids_.end()) return it->second;
    const std::string kind = footer ? "footer" : "header";
    const std::string name = kind + std::to_string(header_parts_.size() + 1) + ".xml";
    const std::string tag = footer ? "w:ftr" : "w:hdr";
    header_parts_.push_back(
        {"word/" + name,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + tag +
             " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
             "xmlns:r=\"" +
             std::string(kRelationshipsNs) + "\">" + body + "</" + tag + ">"});
    const std::string id = relationship(kind, name);
    header_ids_[key] = id;
    return id;
}

std::string FaithfulDocxWriter::section_xml(const Section& s, bool continuous,
                                            int page_start) const {
    std::string out = "<w:sectPr>";
    if (!s.header_id.empty()) {
        out += "<w:headerReference w:type=\"default\" r:id=\"" + s.header_id + "\"/>";
    }
    if (!s.footer_id.empty()) {
        out += "<w:footerReference w:type=\"default\" r:id=\"" + s.footer_id + "\"/>";
    }
    out += std::string("<w:type w:val=\"") + (continuous ? "continuous" : "nextPage") + "\"/>";
    // The page number printed on the section's first page, so that a PAGE field shows it.
    if (page_start > 0) out += "<w:pgNumType w:start=" + attr(page_start) + "/>";
    out += "<w:pgSz w:w=" + attr(s.width) + " w:h=" + attr(s.height) +
           (s.width > s.height ? " w:orient=\"landscape\"" : "") + "/>";
    out += "<w:pgMar w:top=" + attr(s.top) + " w:right=" + attr(s.right) +
           " w:bottom=" + attr(s.bottom) + " w:left=" + attr(s.left) +
           " w:header=" + attr(s.header) + " w:footer=" + attr(s.footer) + " w:gutter=\"0\"/>";
    if (s.widths.empty()) {
        out += "<w:cols w:num=" + attr(s.columns) + " w:space=" + attr(s.gutter) + "/>";
    } else {
        out += "<w:cols w:num=" + attr(s.columns) + " w:space=" + attr(s.gutter) +
               " w:equalWidth=\"0\">";
        for (std::size_t i = 0; i < s.widths.size(); ++i) {
            out += "<w:col w:w=" + attr(s.widths[i]) + " w:space=" + attr(s.spaces[i]) + "/>";
        }
        out += "</w:cols>";
    }
    out += "</w:sectPr>";
    return out;
}

void FaithfulDocxWriter::close_section(const Section& next, bool next_continuous) {
    body_ +=
        "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
        "w:lineRule=\"exact\"/>" +
        section_xml(current_, current_continuous_, section_page_start_) + "</w:pPr></w:p>";
    current_ = next;
    current_continuous_ = next_continuous;
    section_page_start_ = page_printed_;
}

void FaithfulDocxWriter::add_page(const PageModel& model, const PageLayout& page) {
    ++pages_;
    // Margins from the content, in steps of 9 points so that similar pages share a section.
    const auto step = [](double points) { return std::floor(std::max(points, 0.0) / 9) * 9; };
    const Rect content =
        page.blocks.empty() ? Rect{72, 72, page.width - 72, page.height - 72} : page.content;
    Section base;
    base.width = twips(page.width);
    base.height = twips(page.height);
    const double left = step(std::min(content.x0, page.width / 3));
    const double right = step(std::min(page.width - content.x1, page.width / 3));
    const double top = step(std::min(content.y0 - 4, page.height / 3));
    // Below the content only what the footer needs: nothing is placed from the bottom, and the
    // slack lets a page whose text runs a little longer in a substitute face end on its page.
    const double footer_top = page.footer.empty() ? page.height : page.footer.front().box.y0;
    const double bottom = step(std::min({page.height - content.y1 - 4, page.height / 3,
                                         std::max(page.height - footer_top + 4, 18.0)}));
    base.left = twips(left);
    base.right = twips(right);
    base.top = twips(top);
    base.bottom = twips(bottom);
    base.header = page.header.empty() ? twips(std::min(36.0, top))
                                      : twips(std::max(0.0, page.header.front().box.y0 - 2));
    base.footer = page.footer.empty()
                      ? twips(std::min(36.0, bottom))
                      : twips(std::max(0.0, page.height - page.footer.back().box.y1 - 2));
    page_printed_ = 0;
    for (const auto* running : {&page.header, &page.footer}) {
        for (const Paragraph& p : *running) {
            if (const auto number = printed_page_number(p); number && page_printed_ == 0) {
                page_printed_ = *number;
            }
        }
    }
    base.header_id = header_part(page.header, false, left);
    base.footer_id = header_part(page.footer, true, left);
    const double text_width = page.width - left - right;

    pending_bookmark_ = "<w:bookmarkStart w:id=" + attr(page.number) + " w:name=\"kestrova_page_" +
                        std::to_string(page.number) +
                        "\"/><w:bookmarkEnd w:id=" + attr(page.number) + "/>";

    // Drawings behind the text and text that does not flow are placed on the page itself,
    // anchored in its first paragraph.
    std::vector<Table> ruled;
    for (const Block& block : page.blocks) {
        if (block.kind == BlockKind::Table && block.table.ruled) ruled.push_back(block.table);
    }
    std::vector<const PathShape*> drawn;
    for (const PathShape& path : model.paths) {
        if ((!path.stroke && !path.fill) || part_of_table(path, ruled)) continue;
        // A plain fill over most of the page is its background.
        if (!path.stroke && path.fill && path.fill == Rgb{255, 255, 255} &&
            path.bounds.width() * path.bounds.height() > 0.5 * page.width * page.height) {
            continue;
        }
        drawn.push_back(&path);
    }
    // A page of thousands of paths (a map, a dense plot) would make a document no word
    // processor can work with; such drawings are left out.
    constexpr std::size_t kMostShapes = 1500;
    if (drawn.size() <= kMostShapes) {
        for (const PathShape& shape : merged_paths(drawn)) {
            pending_anchors_ += path_shape(shape, drawing_id_++);
        }
    }
    pending_anchors_ += floating_boxes(page.floating);

    // Word columns between the margins as wide as the source's, each gap as the source's, so
    // that a narrow column (a logo) beside a wide one (a title) leaves the wide one its width.
    auto band_section = [&](int band) {
        Section s = base;
        const auto& cols = page.bands.empty() ? std::vector<int>{0} : page.bands[band];
        s.columns = std::max<int>(1, static_cast<int>(cols.size()));
        s.gutter = 720;
        if (s.columns == 1) return s;
        const double page_right = page.width - right;
        double start = left;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const bool last = i + 1 == cols.size();
            const double gap =
                last ? 0 : std::max(6.0, page.columns[cols[i + 1]].x0 - page.columns[cols[i]].x1);
            const double end = last ? page_right : page.columns[cols[i + 1]].x0 - gap;
            if (end - start < 18) {
                // Columns that overlap or run past the margins: fall back to equal ones.
                s.widths.clear();
                s.spaces.clear();
                double gutter = 0;
                for (std::size_t k = 1; k < cols.size(); ++k) {
                    gutter += page.columns[cols[k]].x0 - page.columns[cols[k - 1]].x1;
                }
                s.gutter = twips(std::max(6.0, gutter / static_cast<double>(cols.size() - 1)));
                return s;
            }
            s.widths.push_back(twips(end - start));
            s.spaces.push_back(twips(gap));
            start = end + gap;
        }
        s.gutter = s.spaces.front();
        return s;
    };
    auto column_geometry = [&](const Section& s, int index_in_band) {
        if (!s.widths.empty()) {
            double x = left;
            for (int i = 0; i < index_in_band; ++i) x += (s.widths[i] + s.spaces[i]) / 20.0;
            return std::pair{x, s.widths[index_in_band] / 20.0};
        }
        const double gap = s.gutter / 20.0;
        const double width = (text_width - gap * (s.columns - 1)) / s.columns;
        return std::pair{left + index_in_band * (width + gap), width};
    };

    // What ends at the foot of the page is lifted by what rounding and a reader's rules may add,
    // taken from the space above it, so that it does not move onto a page of its own.
    const double foot = page.height - bottom - 1.5;
    const auto fitted = [&](double before, double end) {
        return std::max(0.0, before - std::max(0.0, end - foot));
    };

    int band = -1;
    int column = -1;
    double last_bottom = top;  // where the content above ends, points
    double band_top = top;
    // Where the longest column of the band ends: the flow goes on below it, whichever column
    // came last.
    double band_bottom = top;
    bool column_top = true;  // nothing placed yet in this column of the section
    for (const Block& block : page.blocks) {
        band_bottom = std::max(band_bottom, last_bottom);
        if (block.band != band) {
            last_bottom = std::max(last_bottom, band_bottom);
            const Section s = band_section(block.band);
            if (!started_) {
                current_ = s;
                current_continuous_ = false;
                section_page_start_ = page_printed_;
                started_ = true;
            } else if (band == -1) {
                if (s == current_) {
                    body_ += break_paragraph("page");
                    last_bottom += 1;  // the break's line
                } else {
                    close_section(s, false);
                }
            } else if (!(s == current_)) {
                close_section(s, true);
                last_bottom += 1;  // the paragraph that ends the section above
            }
            band = block.band;
            column = -1;
            band_top = last_bottom;
            column_top = true;
        }
        const auto& cols = page.bands.empty() ? std::vector<int>{0} : page.bands[band];
        const int index_in_band =
            static_cast<int>(std::find(cols.begin(), cols.end(), block.column) - cols.begin());
        if (column != -1 && block.column != column && current_.columns > 1) {
            // A column break that opens a section (the column before held only pictures)
            // leaves a line of the default height atop the next column in LibreOffice; after
            // a line of its own it takes none.
            if (column_top) body_ += spacer_paragraph(1);
            body_ += break_paragraph("column");
            last_bottom = band_top + 1;  // the break's line opens the next column
            column_top = true;
        }
        column = block.column;
        // Plain names rather than a structured binding: the lambda below captures them.
        const auto geometry =
            column_geometry(current_, std::min(index_in_band, current_.columns - 1));
        const double col_left = geometry.first;
        const double col_width = geometry.second;
        const auto place = [&](const Paragraph& p, const std::string& style) {
            const double size = std::max(p.font_size(), 1.0);
            const double pitch = p.line_pitch > 0 ? p.line_pitch : 1.2 * size;
            // Baseline about four fifths down an exact line.
            double before = p.lines.front().baseline - 0.8 * pitch - last_bottom;
            if (before < -kOverlapTolerance) {
                // It stands beside or above what came before it (a label by a logo, a
                // column the analysis read as one): in the flow it would push everything
                // below it down, so it is placed on the page at its own place.
                pending_anchors_ += paragraph_box(p);
                return;
            }
            before = std::min(before, fitted(before, p.lines.back().baseline + 0.2 * pitch));
            // The gap above the first paragraph of a column goes into a line of its own; a
            // picture placed on the page before it does not count, as it takes no room here.
            if (column_top && current_.columns > 1 && before >= 1) {
                body_ += spacer_paragraph(before);
                before = 0;
            }
            column_top = false;
            paragraph(p, style, col_left, col_width, before, body_);
            last_bottom = p.lines.back().baseline + 0.2 * pitch;
        };
        switch (block.kind) {
            case BlockKind::Paragraph:
            case BlockKind::Heading:
            case BlockKind::ListItem:
                place(block.paragraph, block.kind == BlockKind::Heading
                                           ? "Heading" + std::to_string(std::clamp(
                                                             block.paragraph.heading_level, 1, 6))
                                           : "");
                break;
            case BlockKind::Table:
                if (overruns_cells(block.table) || block.box.y0 < last_bottom - kOverlapTolerance) {
                    // Text wider than its cells (centred lines read as columns) would wrap in
                    // them and make every row taller, and a table beside what came before it
                    // (labels beside form fields) would push everything below it down: it
                    // stays text at its places.
                    for (const Paragraph* p : cell_paragraphs(block.table)) place(*p, "");
                    break;
                }
                if (const double gap = fitted(block.box.y0 - last_bottom, block.box.y1); gap > 1)
                    body_ += spacer_paragraph(gap);
                body_ += table(block.table, col_left, col_left + col_width);
                column_top = false;
                last_bottom = block.box.y1;
                current_list_num_ = 0;
                break;
            case BlockKind::Figure: {
                const Figure& figure = block.figure;
                for (int index : figure.images) {
                    if (index >= 0 && static_cast<std::size_t>(index) < model.images.size()) {
                        const ImageItem& image = model.images[index];
                        if (!image.jpeg.empty() || !image.rgb.empty()) {
                            pending_anchors_ +=
                                picture(image, figure.images.size() == 1 ? figure.box : image.box);
                        }
                    }
                }
                // Placed like any paragraph: a caption that opens a column keeps the space
                // above it in a line of its own, or every column of the section would get it.
                if (figure.caption) place(*figure.caption, "Caption");
                current_list_num_ = 0;
                break;
            }
        }
    }
    if (page.blocks.empty()) {
        // An empty page still takes its place.
        if (!started_) {
            current_ = base;
            section_page_start_ = page_printed_;
            started_ = true;
        } else if (base == current_) {
            body_ += break_paragraph("page");
        } else {
            close_section(base, false);
        }
    }
    // One point tall, so that even a page smaller than a line of text holds it.
    if (!pending_anchors_.empty() || page.blocks.empty()) {
        body_ +=
            "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
            "w:lineRule=\"exact\"/></w:pPr>" +
            pending_bookmark_ + pending_anchors_ + "</w:p>";
        pending_bookmark_.clear();
        pending_anchors_.clear();
    }
    // The page is written; only the open section's settings carry over to the next.
    document_.append(body_);
    body_.clear();
}

std::vector<PackageEntry> FaithfulDocxWriter::finish() {
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    std::string document = std::move(body_);
    if (!started_) {
        current_.width = 11906;
        current_.height = 16838;
        current_.top = current_.bottom = current_.left = current_.right = 1440;
        current_.header = current_.footer = 720;
        document += "<w:p/>";
    }
    document +=
        section_xml(current_, current_continuous_, section_page_start_) + "</w:body></w:document>";
    document_.append(document);
    body_.clear();

    std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + w +
        "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
        "w:hAnsi=\"Times New Roman\" w:eastAsia=\"SimSun\" w:cs=\"Times New Roman\"/><w:kern "
        "w:val=\"2\"/><w:sz "
        "w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"en-US\" "
        "w:eastAsia=\"zh-CN\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing "
        "w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:widowControl w:val=\"0\"/><w:autoSpaceDE "
        "w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/></w:pPr></w:style>";
    for (int level = 1; level <= 6; ++level) {
        const std::string n = std::to_string(level);
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n +
                  "\"><w:name w:val=\"heading " + n +
                  "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority "
                  "w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:outlineLvl "
                  "w:val=\"" +
                  std::to_string(level - 1) + "\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";
    }
    styles +=
        "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name "
        "w:val=\"Hyperlink\"/><w:rPr><w:color w:val=\"0563C1\"/><w:u "
        "w:val=\"single\"/></w:rPr></w:style></w:styles>";

    std::string numbering =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" +
        w + "\">" + abstract_xml_ + num_xml_ + "</w:numbering>";

    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
        "ContentType=\"image/png\"/><Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/"
        ">"
        "<Override PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
    for (const PackageEntry& part : header_parts_) {
        const bool footer = part.name.starts_with("word/footer");
        types +=
            "<Override PartName=\"/" + part.name +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
            (footer ? "footer" : "header") + "+xml\"/>";
    }
    types +=
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>";

    const std::string package_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" "
        "Target=\"word/document.xml\"/><Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" "
        "Target=\"docProps/core.xml\"/><Relationship Id=\"rId4\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "extended-properties\" "
        "Target=\"docProps/app.xml\"/></Relationships>";
    const std::string document_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
        "Target=\"numbering.xml\"/>" +
        relationships_ + "</Relationships>";
    const std::string core =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Kestrova</dc:title>"
        "<dc:creator>Kestrova</dc:creator><cp:lastModifiedBy>Kestrova</cp:lastModifiedBy>"
        "</cp:coreProperties>";
    const std::string app =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Kestrova</Application><Pages>" +
        std::to_string(pages_) + "</Pages></Properties>";

    std::vector<PackageEntry> entries;
    entries.push_back({"[Content_Types].xml", std::move(types)});
    entries.push_back({"_rels/.rels", package_rels});
    entries.push_back({"word/document.xml", {}, &document_, 0, document_.size()});
    entries.push_back({"word/_rels/document.xml.rels", document_rels});
    entries.push_back({"word/styles.xml", std::move(styles)});
    entries.push_back({"word/numbering.xml", std::move(numbering)});
    for (PackageEntry& part : header_parts_) entries.push_back(std::move(part));
    for (PackageEntry& part : media_.entries()) entries.push_back(std::move(part));
    entries.push_back({"docProps/core.xml", core});
    entries.push_back({"docProps/app.xml", app});
    return entries;
}

}  // namespace kestrova
