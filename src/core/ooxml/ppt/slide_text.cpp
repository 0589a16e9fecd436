/*
 * Writes PresentationML text boxes, label groups and tables from laid-out page text, placing each
 * box through a SlideFrame and scaling font sizes, spacing and line pitch by its scale.
 * paragraph_xml is the shared core. It flows a paragraph's lines into one DrawingML paragraph and
 * writes list markers. It also applies the spacing reader_condense reports, so each line stays
 * within its source width in the face a reader substitutes. Text boxes open with text_box_open and
 * close with kTextBoxEnd, with zero insets and no autofit.
 */
#include "core/ooxml/ppt/slide_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "core/common/text.hpp"
#include "core/ooxml/office_fonts.hpp"
#include "core/ooxml/package.hpp"
#include "core/ooxml/ppt/slide_shapes.hpp"
#include "core/ooxml/reader_faces.hpp"

namespace kestrova {
namespace {

using layout::Alignment;
using layout::Paragraph;
using layout::TextLine;
using layout::TextRun;

std::string num(std::int64_t value) {
    return std::to_string(value);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Case-insensitive substring match: "SimHei" lowercases to "simhei", which contains "hei".
bool cjk_font_name(std::string_view name) {
    const std::string n = lower(name);
    for (const std::string_view key : {"song", "hei", "kai", "fang", "ming", "gothic", "mincho",
                                       "yahei", "cjk", "sc-", "tc-", "stsong", "simsun"}) {
        if (n.find(key) != std::string::npos) return true;
    }
    return false;
}

// The page size is scaled to slide points and written in hundredths: 12 pt at scale 0.5 gives 600,
// and results clamp to 100..400000.
int font_size_hundredths(double size, const SlideFrame& frame) {
    // Readers accept 1 pt to 4000 pt.
    return std::clamp(static_cast<int>(std::lround(size * frame.scale() * 100)), 100, 400000);
}

// spacing: hundredths of a point added after each character.
std::string run_properties(const TextRun& run, const SlideFrame& frame, bool east_asian,
                           std::int64_t spacing) {
    // Language follows the CJK test of the run's text; spacing is clamped to plus or minus 400000
    // and left out when zero so the reader's default tracking applies.
    std::string xml = "<a:rPr lang=\"";
    xml += east_asian ? "zh-CN" : "en-US";
    xml += "\" sz=\"" + num(font_size_hundredths(run.font_size, frame)) + "\"";
    if (run.bold) xml += " b=\"1\"";
    if (run.italic) xml += " i=\"1\"";
    if (spacing != 0)
        xml += " spc=\"" + num(std::clamp<std::int64_t>(spacing, -400000, 400000)) + "\"";
    xml += " dirty=\"0\">" + solid_fill_xml(run.colour);
    // Latin and complex-script slots share the mapped office typeface; the East Asian slot
    // switches to a fixed serif or sans CJK face when the text has CJK characters or the source
    // font name looks CJK.
    const std::string latin = escape_xml_text(office_typeface(run));
    std::string ea = latin;
    if (east_asian || cjk_font_name(run.font_name)) {
        ea = run.serif ? "SimSun" : "Microsoft YaHei";
    }
    xml += "<a:latin typeface=\"" + latin + "\"/><a:ea typeface=\"" + ea + "\"/><a:cs typeface=\"" +
           latin + "\"/></a:rPr>";
    return xml;
}

std::string run_xml(const TextRun& run, std::string_view text, const SlideFrame& frame,
                    std::int64_t spacing = 0) {
    // Forbidden characters are removed first so the CJK test and the escaped text see the same
    // characters.
    const std::string clean = drop_xml_forbidden_chars(text);
    return "<a:r>" + run_properties(run, frame, has_cjk(clean), spacing) + "<a:t>" +
           escape_xml_text(clean) + "</a:t></a:r>";
}

std::string_view alignment_name(Alignment alignment) {
    switch (alignment) {
        case Alignment::Centre:
            return "ctr";
        case Alignment::Right:
            return "r";
        case Alignment::Justified:
            return "just";
        case Alignment::Left:
            break;
    }
    // Left and any value outside the four cases fall to "l".
    return "l";
}

// Character spacing, hundredths of a slide point, that keeps each line of the paragraph within
// its source width in the faces a reader here gets: the most any line needs, as the lines flow.
std::int64_t reader_spacing(ReaderFaces& faces, const Paragraph& paragraph,
                            const SlideFrame& frame) {
    // Spacing comes from the line needing the most condensing and applies to the whole paragraph,
    // since its lines reflow; condense in page points is scaled and negated, so 0.3 at scale 0.5
    // gives -15.
    double condense = 0;
    for (const TextLine& line : paragraph.lines) {
        condense = std::max(condense, reader_condense(faces, line, SpacingReach::AllButRunEnd));
    }
    return -std::lround(condense * frame.scale() * 100);
}

// The runs of all lines as one flowing paragraph: a space joins lines unless one is there.
std::string paragraph_runs(const Paragraph& paragraph, const SlideFrame& frame,
                           std::int64_t spacing) {
    std::string xml;
    // needs_space is carried from the previous line: "hello" then "world" flow as "hello world",
    // while a line ending in a space or an empty line adds nothing.
    bool needs_space = false;
    for (const TextLine& line : paragraph.lines) {
        for (std::size_t i = 0; i < line.runs.size(); ++i) {
            const TextRun& run = line.runs[i];
            std::string text = run.text;
            if (i == 0 && needs_space && !text.starts_with(' ')) text.insert(0, " ");
            // Empty runs are skipped, but a run that only received the joining space is still
            // written.
            if (!text.empty()) xml += run_xml(run, text, frame, spacing);
        }
        const std::string line_text = line.text();
        needs_space = !line_text.empty() && !line_text.ends_with(' ');
    }
    return xml;
}

// Null when no line has runs; callers then write no bullet, ordered marker or end-of-paragraph
// size.
const TextRun* first_run(const Paragraph& paragraph) {
    for (const TextLine& line : paragraph.lines) {
        if (!line.runs.empty()) return &line.runs.front();
    }
    return nullptr;
}

// Width a list marker and its gap take before the text, estimated from the font size: a
// bullet is narrower than a digit, a space follows.
double marker_width(const Paragraph& paragraph) {
    // A 10 pt bullet takes (0.35 + 0.28) * 10 = 6.3 pt; an ordered marker "12." takes (3 * 0.55 +
    // 0.28) * 10 = 19.3 pt.
    if (!paragraph.list_marker) return 0.0;
    const double size = std::max(paragraph.font_size(), 1.0);
    const double glyphs = paragraph.ordered
                              ? 0.55 * static_cast<double>(code_point_count(*paragraph.list_marker))
                              : 0.35;
    return (glyphs + 0.28) * size;
}

std::string paragraph_xml(ReaderFaces& faces, const Paragraph& paragraph, const SlideFrame& frame,
                          std::int64_t marker_emu) {
    const std::int64_t spacing = reader_spacing(faces, paragraph, frame);
    std::string xml =
        "<a:p><a:pPr algn=\"" + std::string(alignment_name(paragraph.alignment)) + "\"";
    // Only unordered markers become DrawingML bullets, hung left by marL with an equal negative
    // indent; ordered markers are written as a leading text run below.
    const bool bullet = paragraph.list_marker && !paragraph.ordered;
    if (bullet) xml += " marL=\"" + num(marker_emu) + "\" indent=\"-" + num(marker_emu) + "\"";
    xml += ">";
    // Without a positive pitch the reader's default line spacing is used; otherwise the scaled
    // pitch is clamped to 0..158400 hundredths.
    if (paragraph.line_pitch > 0) {
        xml += "<a:lnSpc><a:spcPts val=\"" +
               num(std::clamp<std::int64_t>(std::lround(paragraph.line_pitch * frame.scale() * 100),
                                            0, 158400)) +
               "\"/></a:lnSpc>";
    }
    // Space before is pinned at zero rather than left to the reader's default.
    xml += "<a:spcBef><a:spcPts val=\"0\"/></a:spcBef>";
    const TextRun* run = first_run(paragraph);
    // The bullet takes the first run's colour; without a run it is dropped in favour of buNone.
    if (bullet && run) {
        xml += "<a:buClr><a:srgbClr val=\"" + hex_colour(run->colour) + "\"/></a:buClr>";
        xml += "<a:buFont typeface=\"Arial\"/><a:buChar char=\"" +
               escape_xml_text(drop_xml_forbidden_chars(*paragraph.list_marker)) + "\"/>";
    } else {
        xml += "<a:buNone/>";
    }
    xml += "</a:pPr>";
    if (paragraph.list_marker && paragraph.ordered && run) {
        // The ordered marker and a space are written in the first run's style ahead of the text,
        // without condensed spacing.
        xml += run_xml(*run, *paragraph.list_marker + " ", frame);
    }
    xml += paragraph_runs(paragraph, frame, spacing);
    if (run) {
        xml += "<a:endParaRPr lang=\"en-US\" sz=\"" +
               num(font_size_hundredths(run->font_size, frame)) + "\" dirty=\"0\"/>";
    }
    xml += "</a:p>";
    return xml;
}

std::string xfrm_xml(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy,
                     int rotation = 0) {
    std::string xml = "<a:xfrm";
    // DrawingML angles are 60000ths of a degree: 270 becomes 16200000.
    if (rotation != 0) xml += " rot=\"" + num(static_cast<std::int64_t>(rotation) * 60000) + "\"";
    return xml + "><a:off x=\"" + num(x) + "\" y=\"" + num(y) + "\"/><a:ext cx=\"" + num(cx) +
           "\" cy=\"" + num(cy) + "\"/></a:xfrm>";
}

// Single-line boxes use wrap none so their text never breaks; boxes are top-anchored. Callers
// append paragraphs and then kTextBoxEnd.
std::string text_box_open(int id, const std::string& xfrm, bool wrap) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"Text " + num(id) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
           "<p:txBody><a:bodyPr wrap=\"" +
           (wrap ? "square" : "none") +
           "\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" rtlCol=\"0\" anchor=\"t\">"
           "<a:noAutofit/></a:bodyPr><a:lstStyle/>";
}

constexpr std::string_view kTextBoxEnd = "</p:txBody></p:sp>";

// A present border is a 9525 EMU (0.75 pt) line in a default-constructed Rgb; an absent one is
// written as noFill.
std::string line_border(std::string_view side, bool present) {
    const std::string tag = "a:ln" + std::string(side);
    if (!present) return "<" + tag + "><a:noFill/></" + tag + ">";
    return "<" + tag + " w=\"9525\">" + solid_fill_xml({}) + "</" + tag + ">";
}

}  // namespace

std::string office_typeface(const TextRun& run) {
    return office_font(run.font_name, run.serif, run.monospace).family;
}

std::string paragraph_box_xml(ReaderFaces& faces, const Paragraph& paragraph,
                              const SlideFrame& frame, int id) {
    // The box is widened to the left by the marker width so the hanging bullet fits before the
    // text: a 10 pt bullet moves x0 left by 6.3 pt.
    const double marker = marker_width(paragraph);
    const layout::Rect& box = paragraph.box;
    // Only a multi-line paragraph wraps within its box; a 200 pt wide wrapped box gains 2 pt of
    // slack.
    const bool wrap = paragraph.lines.size() > 1;
    // Fonts an office suite substitutes run a little wider or narrower: slack on the right
    // keeps a wrapped paragraph's lines from breaking earlier than in the source.
    const double slack = wrap ? 0.01 * box.width() : 0.0;
    const std::string xfrm =
        xfrm_xml(frame.x(box.x0 - marker), frame.y(box.y0),
                 frame.length(box.width() + marker + slack), frame.length(box.height()));
    return text_box_open(id, xfrm, wrap) +
           paragraph_xml(faces, paragraph, frame, frame.length(marker)) + std::string(kTextBoxEnd);
}

std::string floating_text_xml(ReaderFaces& faces, const layout::FloatingText& text,
                              const SlideFrame& frame, int id) {
    const layout::Rect& box = text.box;
    // Only 90 and 270 swap width and height: a 20 by 100 pt box centred at (10, 50) turned 90
    // becomes a 100 by 20 box at offset (-40, 40), rotated 270 clockwise.
    const bool turned = text.rotation == 90 || text.rotation == 270;
    // The box is stored unrotated and turned about its centre.
    const double w = turned ? box.height() : box.width();
    const double h = turned ? box.width() : box.height();
    const double cx = (box.x0 + box.x1) / 2;
    const double cy = (box.y0 + box.y1) / 2;
    const int clockwise = (360 - text.rotation) % 360;
    // A one-line paragraph with default alignment and no marker, so marker_emu is 0.
    Paragraph paragraph;
    paragraph.box = box;
    paragraph.lines = {text.line};
    const std::string xfrm = xfrm_xml(frame.x(cx - w / 2), frame.y(cy - h / 2), frame.length(w),
                                      frame.length(h), clockwise);
    return text_box_open(id, xfrm, false) + paragraph_xml(faces, paragraph, frame, 0) +
           std::string(kTextBoxEnd);
}

std::string label_group_xml(ReaderFaces& faces, const layout::LabelGroup& group,
                            const std::vector<layout::FloatingText>& labels,
                            const SlideFrame& frame, int id) {
    // Page length to hundredths of a slide point, as spc and spcPts take.
    const auto points = [&](double value) {
        return std::lround(value * frame.scale() * 100);  // hundredths of a slide point
    };
    std::string body;
    for (std::size_t r = 0; r < group.rows.size(); ++r) {
        const layout::LabelRow& row = group.rows[r];
        // Labels after the first are placed by a space widened to the gap before them: an
        // office suite (LibreOffice 7) ignores a paragraph's own tab stops in slides, and a
        // label's width in the source is its width in the metric-compatible face it gets.
        std::string text;
        const layout::FloatingText* before = nullptr;
        // Row labels are indices into labels; a label without runs is skipped and does not become
        // the previous label.
        for (const std::size_t label : row.labels) {
            const layout::FloatingText& piece = labels[label];
            if (piece.line.runs.empty()) continue;
            if (before) {
                const TextRun& space = piece.line.runs.front();
                const double size = std::max(space.font_size, 1.0);
                // The space's own width in the face the reader sets it in, else a typical one.
                const double width =
                    faces.width(office_typeface(space), space.bold, space.italic, " ", size)
                        .value_or((space.monospace ? 0.6
                                   : space.serif   ? 0.25
                                                   : 0.278) *
                                  size);
                // Spacing widens the space to the gap less its own width: a 40 pt gap less a 2.78
                // pt space at scale 1 gives 3722.
                text += run_xml(space, " ", frame, points(piece.box.x0 - before->box.x1 - width));
            }
            const std::int64_t spacing =
                -points(reader_condense(faces, piece.line, SpacingReach::AllButRunEnd));
            for (const TextRun& run : piece.line.runs) {
                if (!run.text.empty()) text += run_xml(run, run.text, frame, spacing);
            }
            before = &piece;
        }
        // Each row is one paragraph indented from the group's left edge, with line spacing from
        // the row pitch and space before from space_above.
        body += "<a:p><a:pPr algn=\"l\" marL=\"" + num(frame.length(row.x0 - group.x0)) +
                "\" indent=\"0\"><a:lnSpc><a:spcPts val=\"" +
                num(std::clamp<std::int64_t>(points(row.pitch), 0, 158400)) +
                "\"/></a:lnSpc><a:spcBef><a:spcPts val=\"" +
                num(std::clamp<std::int64_t>(points(group.space_above(r)), 0, 158400)) +
                "\"/></a:spcBef><a:buNone/></a:pPr>" + text + "</a:p>";
    }
    // Room at the end of the longest line for a substituted face a little wider.
    const double x0 = group.x0;
    // 2 pt plus 5 percent of the width: a 100 pt wide group gets a 107 pt box.
    const double x1 = group.x1 + 2 + 0.05 * (group.x1 - group.x0);
    const double top = group.rows.front().top();
    const std::string xfrm = xfrm_xml(frame.x(x0), frame.y(top), frame.length(x1 - x0),
                                      frame.length(group.rows.back().bottom() - top));
    return text_box_open(id, xfrm, false) + body + std::string(kTextBoxEnd);
}

// Each string becomes its own left-aligned paragraph in a wrapping box, styled by a default
// TextRun at 12 pt with spacing 0; an empty list yields an empty string.
std::string plain_lines_box_xml(const std::vector<std::string>& lines, const layout::Rect& box,
                                const SlideFrame& frame, int id) {
    if (lines.empty()) return {};
    std::string xml = text_box_open(id,
                                    xfrm_xml(frame.x(box.x0), frame.y(box.y0),
                                             frame.length(box.width()), frame.length(box.height())),
                                    true);
    TextRun style;
    style.font_size = 12;
    for (const std::string& line : lines) {
        xml +=
            "<a:p><a:pPr algn=\"l\"><a:buNone/></a:pPr>" + run_xml(style, line, frame) + "</a:p>";
    }
    return xml + std::string(kTextBoxEnd);
}

std::string table_xml(ReaderFaces& faces, const layout::Table& table, const SlideFrame& frame,
                      int id) {
    // x_edges needs columns + 1 entries and y_edges rows + 1, as widths and heights are
    // differences of neighbouring edges.
    const int rows = table.rows();
    const int columns = table.columns();
    if (rows <= 0 || columns <= 0) return {};
    std::string xml = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + num(id) +
                      "\" name=\"Table " + num(id) +
                      "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
                      "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>";
    const layout::Rect& box = table.box;
    xml += "<p:xfrm><a:off x=\"" + num(frame.x(box.x0)) + "\" y=\"" + num(frame.y(box.y0)) +
           "\"/><a:ext cx=\"" + num(frame.length(box.width())) + "\" cy=\"" +
           num(frame.length(box.height())) + "\"/></p:xfrm>";
    xml +=
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "table\"><a:tbl><a:tblPr firstRow=\"0\" bandRow=\"0\"/><a:tblGrid>";
    for (int c = 0; c < columns; ++c) {
        xml +=
            "<a:gridCol w=\"" + num(frame.length(table.x_edges[c + 1] - table.x_edges[c])) + "\"/>";
    }
    xml += "</a:tblGrid>";
    for (int r = 0; r < rows; ++r) {
        xml += "<a:tr h=\"" + num(frame.length(table.y_edges[r + 1] - table.y_edges[r])) + "\">";
        for (int c = 0; c < columns; ++c) {
            const layout::TableCell* cell = table.cell_at(r, c);
            xml += "<a:tc";
            // cell_at gives the cell covering a position; only its top-left position writes spans,
            // and covered ones are marked by the axes that differ: a 2 by 2 cell at (0, 0) gives
            // hMerge at (0, 1), vMerge at (1, 0) and both at (1, 1).
            const bool origin = cell && cell->row == r && cell->column == c;
            if (origin) {
                if (cell->column_span > 1) xml += " gridSpan=\"" + num(cell->column_span) + "\"";
                if (cell->row_span > 1) xml += " rowSpan=\"" + num(cell->row_span) + "\"";
            } else if (cell) {
                if (cell->column != c) xml += " hMerge=\"1\"";
                if (cell->row != r) xml += " vMerge=\"1\"";
            }
            xml += "><a:txBody><a:bodyPr/><a:lstStyle/>";
            bool any = false;
            if (origin) {
                for (const Paragraph& paragraph : cell->paragraphs) {
                    xml += paragraph_xml(faces, paragraph, frame, 0);
                    any = true;
                }
            }
            if (!any) {
                // An empty cell's paragraph in the default size (18 points) would make a row
                // of small report figures taller than its source and push the table down past
                // the slide's bottom.
                const double row = table.y_edges[r + 1] - table.y_edges[r];
                // Sized at 0.6 of the row height, kept within 1..18 pt: a 10 pt row gives 6 pt
                // before slide scaling.
                xml += "<a:p><a:endParaRPr lang=\"en-US\" sz=\"" +
                       num(font_size_hundredths(std::clamp(0.6 * row, 1.0, 18.0), frame)) +
                       "\" dirty=\"0\"/></a:p>";
            }
            // Cell text sits in the middle of its row in most sources.
            xml +=
                "</a:txBody><a:tcPr marL=\"45720\" marR=\"45720\" marT=\"0\" marB=\"0\" "
                "anchor=\"ctr\">";
            // A position with no cell gets default borders and no fill.
            const layout::CellBorders borders = cell ? cell->borders : layout::CellBorders{};
            xml += line_border("L", borders.left) + line_border("R", borders.right) +
                   line_border("T", borders.top) + line_border("B", borders.bottom);
            xml +=
                cell && cell->shading ? solid_fill_xml(*cell->shading) : std::string("<a:noFill/>");
            xml += "</a:tcPr></a:tc>";
        }
        xml += "</a:tr>";
    }
    xml += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    return xml;
}

}  // namespace kestrova
