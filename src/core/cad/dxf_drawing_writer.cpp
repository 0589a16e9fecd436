/*
 * Builds a DXF drawing in millimetres from laid-out pages. DxfDrawingWriter places each page to
 * the right of the previous one with a gap, and its Builder turns paths into lines, arcs, splines,
 * polylines and solid hatches, text into TEXT or MTEXT, and pictures into IMAGE entities whose
 * pixels an image store writes. Entities stream into one string while the Builder collects the
 * layers, text styles, dash linetypes and image definitions they name, each deduplicated. finish()
 * then writes the HEADER, the TABLES, an empty BLOCKS section, the buffered ENTITIES and, when
 * pictures were placed, OBJECTS. Every page must therefore be added before finish is called.
 */
#include "core/cad/dxf_drawing_writer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>

#include "core/cad/clip_region.hpp"
#include "core/cad/drawing_clip.hpp"
#include "core/cad/drawing_geometry.hpp"
#include "core/cad/drawing_text.hpp"
#include "core/cad/dxf_colours.hpp"
#include "core/cad/dxf_group_writer.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

using layout::PageModel;
using layout::PathShape;
using layout::Point;
using layout::Rgb;
using layout::TextSpan;

// TEXT and PAGE_BORDER are in the layer table from the start. The background, hidden-text and
// image layers are added only when first used.
constexpr std::string_view kTextLayer = "TEXT";
// Text a page draws invisibly (the words over a scan): kept for search, on a layer that is off.
constexpr std::string_view kHiddenTextLayer = "TEXT_HIDDEN";
constexpr std::string_view kBorderLayer = "PAGE_BORDER";
constexpr std::string_view kBackgroundLayer = "BACKGROUND";
constexpr std::string_view kImageLayer = "IMAGES";
// The widest lineweight DXF has, millimetres.
constexpr double kWidestLineweightMm = 2.11;
// Chord error of curved fill outlines, millimetres.
constexpr double kFillFlatness = 0.01;
// MTEXT takes its text in pieces of at most this many bytes.
constexpr std::size_t kMtextChunk = 250;

// A row of the LAYER table. colour_index goes out as group 62 and, when set, true_colour as group
// 420.
struct Layer {
    std::string name;
    int colour_index = 7;
    std::optional<std::int32_t> true_colour;
};

// A row of the STYLE table. TEXT and MTEXT entities refer to it by name, and font_file is the only
// per-style setting written.
struct Style {
    std::string name;
    std::string font_file;
};

struct Linetype {
    std::string name;
    std::vector<double> elements;  // millimetres: dashes positive, gaps negative, dots zero
};

// Handles of the objects a picture needs; the rest of the file goes without. They start high
// so that a reader handing out its own from $HANDSEED never meets them.
constexpr std::uint64_t kFirstHandle = 0x100000;

// For example, Rgb{255, 128, 0} gives "RGB_FF8000". The 4-character prefix, 6 hex digits and
// terminator fit the 16-byte buffer.
std::string colour_layer_name(Rgb colour) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "RGB_%02X%02X%02X", colour.r, colour.g, colour.b);
    return buffer.data();
}

// This is an exact match only. A near-white fill such as 254, 255, 255 is hatched like any other
// colour.
bool is_white(Rgb colour) {
    return colour == Rgb{255, 255, 255};
}

// Font files that ship with every CAD install; CJK text needs one with its glyphs.
std::string font_file_for(const TextSpan& span, bool cjk) {
    // The name is lower-cased only to look for the "hei" and "kai" substrings. The Latin choice
    // rests on the span's flags alone.
    std::string lower;
    for (const char c : span.font_name) lower += static_cast<char>(std::tolower(c));
    if (cjk) {
        if (lower.find("hei") != std::string::npos) return "simhei.ttf";
        if (lower.find("kai") != std::string::npos) return "simkai.ttf";
        return "simsun.ttc";
    }
    const char* base = span.monospace ? "cour" : (span.serif ? "times" : "arial");
    // For example, a bold italic serif span gives "timesbi.ttf" and a plain monospace span gives
    // "cour.ttf".
    const char* suffix = span.bold ? (span.italic ? "bi" : "bd") : (span.italic ? "i" : "");
    return std::string(base) + suffix + ".ttf";
}

// A CAD text height is the height of capitals: the font's size on the page times its capital
// height, for the font file the style names.
double cap_height_per_size(std::string_view font_file) {
    // Matching by prefix lets every bold or italic file of a family share one capital height.
    // Anything else, which here means the CJK files, falls to 0.7.
    if (font_file.starts_with("times")) return 0.662;
    if (font_file.starts_with("cour")) return 0.571;
    if (font_file.starts_with("arial")) return 0.716;
    return 0.7;  // CJK faces' Latin capitals
}

