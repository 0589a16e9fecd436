/*
 * Converts a DXF file into a one-page PDF. It checks the input's extension, reads the page size
 * and layout options, and renders the drawing either by the basic path here or by the faithful
 * renderer, then saves the PDF under a name derived from the request. The basic path reads the
 * DXF, takes the bounds of the recognised entities, fits them onto a portrait page and hands each
 * entity to EntityPainter, reporting progress from 40 to 95 percent. Both paths return a Rendered,
 * whose entity count and notes go into the result's log line.
 */
#include "core/cad/cad2pdf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/cad/cad_layout.hpp"
#include "core/cad/dxf_reader.hpp"
#include "core/cad/faithful/faithful_page.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/text.hpp"
#include "core/pdf/pdf_document.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct PageSize {
    double width_mm;
    double height_mm;
    const char* name;  // as the log shows it
};

// Matched exactly; anything else, or no option, is A4.
PageSize page_size_for(const std::optional<std::string>& option) {
    // The comparison is case-sensitive, so "A3" falls back to A4.
    if (option == "a3") return {297, 420, "A3"};
    if (option == "a2") return {420, 594, "A2"};
    return {210, 297, "A4"};
}

// Lower-cased (ASCII only) text after the last dot of the file name; empty when none.
std::string extension_of(const fs::path& path) {
    std::string ext = path.filename().extension().native();
    if (!ext.empty()) ext.erase(0, 1);
    // An extension that is not valid UTF-8 comes back empty, and run_cad2pdf then rejects it as
    // not dxf.
    if (!is_valid_utf8(ext)) return {};
    for (char& c : ext) {
        // Only ASCII letters are lowered, so the bytes of a multi-byte character are left as they
        // are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// Multiplied by the radius, this gives the distance of each control point from its on-curve
// neighbour in the four quarter curves of paint_circle.
constexpr double kBezierCircle = 0.551915;
constexpr int kArcSegments = 64;
constexpr double kPointsPerMm = 2.834646;

class EntityPainter {
  public:
    EntityPainter(PdfLayer& layer, const PdfFont& font, const FitTransform& fit)
        : layer_(layer), font_(font), fit_(fit) {}

    // Draws what the entity shows; an entity the fit left out is not drawn either.
    void paint(const DxfEntity& entity) {
        // An entity with no extent still goes on to be drawn; only one whose extent is present but
        // not finite is skipped.
        if (const auto extent = entity_extent(entity); extent && !extent->finite) return;
        if (const auto* line = std::get_if<DxfLine>(&entity)) {
            const std::array points{map(line->start), map(line->end)};
            layer_.add_path(points, false);
        } else if (const auto* circle = std::get_if<DxfCircle>(&entity)) {
            paint_circle(*circle);
        } else if (const auto* arc = std::get_if<DxfArc>(&entity)) {
            paint_arc(*arc);
        } else if (const auto* polyline = std::get_if<DxfPolyline>(&entity)) {
            if (polyline->vertices.size() < 2) return;
            std::vector<PathPoint> points;
            points.reserve(polyline->vertices.size());
            for (const DxfPoint& v : polyline->vertices) points.push_back(map(v));
            layer_.add_path(points, true);  // always closed; bulges are not drawn
        } else if (const auto* text = std::get_if<DxfText>(&entity)) {
            if (is_blank(text->value)) return;
            // For example, a height of 2.5 at scale 0.2 gives 0.5, which is raised to 1 mm, or
            // about 2.83 pt.
            const double size_mm = std::fmax(text->height * fit_.scale, 1.0);
            layer_.add_text(font_, size_mm * kPointsPerMm, fit_.x(text->insert.x),
                            fit_.y(text->insert.y), text->value);
        }
    }

  private:
    // Every mapped vertex is an on-curve point; the false flag marks it as not a control point.
    PathPoint map(const DxfPoint& p) const { return {fit_.x(p.x), fit_.y(p.y), false}; }

    void paint_circle(const DxfCircle& circle) {
        const double cx = fit_.x(circle.centre.x);
        const double cy = fit_.y(circle.centre.y);
        const double r = circle.radius * fit_.scale;
        const double k = kBezierCircle * r;
        const auto on = [&](double dx, double dy) { return PathPoint{cx + dx, cy + dy, false}; };
        const auto ctl = [&](double dx, double dy) { return PathPoint{cx + dx, cy + dy, true}; };
        // Thirteen points form four quarter curves, each on, control, control, on, starting and
        // ending at the top so that the path returns to its start.
        const std::array points{
            on(0, r),    ctl(k, r),   ctl(r, k), on(r, 0),   ctl(r, -k), ctl(k, -r), on(0, -r),
            ctl(-k, -r), ctl(-r, -k), on(-r, 0), ctl(-r, k), ctl(-k, r), on(0, r),
        };
        layer_.add_path(points, true);
    }

    void paint_arc(const DxfArc& arc) {
        double sweep = arc.end_angle - arc.start_angle;
        // An arc across 0 degrees, for example start 350 and end 10, gets a sweep of -340 + 360 =
        // 20 instead of running backwards.
        if (arc.end_angle < arc.start_angle) sweep += 360;
        std::vector<PathPoint> points;
        points.reserve(kArcSegments + 1);
        // The loop makes kArcSegments + 1 points so that both end angles are included.
        for (int j = 0; j <= kArcSegments; ++j) {
            const double theta =
                (arc.start_angle + sweep * j / kArcSegments) * std::numbers::pi / 180.0;
            // Points are computed in drawing units and only then mapped, so the fit's scale and
            // offset apply to the radius as well.
            points.push_back(map({arc.centre.x + arc.radius * std::cos(theta),
                                  arc.centre.y + arc.radius * std::sin(theta)}));
        }
        layer_.add_path(points, false);
    }

    PdfLayer& layer_;
    const PdfFont& font_;
    const FitTransform& fit_;
};

std::uint8_t render_percent(std::size_t i, std::size_t n) {
    const double fraction =
        0.40 + 0.55 * static_cast<double>(i) / static_cast<double>(std::max<std::size_t>(n, 1));
    // For example, entity 50 of 100 gives 0.40 + 0.275 = 0.675, reported as 67. An n of 0 is
    // treated as 1 so the division has a nonzero divisor.
    return static_cast<std::uint8_t>(std::trunc(100 * std::clamp(fraction, 0.0, 1.0)));
}

struct Rendered {
    std::unique_ptr<PdfDocument> document;
    std::size_t entities = 0;
    std::string notes;  // appended to the log
};

// The six plain entity kinds in black at the default width, the page always portrait.
Rendered render_basic(const fs::path& input, const PageSize& page, const ProgressSink& sink) {
    DxfDrawing drawing;
    try {
        drawing = read_dxf_file(input);
    } catch (const DxfError& e) {
        throw ConversionError(std::string("DXF 解析失败：") + e.what());
    }
    const std::vector<DxfEntity>& entities = drawing.entities;

    const DrawingBounds bounds = drawing_bounds(entities);
    // any is false when no entity gave an extent, so such a drawing fails before any document is
    // made.
    if (!bounds.any) {
        throw ConversionError(
            "DXF 中没有可识别的几何实体（仅支持 Line/Circle/Polyline/LwPolyline/Arc/Text）");
    }

    sink.report(40, "正在生成 PDF");
    Rendered out;
    out.document =
        std::make_unique<PdfDocument>("Kestrova CAD Export", page.width_mm, page.height_mm);
    // One font is added once and shared by every text entity.
    const PdfFont font = out.document->add_font(StandardFont::Helvetica);
    const FitTransform fit = fit_to_page(bounds, page.width_mm, page.height_mm);

    EntityPainter painter(out.document->layer(0), font, fit);
    const std::size_t n = entities.size();
    // i starts at 1 so the report after the last entity reads n/n.
    for (std::size_t i = 1; i <= n; ++i) {
        painter.paint(entities[i - 1]);
        sink.report(render_percent(i, n),
                    "渲染 " + std::to_string(i) + "/" + std::to_string(n) + " 个实体");
    }
    out.entities = n;
    return out;
}

// Everything the drawing shows, as it looks.
Rendered render_faithful(const fs::path& input, const PageSize& page, const ConvertRequest& request,
                         const ProgressSink& sink) {
    const std::optional<std::string> orientation = option_string(request, "orientation");
    // Any value other than landscape or auto, including no option at all, gives portrait.
    const PageOrientation turn = orientation == "landscape" ? PageOrientation::Landscape
                                 : orientation == "auto"    ? PageOrientation::Auto
                                                            : PageOrientation::Portrait;
    FaithfulPage drawn;
    try {
        drawn = render_faithful_page(input, page.width_mm, page.height_mm, turn, sink);
    } catch (const DxfError& e) {
        throw ConversionError(std::string("DXF 解析失败：") + e.what());
    }
    Rendered out{std::move(drawn.document), drawn.entities, {}};
    // Each note is prefixed with a full-width semicolon so that the notes chain onto the end of
    // the log sentence.
    for (const std::string& note : drawn.notes) out.notes += "；" + note;
    return out;
}

}  // namespace

ConvertResult run_cad2pdf(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    const fs::path input(require_first_input(request, kChineseInputMessages));
    const std::string ext = extension_of(input);
    // A file with no extension gives an empty ext and is rejected here as well.
    if (ext != "dxf") {
        throw ConversionError("暂仅支持 .dxf 格式的 CAD 文件（当前：." + ext +
                              "）。DWG 解码需原生库，超出 v1 范围。");
    }

    const PageSize page = page_size_for(option_string(request, "page_size"));
    sink.report(10, "正在解析 DXF");
    // Only the exact value "faithful" selects the faithful renderer; any other value, or none,
    // uses the basic one.
    Rendered rendered = option_string(request, "layout") == "faithful"
                            ? render_faithful(input, page, request, sink)
                            : render_basic(input, page, sink);
    const std::size_t n = rendered.entities;
    PdfDocument& document = *rendered.document;

    const fs::path out_dir(request.outputDir);
    // This is reached only after rendering has succeeded.
    ensure_output_dir(out_dir);
    const std::string stem = output_stem(request, input, "cad");
    const fs::path output = out_dir / (stem + ".pdf");
    document.save(output);

    // The same UTF-8 text of the path goes into the final progress message and into the result's
    // output list.
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    return ConvertResult{{output_text},
                         "CAD→PDF 完成：" + std::to_string(n) + " 个实体 → " + stem + ".pdf（" +
                             page.name + " 页面）" + rendered.notes};
}

}  // namespace kestrova
