#include "core/cad/faithful/faithful_page.hpp"

#include <algorithm>
#include <cmath>

#include "core/cad/cad_layout.hpp"
#include "core/cad/faithful/cad_fonts.hpp"
#include "core/cad/faithful/dxf_document.hpp"
#include "core/cad/faithful/scene_builder.hpp"
#include "core/common/conversion_error.hpp"
#include "core/pdf/pdf_number.hpp"

namespace kestrova {
namespace {

constexpr double kPointsPerMm = 2.834646;
constexpr double kDensestDashPt = 1.0;  // a pattern repeating more often than this is drawn solid
// Longer than the largest page: a dash or gap beyond this looks the same, and stays a finite
// number in the content.
constexpr double kLongestDashPt = 14400;
// Patterns beyond this many (line-type scales that differ per entity) are written in place:
// naming each would only move them into the resources.
constexpr std::size_t kMostNamedDashes = 256;

void number(std::string& out, double value) {
    append_pdf_number(out, static_cast<float>(value));
    out += ' ';
}

void colour(std::string& out, Rgb c, const char* op) {
    number(out, c.r / 255.0);
    number(out, c.g / 255.0);
    number(out, c.b / 255.0);
    out += op;
    out += '\n';
}

// Writes scene items as content operators on the page, keeping the graphics state current.
class ContentWriter {
  public:
    ContentWriter(const FitTransform& fit, FontChain& fonts, PdfDocument& document)
        : fit_(fit), fonts_(fonts), document_(document) {
        out_ = "1 J 1 j\n";  // round caps and joins: dots and thick corners as on screen
    }

    void write(const SceneItem& item) {
        if (!item_is_finite(item)) return;
        if (const auto* s = std::get_if<Stroke>(&item)) {
            stroke(*s);
        } else if (const auto* f = std::get_if<Fill>(&item)) {
            fill(*f);
        } else if (const auto* t = std::get_if<TextLine>(&item)) {
            text(*t);
        }
    }

    std::string take_content() { return std::move(out_); }

  private:
    double px(double x) const { return fit_.x(x) * kPointsPerMm; }
    double py(double y) const { return fit_.y(y) * kPointsPerMm; }

    void point(Vec2 p, const char* op) {
        number(out_, px(p.x));
        number(out_, py(p.y));
        out_ += op;
        out_ += '\n';
    }

    void stroke_colour(Rgb c) {
        if (stroke_colour_ == c) return;
        stroke_colour_ = c;
        colour(out_, c, "RG");
    }
    void fill_colour(Rgb c) {
        if (fill_colour_ == c) return;
        fill_colour_ = c;
        colour(out_, c, "rg");
    }

    void stroke(const Stroke& s) {
        stroke_colour(s.colour);
        const double width_pt = s.width_units > 0 ? s.width_units * fit_.scale * kPointsPerMm
                                                  : s.weight_mm * kPointsPerMm;
        if (width_pt != width_) {
            width_ = width_pt;
            number(out_, width_pt);
            out_ += "w\n";
        }
        dash(s.dashes);
        point(s.points[0], "m");
        for (std::size_t i = 1; i < s.points.size(); ++i) point(s.points[i], "l");
        out_ += s.closed ? "s\n" : "S\n";
    }

    // The pattern as alternating on/off lengths in points, or solid when too dense to see.
    void dash(const std::vector<double>& pattern) {
        std::vector<double> runs;  // on, off, on, off ...
        double period = 0;
        for (const double d : pattern) {
            double len = std::fabs(d) * fit_.scale * kPointsPerMm;
            if (!(len <= kLongestDashPt)) len = kLongestDashPt;  // NaN and infinity included
            period += len;
            const bool on = d >= 0;
            const bool last_on = runs.size() % 2 == 1;
            if (runs.empty() && !on) runs.push_back(0);
            if (!runs.empty() && last_on == on) {
                runs.back() += len;
            } else {
                runs.push_back(len);
            }
        }
        if (runs.size() % 2 == 1) runs.push_back(0);
        // An array of zeros is invalid; a pattern without any gap is a solid line.
        bool any_gap = false;
        for (std::size_t i = 1; i < runs.size(); i += 2) any_gap = any_gap || runs[i] > 0;
        if (period < kDensestDashPt || !any_gap) runs.clear();
        std::string array = "[";
        for (const double r : runs) number(array, r);
        if (array.back() == ' ') array.pop_back();
        array += ']';
        if (array == dash_) return;
        dash_ = array;
        // Each pattern is written once, as a named state, however often the line type changes.
        const std::optional<std::string> name =
            runs.empty() ? std::nullopt : document_.dash_state(array, kMostNamedDashes);
        out_ += name ? '/' + *name + " gs\n" : array + " 0 d\n";
    }