// Handles are written as upper-case hex without leading zeros, so kFirstHandle comes out as
// "100000".
std::string hex_handle(std::uint64_t handle) {
    std::array<char, 20> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%llX", static_cast<unsigned long long>(handle));
    return buffer.data();
}

// Table names keep to letters, digits, '-' and '_'.
std::string style_name_for(const TextSpan& span, bool cjk) {
    // For example, "Times New Roman" becomes "Times_New_Roman". Bytes outside ASCII letters and
    // digits also become '_'. An empty font name falls back to the preset Standard style.
    std::string name;
    for (const char c : span.font_name) {
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    }
    if (name.empty()) name = "Standard";
    if (cjk) name += "_CJK";
    return name;
}

std::string escape_text_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '%') {
            out += "%%%";
        } else {
            out += c;
        }
    }
    return out;
}

// MTEXT reads backslashes and braces as codes, so each one gets a backslash in front. This runs
// per line before the lines are joined with \P, so those separators stay unescaped.
std::string escape_mtext_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Collects one drawing. Entities are written at once into entities_ through out_, while the tables
// grow on demand and are written only in finish.
class DxfDrawingWriter::Builder {
  public:
    explicit Builder(DxfImageStore images) : out_(entities_), images_(std::move(images)) {
        // Layer 0, the border layer and the text layer are always in the table in this order, even
        // if nothing uses them. Each index map records where its row sits in the vector.
        for (const Layer& layer :
             {Layer{"0", 7, std::nullopt}, Layer{std::string(kBorderLayer), 8, std::nullopt},
              Layer{std::string(kTextLayer), 7, std::nullopt}}) {
            layer_index_.emplace(layer.name, layers_.size());
            layers_.push_back(layer);
        }
        // Standard is the name style_name_for falls back to, so it is preset here with Arial.
        style_index_.emplace("Standard", 0);
        styles_.push_back({"Standard", "arial.ttf"});
    }

    // Writes in a fixed order: border, then pictures, then paths, then text. Text entities
    // therefore always come after the fills and pictures they sit over.
    void add_page(const PageModel& page, const PagePlacement& placement) {
        // Page sizes are in points. The border is laid out in millimetres from the page's x offset
        // with its bottom at y 0, and a page with a zero or negative size gets none.
        const double w = page.width * kMillimetresPerPoint;
        const double h = page.height * kMillimetresPerPoint;
        if (w > 0 && h > 0) {
            const double x = placement.offset_x;
            polyline(std::string(kBorderLayer), std::nullopt,
                     {{x, 0}, {x + w, 0}, {x + w, h}, {x, h}}, true);
        }
        // Without an image store, pictures are dropped. index counts pictures from 1 within the
        // page and goes to the store together with the page number.
        if (images_) {
            int index = 0;
            for (const layout::ImageItem& image : page.images) {
                add_image(image, placement, page.number, ++index);
            }
        }
        for (const PathShape& path : page.paths) add_path(path, placement);
        // A page marked text_invisible sends all of its text to the hidden layer, which is created
        // on the first such page.
        const std::string text_layer =
            page.text_invisible ? hidden_text_layer() : std::string(kTextLayer);
        // Each block from group_text becomes exactly one TEXT or MTEXT entity.
        for (const DrawingTextBlock& block : group_text(page.spans)) {
            add_text(block, placement, text_layer);
        }
    }

    DxfDrawingDocument finish(double extent_x, double extent_y) {
        DxfDrawingDocument doc;
        DxfGroupWriter w(doc.text);
        section(w, "HEADER");
        w.text(9, "$ACADVER");
        w.text(1, "AC1021");
        w.text(9, "$INSUNITS");
        w.integer(70, 4);  // millimetres
        w.text(9, "$MEASUREMENT");
        w.integer(70, 1);
        w.text(9, "$EXTMIN");
        w.point(10, 0, 0);
        w.text(9, "$EXTMAX");
        // The extents come from the caller, and $EXTMIN is fixed at the origin.
        w.point(10, extent_x, extent_y);
        w.text(9, "$LTSCALE");
        w.real(40, 1);
        // Handles are handed out only for pictures. $HANDSEED is needed only then, and
        // next_handle_ is one past the last handle used.
        if (!image_defs_.empty()) {
            w.text(9, "$HANDSEED");
            w.text(5, hex_handle(next_handle_));
        }
        w.text(0, "ENDSEC");

        section(w, "TABLES");
        // The count is CONTINUOUS, which is always written first, plus each dash pattern collected
        // from strokes.
        table(w, "LTYPE", 1 + linetypes_.size());
        w.text(0, "LTYPE");
        w.text(2, "CONTINUOUS");
        w.integer(70, 0);
        w.text(3, "Solid line");
        w.integer(72, 65);
        w.integer(73, 0);
        w.real(40, 0);
        for (const Linetype& linetype : linetypes_) {
            double total = 0;
            // The pattern length is the sum of the magnitudes. For example, elements 2, -1, 0, -1
            // total 4.
            for (const double e : linetype.elements) total += std::abs(e);
            w.text(0, "LTYPE");
            w.text(2, linetype.name);
            w.integer(70, 0);
            w.text(3, "Dashes of the PDF");
            w.integer(72, 65);
            w.integer(73, static_cast<long long>(linetype.elements.size()));
            w.real(40, total);
            for (const double e : linetype.elements) {
                w.real(49, e);
                w.integer(74, 0);
            }
        }
        w.text(0, "ENDTAB");
        // Layers are written in creation order. Each layer's own linetype is CONTINUOUS, because
        // dashes are set per entity instead.
        table(w, "LAYER", layers_.size());
        for (const Layer& layer : layers_) {
            w.text(0, "LAYER");
            w.text(2, layer.name);
            w.integer(70, 0);
            w.integer(62, layer.colour_index);
            if (layer.true_colour) w.integer(420, *layer.true_colour);
            w.text(6, "CONTINUOUS");
        }
        w.text(0, "ENDTAB");
        table(w, "STYLE", styles_.size());
        for (const Style& style : styles_) {
            w.text(0, "STYLE");
            w.text(2, style.name);
            w.integer(70, 0);
            // A height of 0 leaves each TEXT or MTEXT to carry its own height.
            w.real(40, 0);
            w.real(41, 1);
            w.real(50, 0);
            w.integer(71, 0);
            w.real(42, 2.5);
            w.text(3, style.font_file);
            w.text(4, "");
        }
        w.text(0, "ENDTAB");
        w.text(0, "ENDSEC");

        section(w, "BLOCKS");
        w.text(0, "ENDSEC");
        section(w, "ENTITIES");
        // The entities were buffered as pages were added and are appended raw between the section
        // markers. That is why the header and tables could wait until every page was known.
        doc.text += entities_;
        w.text(0, "ENDSEC");
        // OBJECTS holds only picture definitions and is left out under the same condition as
        // $HANDSEED.
        if (!image_defs_.empty()) objects(w);
        w.text(0, "EOF");
        doc.geometry_entities = geometry_count_;
        doc.text_entities = text_count_;
        doc.image_entities = image_defs_.size();
        return doc;
    }

  private:
    // One IMAGEDEF. Its handle is shared by every IMAGE entity that shows the same stored file.
    struct ImageDef {
        std::uint64_t handle = 0;
        std::string file;
        int pixel_width = 0;
        int pixel_height = 0;
    };

    // The pictures' definitions, found through the image dictionary of the root dictionary.
    void objects(DxfGroupWriter& w) const {
        // The root dictionary lists the image dictionary under ACAD_IMAGE_DICT, and that
        // dictionary lists each definition under "IMAGE_" plus its handle. Each child names its
        // owner with group 330, so the links run both ways.
        section(w, "OBJECTS");
        w.text(0, "DICTIONARY");
        w.text(5, hex_handle(kRootDictionary));
        w.text(100, "AcDbDictionary");
        w.text(3, "ACAD_IMAGE_DICT");
        w.text(350, hex_handle(kImageDictionary));
        w.text(0, "DICTIONARY");
        w.text(5, hex_handle(kImageDictionary));
        w.text(330, hex_handle(kRootDictionary));
        w.text(100, "AcDbDictionary");
        for (const ImageDef& def : image_defs_) {
            w.text(3, "IMAGE_" + hex_handle(def.handle));
            w.text(350, hex_handle(def.handle));
        }
        for (const ImageDef& def : image_defs_) {
            w.text(0, "IMAGEDEF");
            w.text(5, hex_handle(def.handle));
            w.text(330, hex_handle(kImageDictionary));
            w.text(100, "AcDbRasterImageDef");
            w.integer(90, 0);
            w.text(1, def.file);
            // Group 10 is the picture's size in pixels, and group 11 is the size of one pixel,
            // given as 1 by 1 with no unit.
            w.point(10, def.pixel_width, def.pixel_height);
            w.point(11, 1, 1);
            w.integer(280, 1);  // loaded
            w.integer(281, 0);  // no resolution unit
        }
        w.text(0, "ENDSEC");
    }

    static void section(DxfGroupWriter& w, std::string_view name) {
        w.text(0, "SECTION");
        w.text(2, name);
    }

    static void table(DxfGroupWriter& w, std::string_view name, std::size_t count) {
        w.text(0, "TABLE");
        w.text(2, name);
        w.integer(70, static_cast<long long>(count));
    }

    // Creates one layer per colour the first time it is asked for; emplace both checks for the
    // name and reserves the row index. Black keeps only index 7 from nearest_colour_index and gets
    // no true colour.
    std::string colour_layer(Rgb colour) {
        std::string name = colour_layer_name(colour);
        if (layer_index_.emplace(name, layers_.size()).second) {
            std::optional<std::int32_t> true_colour;
            if (colour != Rgb{0, 0, 0}) true_colour = true_colour_value(colour);
            layers_.push_back({name, nearest_colour_index(colour), true_colour});
        }
        return name;
    }