    void fill(const Fill& f) {
        fill_colour(f.colour);
        for (const auto& loop : f.loops) {
            point(loop[0], "m");
            for (std::size_t i = 1; i < loop.size(); ++i) point(loop[i], "l");
            out_ += "h\n";
        }
        out_ += "f*\n";
    }

    void text(const TextLine& t) {
        const std::vector<FontChain::Run> runs = fonts_.runs(t.text, document_);
        if (runs.empty()) return;
        fill_colour(t.colour);
        const double size = t.height * kEmPerTextHeight * fit_.scale * kPointsPerMm;
        const double cs = std::cos(t.rotation), sn = std::sin(t.rotation);
        const double slant = std::tan(std::clamp(t.oblique, -1.4, 1.4));
        const double up = t.mirrored ? -1 : 1;
        out_ += "BT\n";
        number(out_, size * t.width_factor * cs);
        number(out_, size * t.width_factor * sn);
        number(out_, size * (slant * cs - up * sn));
        number(out_, size * (slant * sn + up * cs));
        number(out_, px(t.origin.x));
        number(out_, py(t.origin.y));
        out_ += "Tm\n";
        for (const FontChain::Run& run : runs) {
            out_ += '/' + run.resource + " 1 Tf <" + run.glyphs_hex + "> Tj\n";
        }
        out_ += "ET\n";
    }

    const FitTransform& fit_;
    FontChain& fonts_;
    PdfDocument& document_;
    std::string out_;
    std::optional<Rgb> stroke_colour_{Rgb{}};
    std::optional<Rgb> fill_colour_{Rgb{}};
    double width_ = 1;
    std::string dash_ = "[]";
};

}  // namespace

FaithfulPage render_faithful_page(const std::filesystem::path& input, double width_mm,
                                  double height_mm, PageOrientation orientation,
                                  const ProgressSink& sink) {
    FontChain fonts;
    // The file's bytes go once the scene is built: nothing drawn points into them.
    const Scene scene = build_scene(
        *read_dxf_document(input),
        [&fonts](std::u32string_view text) { return fonts.measure(text); }, kMaxDrawnEntities,
        sink.cancel_flag());
    return draw_scene_page(scene, fonts, width_mm, height_mm, orientation, sink);
}

FaithfulPage draw_scene_page(const Scene& scene, FontChain& fonts, double width_mm,
                             double height_mm, PageOrientation orientation,
                             const ProgressSink& sink) {
    const SceneBox box = scene_box(scene);
    if (!box.any()) throw ConversionError(std::string(kNothingToDrawMessage));

    const bool wide = box.max_x - box.min_x > box.max_y - box.min_y;
    if (orientation == PageOrientation::Landscape ||
        (orientation == PageOrientation::Auto && wide)) {
        std::swap(width_mm, height_mm);
    }

    sink.report(40, "正在生成 PDF");
    FaithfulPage page;
    page.document = std::make_unique<PdfDocument>("Kestrova CAD Export", width_mm, height_mm);
    page.notes = scene.notes;
    page.entities = scene.model_entities;

    DrawingBounds bounds;
    bounds.add(box.min_x, box.min_y);
    bounds.add(box.max_x, box.max_y);
    const FitTransform fit = fit_to_page(bounds, width_mm, height_mm);

    ContentWriter writer(fit, fonts, *page.document);
    const std::size_t n = scene.items.size();
    int reported = 40;
    for (std::size_t i = 0; i < n; ++i) {
        writer.write(scene.items[i]);
        const int percent =
            40 + static_cast<int>(55.0 * static_cast<double>(i + 1) / static_cast<double>(n));
        if (percent > reported) {
            reported = percent;
            sink.report(static_cast<std::uint8_t>(percent),
                        "渲染 " + std::to_string(i + 1) + "/" + std::to_string(n) + " 个图元");
        }
    }
    page.document->layer(0).add_content(writer.take_content());
    return page;
}

}  // namespace kestrova