    std::string hidden_text_layer() {
        const std::string name(kHiddenTextLayer);
        // A negative colour number switches a layer off.
        if (layer_index_.emplace(name, layers_.size()).second) layers_.push_back({name, -7, {}});
        return name;
    }

    void background_layer() {
        // The background layer is created once, on the first white fill.
        if (layer_index_.emplace(std::string(kBackgroundLayer), layers_.size()).second) {
            layers_.push_back(
                {std::string(kBackgroundLayer), 9, true_colour_value(Rgb{255, 255, 255})});
        }
    }

    // Styles are deduplicated by sanitised name. Two spans whose names sanitise alike share the
    // first span's font file even if their bold or italic flags differ.
    std::string style_for(const TextSpan& span, bool cjk) {
        std::string name = style_name_for(span, cjk);
        if (style_index_.emplace(name, styles_.size()).second) {
            styles_.push_back({name, font_file_for(span, cjk)});
        }
        return name;
    }

    // A linetype for the dash pattern (page points), shared by every path with the same one.
    // A pattern has no phase of its own: one that starts partway is the pattern turned round
    // to start there.
    std::string linetype_for(const std::vector<double>& dash, double phase) {
        double total = 0;
        for (const double d : dash) total += d;
        // The phase wraps by the pattern length, and a negative phase counts as 0. A pattern that
        // sums to 0 gets no skip.
        double skip = total > 0 ? std::fmod(std::max(phase, 0.0), total) : 0;
        std::vector<double> elements;
        auto add = [&elements](double points, bool on) {
            // Rounding to 1e-4 mm lets patterns that differ only by floating-point noise compare
            // equal and share one linetype.
            const double mm = std::round(points * kMillimetresPerPoint * 1e4) / 1e4;
            elements.push_back(on ? mm : -mm);
        };
        std::size_t first = 0;
        while (first < dash.size() && skip >= dash[first]) skip -= dash[first++];
        // If the skip would consume every element, the pattern starts unshifted.
        if (first == dash.size()) {
            first = 0;
            skip = 0;
        }
        for (std::size_t k = 0; k < dash.size(); ++k) {
            const std::size_t i = (first + k) % dash.size();
            // Even entries are dashes and odd entries are gaps, as in the page's dash array. For
            // example, {6, 3} with phase 2 gives 4, -3 and then the leftover 2 (in points), padded
            // with a trailing 0. With phase 7 it gives -2, 6, -1.
            add(k == 0 ? dash[i] - skip : dash[i], i % 2 == 0);
        }
        if (skip > 0) add(skip, first % 2 == 0);
        // Started within a dash, the pattern ends with the rest of that dash. Readers that
        // take the elements as dash-gap pairs need an even count: a dot there shows nothing.
        if (elements.size() % 2 == 1 && elements.back() > 0) elements.push_back(0);
        // Reuse requires an exact match on the rounded elements. New patterns are named DASHED_1,
        // DASHED_2 and so on.
        for (const Linetype& linetype : linetypes_) {
            if (linetype.elements == elements) return linetype.name;
        }
        linetypes_.push_back({"DASHED_" + std::to_string(linetypes_.size() + 1), elements});
        return linetypes_.back().name;
    }

    // linetype_ is member state that add_path sets around a stroke, so every entity head written
    // in that window carries the dash linetype.
    void entity_head(std::string_view kind, const std::string& layer,
                     std::optional<int> lineweight) {
        out_.text(0, kind);
        out_.text(100, "AcDbEntity");
        out_.text(8, layer);
        if (!linetype_.empty()) out_.text(6, linetype_);
        if (lineweight) out_.integer(370, *lineweight);
    }

    void polyline(const std::string& layer, std::optional<int> lineweight,
                  const std::vector<Point>& vertices, bool closed, double width = 0) {
        // Group 43 is a constant width and is written only for strokes too wide for a lineweight.
        entity_head("LWPOLYLINE", layer, lineweight);
        out_.text(100, "AcDbPolyline");
        out_.integer(90, static_cast<long long>(vertices.size()));
        // Dashes run on across the vertices, as on the page.
        out_.integer(70, (closed ? 1 : 0) | (linetype_.empty() ? 0 : 128));
        if (width > 0) out_.real(43, width);
        for (const Point& p : vertices) {
            out_.real(10, p.x);
            out_.real(20, p.y);
        }
    }

    void shape(const DrawingShape& shape, const std::string& layer, int lineweight) {
        // Each shape counts as one geometry entity in the totals finish reports.
        ++geometry_count_;
        if (const auto* line = std::get_if<DrawingLine>(&shape)) {
            entity_head("LINE", layer, lineweight);
            out_.text(100, "AcDbLine");
            out_.point(10, line->start.x, line->start.y);
            out_.point(11, line->end.x, line->end.y);
        } else if (const auto* poly = std::get_if<DrawingPolyline>(&shape)) {
            polyline(layer, lineweight, poly->vertices, poly->closed);
        } else if (const auto* circle = std::get_if<DrawingCircle>(&shape)) {
            entity_head("CIRCLE", layer, lineweight);
            out_.text(100, "AcDbCircle");
            out_.point(10, circle->centre.x, circle->centre.y);
            out_.real(40, circle->radius);
        } else if (const auto* arc = std::get_if<DrawingArc>(&shape)) {
            entity_head("ARC", layer, lineweight);
            out_.text(100, "AcDbCircle");
            out_.point(10, arc->centre.x, arc->centre.y);
            out_.real(40, arc->radius);
            out_.text(100, "AcDbArc");
            out_.real(50, arc->start_angle);
            out_.real(51, arc->end_angle);
        } else if (const auto* spline = std::get_if<DrawingSpline>(&shape)) {
            // Bézier segments as one clamped cubic B-spline: every inner knot three times.
            const std::size_t segments = (spline->control_points.size() - 1) / 3;
            entity_head("SPLINE", layer, lineweight);
            out_.text(100, "AcDbSpline");
            out_.real(210, 0);
            out_.real(220, 0);
            out_.real(230, 1);
            out_.integer(70, 8);  // planar
            out_.integer(71, 3);
            // The knots are the control-point count plus 4. For example, two Bézier segments have
            // 7 control points and the knots 0,0,0,0,1,1,1,2,2,2,2, which is 11 = 3*2 + 5; each
            // end knot appears four times and each inner knot three times.
            out_.integer(72, static_cast<long long>(3 * segments + 5));
            out_.integer(73, static_cast<long long>(spline->control_points.size()));
            out_.integer(74, 0);
            out_.real(40, 0);
            for (std::size_t k = 0; k <= segments; ++k) {
                for (int r = 0; r < 3; ++r) out_.real(40, static_cast<double>(k));
            }
            out_.real(40, static_cast<double>(segments));
            for (const Point& p : spline->control_points) out_.point(10, p.x, p.y);
        }
    }

    void hatch(const std::string& layer, const std::vector<std::vector<Point>>& outlines) {
        // A hatch counts as one entity however many outlines it has.
        ++geometry_count_;
        entity_head("HATCH", layer, std::nullopt);
        out_.text(100, "AcDbHatch");
        out_.point(10, 0, 0);
        out_.real(210, 0);
        out_.real(220, 0);
        out_.real(230, 1);
        out_.text(2, "SOLID");
        out_.integer(70, 1);  // solid fill
        out_.integer(71, 0);  // not associative
        // Each outline becomes one polyline boundary loop. With the odd parity set below, a loop
        // that lies inside another cuts a hole.
        out_.integer(91, static_cast<long long>(outlines.size()));
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            out_.integer(92, i == 0 ? 3 : 2);  // polyline boundary, the first one external
            out_.integer(72, 0);
            out_.integer(73, 1);
            out_.integer(93, static_cast<long long>(outlines[i].size()));
            for (const Point& p : outlines[i]) {
                out_.real(10, p.x);
                out_.real(20, p.y);
            }
            out_.integer(97, 0);
        }
        out_.integer(75, 0);  // odd parity: holes stay open
        out_.integer(76, 1);
        out_.integer(98, 0);
    }

    // Fills are written first and strokes second, so a stroke's entities follow the hatch they
    // outline. The rectangular clip and the clip paths are mapped into drawing space once and used
    // for both.
    void add_path(const PathShape& path, const PagePlacement& placement) {
        std::vector<Subpath> subpaths = to_subpaths(path, placement);
        if (subpaths.empty()) return;
        std::optional<ClipBox> clip;
        if (path.clip) clip = map_clip(*path.clip, placement);
        const std::vector<ClipArea> areas = map_clip_paths(path.clip_paths, placement);
        if (path.fill) {
            // Fill outlines are flattened to 0.01 mm chords and cut to the rectangle one at a
            // time. Any outline left with fewer than 3 vertices has no area and is dropped before
            // the region clip.
            auto outlines = fill_outlines(subpaths, kFillFlatness);
            if (clip) {
                for (auto& outline : outlines) outline = clip_outline(outline, *clip);
            }
            std::erase_if(outlines, [](const auto& outline) { return outline.size() < 3; });
            // Cut to the clipping paths, the fill is the loops bounding what shows of it.
            if (!areas.empty() && !outlines.empty()) {
                // The path's fill rule goes along with the outlines, so overlapping loops fill as
                // they did on the page.
                outlines = clip_region(outlines, path.even_odd, areas);
            }
            if (!outlines.empty()) {
                if (is_white(*path.fill)) {
                    // White page background: its outline only, so nothing below is hidden.
                    background_layer();
                    for (const auto& outline : outlines) {
                        ++geometry_count_;
                        polyline(std::string(kBackgroundLayer), std::nullopt, outline, true);
                    }
                } else {
                    // Other fills become one solid HATCH on their colour layer, and the layer
                    // carries the colour.
                    hatch(colour_layer(*path.fill), outlines);
                }
            }
        }
        if (path.stroke) {
            const std::string layer = colour_layer(*path.stroke);
            // This weight is used only for strokes up to kWidestLineweightMm. Wider strokes skip
            // it and draw as a polyline with that width instead.
            const int weight = lineweight_for(path.line_width);
            // A path without dashes leaves linetype_ empty. It is cleared after this path's
            // shapes, so later entities return to solid.
            if (!path.dash.empty()) linetype_ = linetype_for(path.dash, path.dash_phase);
            // Strokes are cut by the same clips as the fill, so both show the same part of the
            // path.
            if (clip) subpaths = clip_subpaths(subpaths, *clip, kFillFlatness);
            if (!areas.empty()) subpaths = clip_subpaths(subpaths, areas, kFillFlatness);
            const double width = path.line_width * kMillimetresPerPoint;
            for (const Subpath& subpath : subpaths) {
                if (width > kWidestLineweightMm) {
                    wide_stroke(subpath, layer, width);
                    continue;
                }
                for (const DrawingShape& s : stroke_shapes(subpath)) shape(s, layer, weight);
            }
            linetype_.clear();
        }
    }

    // A stroke wider than any lineweight as a polyline of that width, its curves flattened.
    void wide_stroke(const Subpath& subpath, const std::string& layer, double width) {
        // Returning here means front() is never read from an empty vertex list.
        if (subpath.pieces.empty()) return;
        std::vector<Point> vertices = flatten_subpath(subpath, kFillFlatness);
        const Point first = vertices.front();
        // A closed subpath whose flattened points repeat the start drops the duplicate, and the
        // closed flag then joins the ends.
        if (subpath.closed && vertices.size() > 2 && vertices.back().x == first.x &&
            vertices.back().y == first.y) {
            vertices.pop_back();
        }
        ++geometry_count_;
        // No lineweight is given, because the polyline width carries the stroke's thickness.
        polyline(layer, std::nullopt, vertices, subpath.closed, width);
    }

    // A picture as an IMAGE over its placement, cut to its clip; its pixels go to a file the
    // store writes. A clip an IMAGE cannot take as one outline (several pieces) gives one IMAGE
    // per piece, all showing the same file.
    void add_image(const layout::ImageItem& image, const PagePlacement& placement, int page,
                   int index) {
        // Pictures without pixels, or with an empty box once placed, are skipped before the store
        // writes anything.
        if (image.pixel_width <= 0 || image.pixel_height <= 0) return;
        const ClipBox box = map_clip(image.box, placement);
        if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
        std::vector<Point> visible{
            {box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
        std::vector<std::vector<Point>> shown;  // clipping outlines; none when it shows whole
        // A rectangular clip shrinks the visible outline. Clip paths then cut that outline through
        // clip_region and bridge_holes, and an empty result means nothing shows.
        if (image.clip) {
            visible = clip_outline(visible, map_clip(*image.clip, placement));
            if (visible.size() < 3) return;
            shown.push_back(visible);
        }
        if (image.clip_paths) {
            shown = bridge_holes(
                clip_region({visible}, false, map_clip_paths(image.clip_paths, placement)));
            if (shown.empty()) return;
        }
        // The store returns the file name the IMAGEDEF points to. An empty name drops the picture,
        // and only after this check is the IMAGES layer made and a handle spent.
        const std::string file = images_(image, page, index);
        if (file.empty()) return;
        if (layer_index_.emplace(std::string(kImageLayer), layers_.size()).second) {
            layers_.push_back({std::string(kImageLayer), 7, std::nullopt});
        }
        // The definition takes one handle, and each IMAGE written below takes a further handle of
        // its own in image_entity.
        const std::uint64_t handle = next_handle_++;
        image_defs_.push_back({handle, file, image.pixel_width, image.pixel_height});
        if (shown.empty()) {
            image_entity(image, box, handle, {});
            return;
        }
        for (const auto& outline : shown) image_entity(image, box, handle, outline);
    }

    void image_entity(const layout::ImageItem& image, const ClipBox& box, std::uint64_t def,
                      const std::vector<Point>& visible) {
        // u and v are the size of one pixel in millimetres. For example, a 100 mm wide box over
        // 400 pixels gives u = 0.25. Groups 11 and 12 carry them as the pixel's x and y vectors.
        const double u = (box.x1 - box.x0) / image.pixel_width;
        const double v = (box.y1 - box.y0) / image.pixel_height;
        out_.text(0, "IMAGE");
        out_.text(5, hex_handle(next_handle_++));
        out_.text(100, "AcDbEntity");
        out_.text(8, std::string(kImageLayer));
        out_.text(100, "AcDbRasterImage");
        out_.integer(90, 0);
        // The insertion point is the box's lower-left corner, and the picture is never rotated.
        out_.point(10, box.x0, box.y0);
        out_.point(11, u, 0);
        out_.point(12, 0, v);
        out_.point(13, image.pixel_width, image.pixel_height);
        out_.text(340, hex_handle(def));
        out_.integer(70, visible.empty() ? 3 : 7);  // shown, also when not aligned; clipped
        out_.integer(280, visible.empty() ? 0 : 1);
        out_.integer(281, 50);
        out_.integer(282, 50);
        out_.integer(283, 0);
        if (visible.empty()) {
            // The whole picture, corner to corner in pixels.
            out_.integer(71, 1);
            out_.integer(91, 2);
            // Pixel coordinates run to the pixel edges, hence the half-pixel offsets. For example,
            // a 400 by 300 picture spans -0.5, -0.5 to 399.5, 299.5.
            out_.point(14, -0.5, -0.5);
            out_.point(14, image.pixel_width - 0.5, image.pixel_height - 0.5);
            return;
        }
        // The clipping outline in pixel coordinates, measured from the top-left pixel.
        out_.integer(71, 2);
        // The loop writes the first vertex again at the end to close the outline, hence size + 1.
        out_.integer(91, static_cast<long long>(visible.size() + 1));
        for (std::size_t i = 0; i <= visible.size(); ++i) {
            const Point p = visible[i % visible.size()];
            // x counts pixels from the box's left edge, and y counts downward from the top edge
            // because pixel rows start at the top while drawing y grows upward. For example, with
            // v = 0.25, a point 1 mm below the top gives 4 - 0.5 = 3.5.
            out_.point(14, (p.x - box.x0) / u - 0.5, (box.y1 - p.y) / v - 0.5);
        }
    }

    void text_colour(Rgb colour) {
        // Black text writes no colour and so takes its layer's. Other colours write both the
        // nearest index and the exact RGB value.
        if (colour == Rgb{0, 0, 0}) return;
        out_.integer(62, nearest_colour_index(colour));
        out_.integer(420, true_colour_value(colour));
    }

    void add_text(const DrawingTextBlock& block, const PagePlacement& placement,
                  const std::string& layer) {
        // The first line and its first span set the style, colour and height for the whole block.
        const DrawingTextLine& first = block.lines.front();
        const TextSpan& span = *first.first;
        bool cjk = false;
        // A single CJK line anywhere makes the whole block use a CJK style and font.
        for (const auto& line : block.lines) cjk = cjk || has_cjk(line.text);
        const std::string style = style_for(span, cjk);
        // The height is the capital height. For example, a 10 pt span in an Arial file gives
        // cap_pt = 7.16 before conversion to millimetres.
        const double cap_pt = span.font_size * cap_height_per_size(font_file_for(span, cjk));
        const double height = cap_pt * kMillimetresPerPoint;
        ++text_count_;

        // A single line becomes TEXT at its baseline origin, and several lines become one MTEXT.
        if (block.lines.size() == 1) {
            const Point origin = placement.map(first.origin);
            out_.text(0, "TEXT");
            out_.text(100, "AcDbEntity");
            out_.text(8, layer);
            text_colour(span.colour);
            out_.text(100, "AcDbText");
            out_.point(10, origin.x, origin.y);
            out_.real(40, height);
            out_.text(1, escape_text_value(first.text));
            if (first.angle != 0) out_.real(50, first.angle);
            out_.text(7, style);
            if (first.advance > 0) {
                // Fitted between the two points, the text keeps its length on the page in any
                // font the reader substitutes.
                const double radians = first.angle * std::numbers::pi / 180.0;
                const double length = first.advance * kMillimetresPerPoint;
                // Alignment 5 fits the text between the origin and the second point. That point
                // lies the advance away along the text's angle in degrees; at 90 it is straight
                // above the origin.
                out_.integer(72, 5);
                out_.point(11, origin.x + length * std::cos(radians),
                           origin.y + length * std::sin(radians));
            }
            out_.text(100, "AcDbText");
            return;
        }

        std::string value;
        for (const auto& line : block.lines) {
            // The \P paragraph breaks go only between lines and are added after escaping, so they
            // stay as codes.
            if (!value.empty()) value += "\\P";
            value += escape_mtext_value(line.text);
        }
        // Line spacing is taken from the first two baselines only. Page y grows downward, as the
        // cap-height subtraction below also assumes, so the step is positive for lines read from
        // top to bottom.
        const double step =
            (block.lines[1].origin.y - block.lines[0].origin.y) * kMillimetresPerPoint;
        // The top of the first line's capitals, where a top-left attached block starts.
        const Point top = placement.map({first.origin.x, first.origin.y - cap_pt});
        out_.text(0, "MTEXT");
        out_.text(100, "AcDbEntity");
        out_.text(8, layer);
        text_colour(span.colour);
        out_.text(100, "AcDbMText");
        out_.point(10, top.x, top.y);
        out_.real(40, height);
        out_.integer(71, 1);  // top left
        out_.integer(72, 1);  // left to right
        std::size_t pos = 0;
        // Every full piece but the last goes out as group 3, and the rest goes out as group 1. For
        // example, 600 ASCII bytes give 250 and 250 as group 3 and 100 as group 1.
        while (value.size() - pos > kMtextChunk) {
            std::size_t end = pos + kMtextChunk;
            // Never split a UTF-8 sequence.
            while (end > pos && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
            out_.text(3, std::string_view(value).substr(pos, end - pos));
            pos = end;
        }
        out_.text(1, std::string_view(value).substr(pos));
        out_.text(7, style);
        out_.integer(73, 2);  // exact spacing
        // A factor of 1 puts lines 5/3 of the text height apart.
        out_.real(44, std::clamp(step / (height * 5.0 / 3.0), 0.25, 4.0));
    }

    // This is declared before out_, which is constructed writing into it, so the string exists
    // before the writer that refers to it.
    std::string entities_;
    DxfGroupWriter out_;
    std::vector<Layer> layers_;
    std::map<std::string, std::size_t> layer_index_;
    std::vector<Style> styles_;
    std::map<std::string, std::size_t> style_index_;
    std::vector<Linetype> linetypes_;
    std::string linetype_;  // of the entities being written; empty for solid
    DxfImageStore images_;
    std::vector<ImageDef> image_defs_;
    // Only the two dictionaries, picture definitions and IMAGE entities get handles, counting up
    // from kFirstHandle. Other entities are written without one.
    static constexpr std::uint64_t kRootDictionary = kFirstHandle;
    static constexpr std::uint64_t kImageDictionary = kFirstHandle + 1;
    std::uint64_t next_handle_ = kFirstHandle + 2;
    // These are the totals finish reports. Text counts one per block, not per line.
    std::size_t geometry_count_ = 0;
    std::size_t text_count_ = 0;
};

DxfDrawingWriter::DxfDrawingWriter(DxfImageStore images)
    : builder_(std::make_unique<Builder>(std::move(images))) {}
DxfDrawingWriter::~DxfDrawingWriter() = default;

namespace {

// Pages the text fallback read carry lines without position or size: set them down the page
// like a listing so they still land on it.
PageModel with_listed_lines(const PageModel& page) {
    // Each span is set at 10 pt, 14 pt below the one before, starting 36 pt down with a 36 pt left
    // margin. A page without a usable size gets 595 by 842 points.
    constexpr double kSize = 10, kStep = 14, kMargin = 36;
    PageModel listed = page;
    if (listed.width <= 0 || listed.height <= 0) {
        listed.width = 595;
        listed.height = 842;
    }
    double baseline = kMargin;
    for (TextSpan& span : listed.spans) {
        span.font_size = kSize;
        span.baseline = baseline;
        span.rotation = 0;
        span.angle = 0;
        // The box has zero width at the margin and spans from the baseline minus the size up to
        // the baseline.
        span.box = {kMargin, baseline - kSize, kMargin, baseline};  // width unknown
        baseline += kStep;
    }
    return listed;
}

}  // namespace

void DxfDrawingWriter::add_page(const PageModel& original) {
    std::optional<PageModel> listed;
    // Only pages without geometry get the listed layout, and it is applied to a copy so the
    // caller's page is left unchanged.
    if (!original.geometry) listed = with_listed_lines(original);
    const PageModel& page = listed ? *listed : original;
    builder_->add_page(page, PagePlacement{offset_x_, page.height});
    // Pages sit side by side. For example, a first page 100 mm wide gives right_ = 100, and the
    // next page starts at 100 plus kPageGapMm. A negative width counts as 0, and right_ and
    // tallest_ become the drawing extents in finish.
    right_ = offset_x_ + std::max(page.width, 0.0) * kMillimetresPerPoint;
    tallest_ = std::max(tallest_, page.height * kMillimetresPerPoint);
    offset_x_ = right_ + kPageGapMm;
}

DxfDrawingDocument DxfDrawingWriter::finish() {
    return builder_->finish(right_, tallest_);
}

DxfDrawingDocument build_drawing_dxf(const std::vector<PageModel>& pages) {
    DxfDrawingWriter writer;
    // Pages are written in vector order with a default-constructed writer, so each one lands to
    // the right of the one before.
    for (const PageModel& page : pages) writer.add_page(page);
    return writer.finish();
}

}  // namespace kestrova
