#include "core/layout/page_model_reader.hpp"

#include <Annot.h>
#include <ErrorCodes.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/text.hpp"
#include "core/layout/font_style.hpp"
#include "core/layout/shading_raster.hpp"
#include "core/page_text/form_field_guard.hpp"
#include "core/page_text/object_text_reader.hpp"
#include "core/page_text/poppler_messages.hpp"

namespace kestrova::layout {
namespace {

using Clock = std::chrono::steady_clock;
using PageMatrix = std::array<double, 6>;

// Rows of an image decoded between two looks at the clock.
constexpr std::size_t kRowsPerClockCheck = 64;

std::uint8_t to_byte(GfxColorComp component) {
    return colToByte(component);
}

Rgb to_rgb(const GfxRGB& rgb) {
    return {to_byte(rgb.r), to_byte(rgb.g), to_byte(rgb.b)};
}

void include(Rect& box, double x, double y, bool& first) {
    if (first) {
        box = {x, y, x, y};
        first = false;
        return;
    }
    box.x0 = std::min(box.x0, x);
    box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x);
    box.y1 = std::max(box.y1, y);
}

bool same_segments(const std::vector<PathSegment>& a, const std::vector<PathSegment>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const PathSegment& s, const PathSegment& t) {
            return s.kind == t.kind && s.p.x == t.p.x && s.p.y == t.p.y && s.c1.x == t.c1.x &&
                   s.c1.y == t.c1.y && s.c2.x == t.c2.x && s.c2.y == t.c2.y;
        });
}

// A DCT stream that a JPEG viewer shows as the page does: grey or RGB, default decoding.
bool passes_through_as_jpeg(Stream* str, GfxImageColorMap* map) {
    if (str->getKind() != strDCT || !str->getNextStream()) return false;
    GfxColorSpace* space = map->getColorSpace();
    const GfxColorSpaceMode mode = space->getMode();
    const int comps = space->getNComps();
    const bool plain = mode == csDeviceGray || mode == csDeviceRGB || mode == csCalGray ||
                       mode == csCalRGB || (mode == csICCBased && (comps == 1 || comps == 3));
    if (!plain || map->getBits() != 8) return false;
    for (int i = 0; i < comps; ++i) {
        if (map->getDecodeLow(i) != 0 || map->getDecodeHigh(i) != 1) return false;
    }
    return true;
}

// Words with font data from poppler's text device, paths and images recorded on the side, all
// in one pass over the page.
class PageModelDevice final : public TextOutputDev {
  public:
    PageModelDevice(PageModel& page, const PageReadLimits& limits)
        : TextOutputDev(nullptr, nullptr, false, 0, false, false),
          page_(page),
          limits_(limits),
          deadline_(Clock::now() + limits.time_per_page) {}

    bool needNonText() override { return true; }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double origin_x,
                  double origin_y, CharCode code, int bytes, const Unicode* u,
                  int length) override {
        // Modes 3 and 7 draw nothing (7 only adds to the clip).
        if ((state->getRender() & 3) == 3) {
            ++invisible_chars_;
        } else {
            ++visible_chars_;
        }
        TextOutputDev::drawChar(state, x, y, dx, dy, origin_x, origin_y, code, bytes, u, length);
    }

    bool only_invisible_text() const { return invisible_chars_ > 0 && visible_chars_ == 0; }

    void saveState(GfxState* state) override {
        TextOutputDev::saveState(state);
        saved_clips_.push_back(clip_paths_);
    }

    void restoreState(GfxState* state) override {
        TextOutputDev::restoreState(state);
        if (saved_clips_.empty()) return;
        clip_paths_ = std::move(saved_clips_.back());
        saved_clips_.pop_back();
    }

    void clip(GfxState* state) override {
        TextOutputDev::clip(state);
        add_clip_path(state, false);
    }

    void eoClip(GfxState* state) override {
        TextOutputDev::eoClip(state);
        add_clip_path(state, true);
    }

    void startPage(int number, GfxState* state, XRef* xref) override {
        TextOutputDev::startPage(number, state, xref);
        std::copy_n(state->getCTM(), 6, page_ctm_.begin());
    }

    void stroke(GfxState* state) override {
        TextOutputDev::stroke(state);
        if (state->getStrokeOpacity() <= 0) return;
        GfxRGB rgb;
        state->getStrokeRGB(&rgb);
        PathShape* last = page_.paths.empty() ? nullptr : &page_.paths.back();
        std::vector<PathSegment> segments = path_segments(state);
        // A path filled and then stroked by one operator arrives as two calls.
        if (last && last->fill && !last->stroke && same_segments(last->segments, segments)) {
            last->stroke = to_rgb(rgb);
            last->line_width = state->getTransformedLineWidth();
            last->dash = dash_pattern(state);
            last->dash_phase = dash_phase(state, last->dash);
            return;
        }
        add_path(state, std::move(segments), to_rgb(rgb), std::nullopt, false,
                 state->getTransformedLineWidth());
        if (!page_.paths.empty() && page_.paths.back().stroke) {
            page_.paths.back().dash = dash_pattern(state);
            page_.paths.back().dash_phase = dash_phase(state, page_.paths.back().dash);
        }
    }

    void fill(GfxState* state) override {
        TextOutputDev::fill(state);
        record_fill(state, false);
    }

    void eoFill(GfxState* state) override {
        TextOutputDev::eoFill(state);
        record_fill(state, true);
    }

    // Masked and soft-masked images reach this too; their masks are left out.
    void drawImage(GfxState* state, Object* /*ref*/, Stream* str, int width, int height,
                   GfxImageColorMap* map, bool /*interpolate*/, const int* /*mask_colours*/,
                   bool inline_image) override {
        if (!record_image(state, str, width, height, map) && inline_image) {
            skip_inline_data(str, width, height, map);
        }
    }

    // The picture decoded (never passed on as JPEG, which has no transparency) with its mask
    // as the alpha: what lies under the transparent part would otherwise show as a block.
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* map, bool interpolate, Stream* mask_str,
                             int mask_width, int mask_height, GfxImageColorMap* mask_map,
                             bool mask_interpolate) override {
        if (!record_image(state, str, width, height, map, false)) {
            TextOutputDev::drawSoftMaskedImage(state, ref, str, width, height, map, interpolate,
                                               mask_str, mask_width, mask_height, mask_map,
                                               mask_interpolate);
            return;
        }
        if (mask_width <= 0 || mask_height <= 0 || !mask_map || !mask_map->isOk()) return;
        ImageItem& image = page_.images.back();
        const auto out_width = static_cast<std::size_t>(image.pixel_width);
        const auto out_height = static_cast<std::size_t>(image.pixel_height);
        std::vector<std::uint8_t> alpha(out_width * out_height, 255);
        std::vector<unsigned char> grey(static_cast<std::size_t>(mask_width));
        ImageStream rows(mask_str, mask_width, mask_map->getNumPixelComps(), mask_map->getBits());
        rows.reset();
        // Nearest mask row and column for each pixel of the (possibly reduced) image.
        std::size_t next_out = 0;
        for (int y = 0; y < mask_height && next_out < out_height; ++y) {
            // A mask may declare far more rows than it holds: the data present bounds the work.
            if (y > 0 && mask_str->lookChar() == EOF) break;
            if (y % kRowsPerClockCheck == 0 && y > 0 && stop()) break;
            unsigned char* line = rows.getLine();
            if (!line) break;
            const auto wanted =
                static_cast<int>(next_out * static_cast<std::size_t>(mask_height) / out_height);
            if (y < wanted) continue;
            mask_map->getGrayLine(line, grey.data(), mask_width);
            for (; next_out < out_height &&
                   static_cast<int>(next_out * static_cast<std::size_t>(mask_height) /
                                    out_height) <= y;
                 ++next_out) {
                for (std::size_t x = 0; x < out_width; ++x) {
                    alpha[next_out * out_width + x] =
                        grey[x * static_cast<std::size_t>(mask_width) / out_width];
                }
            }
        }
        rows.close();
        if (std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a < 255; })) {
            image_bytes_ += alpha.size();
            image.alpha = std::move(alpha);
        }
    }

    bool useShadedFills(int type) override {
        return limits_.shadings_as_images && type >= 1 && type <= 7;
    }

    bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override {
        return record_shading(*state, *shading);
    }

    bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override {
        return record_shading(*state, *shading);
    }

    bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override {
        return record_shading(*state, *shading);
    }

    bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double /*t_min*/,
                         double /*t_max*/) override {
        return record_shading(*state, *shading);
    }

    bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double /*s_min*/,
                          double /*s_max*/) override {
        return record_shading(*state, *shading);
    }

    static bool over_time(void* device) { return static_cast<PageModelDevice*>(device)->stop(); }

    // True once the page's time is up or the run is asked to stop; the page is then incomplete.
    bool stop() {
        if (Clock::now() < deadline_ && !(limits_.cancel && limits_.cancel->requested())) {
            return false;
        }
        page_.complete = false;
        return true;
    }

    // From default user space to the page as displayed.
    const PageMatrix& page_ctm() const { return page_ctm_; }

  private:
    std::vector<PathSegment> path_segments(GfxState* state) {
        std::vector<PathSegment> segments;
        const GfxPath* path = state->getPath();
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            const GfxSubpath* sub = path->getSubpath(s);
            const int n = sub->getNumPoints();
            auto at = [&](int i) {
                Point p;
                state->transform(sub->getX(i), sub->getY(i), &p.x, &p.y);
                return p;
            };
            for (int i = 0; i < n; ++i) {
                PathSegment segment;
                if (i == 0) {
                    segment.kind = PathSegment::Kind::Move;
                    segment.p = at(0);
                } else if (sub->getCurve(i) && i + 2 < n) {
                    segment.kind = PathSegment::Kind::Curve;
                    segment.c1 = at(i);
                    segment.c2 = at(i + 1);
                    segment.p = at(i + 2);
                    i += 2;
                } else {
                    segment.kind = PathSegment::Kind::Line;
                    segment.p = at(i);
                }
                segments.push_back(segment);
            }
            if (sub->isClosed()) segments.push_back({PathSegment::Kind::Close, {}, {}, {}});
        }
        return segments;
    }

    void record_fill(GfxState* state, bool even_odd) {
        if (state->getFillOpacity() <= 0) return;
        if (state->getFillColorSpace()->getMode() == csPattern) return;
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        add_path(state, path_segments(state), std::nullopt, to_rgb(rgb), even_odd, 0);
    }

    // On and off lengths on the page; empty for a solid line (or a pattern of nothing).
    static std::vector<double> dash_pattern(GfxState* state) {
        double phase = 0;
        const std::vector<double>& lengths = state->getLineDash(&phase);
        std::vector<double> out;
        double total = 0;
        for (const double length : lengths) {
            out.push_back(state->transformWidth(std::max(length, 0.0)));
            total += out.back();
        }
        if (total <= 0) return {};
        // An odd count repeats once more, so that on and off alternate.
        if (out.size() % 2 == 1) out.insert(out.end(), out.begin(), out.end());
        return out;
    }

    static double dash_phase(GfxState* state, const std::vector<double>& dash) {
        if (dash.empty()) return 0;
        double phase = 0;
        state->getLineDash(&phase);
        return state->transformWidth(std::max(phase, 0.0));
    }

    // Keeps the new clipping path unless it is an upright rectangle, which the clipping box
    // already describes exactly. Paths too large to follow are left to the box too.
    void add_clip_path(GfxState* state, bool even_odd) {
        constexpr std::size_t kMostPoints = 4096;
        constexpr double kFlatness = 0.02;  // points
        constexpr int kMostStepsPerCurve = 256;
        ClipPath clip_path;
        clip_path.even_odd = even_odd;
        std::size_t points = 0;
        const GfxPath* path = state->getPath();
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            const GfxSubpath* sub = path->getSubpath(s);
            std::vector<Point> outline;
            auto at = [&](int i) {
                Point p;
                state->transform(sub->getX(i), sub->getY(i), &p.x, &p.y);
                return p;
            };
            for (int i = 0; i < sub->getNumPoints(); ++i) {
                if (i > 0 && sub->getCurve(i) && i + 2 < sub->getNumPoints()) {
                    const Point p0 = outline.back();
                    const Point c1 = at(i);
                    const Point c2 = at(i + 1);
                    const Point p1 = at(i + 2);
                    // Chords stray at most M/8n² from the curve, M bounding its second
                    // derivative.
                    const double bend =
                        6 * std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                     std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y));
                    // Compared before the cast: a huge or undefined bend takes the most.
                    const double wanted = std::ceil(std::sqrt(bend / (8 * kFlatness)));
                    const int steps = wanted >= 1 && wanted <= kMostStepsPerCurve
                                          ? static_cast<int>(wanted)
                                          : (wanted < 1 ? 1 : kMostStepsPerCurve);
                    for (int k = 1; k <= steps; ++k) {
                        const double t = static_cast<double>(k) / steps;
                        const double u = 1 - t;
                        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t,
                                     d = t * t * t;
                        outline.push_back({a * p0.x + b * c1.x + c * c2.x + d * p1.x,
                                           a * p0.y + b * c1.y + c * c2.y + d * p1.y});
                    }
                    i += 2;
                } else {
                    outline.push_back(at(i));
                }
            }
            if (outline.size() < 3) continue;
            points += outline.size();
            clip_path.outlines.push_back(std::move(outline));
        }
        // Each new path copies those in force: a page that keeps narrowing its clip without
        // restoring would make that quadratic, so past a few the box alone must do.
        constexpr std::size_t kMostPathsInForce = 32;
        if (clip_path.outlines.empty() || points > kMostPoints) return;
        if (clip_paths_ && clip_paths_->size() >= kMostPathsInForce) return;
        if (clip_path.outlines.size() == 1 && upright_rectangle(clip_path.outlines.front())) {
            return;
        }
        auto paths = clip_paths_ ? std::make_shared<std::vector<ClipPath>>(*clip_paths_)
                                 : std::make_shared<std::vector<ClipPath>>();
        paths->push_back(std::move(clip_path));
        clip_paths_ = std::move(paths);
    }

    static bool upright_rectangle(std::vector<Point> outline) {
        constexpr double kSlack = 0.01;  // points
        auto same = [](Point a, Point b) {
            return std::abs(a.x - b.x) < kSlack && std::abs(a.y - b.y) < kSlack;
        };
        if (outline.size() == 5 && same(outline.front(), outline.back())) outline.pop_back();
        if (outline.size() != 4) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            const Point a = outline[i];
            const Point b = outline[(i + 1) % 4];
            if (std::abs(a.x - b.x) > kSlack && std::abs(a.y - b.y) > kSlack) return false;
        }
        return true;
    }

    // The clipping area's box when the given box is not wholly inside it.
    static std::optional<Rect> clip_cutting(GfxState* state, const Rect& box) {
        constexpr double kSlack = 0.01;  // points
        Rect clip;
        state->getClipBBox(&clip.x0, &clip.y0, &clip.x1, &clip.y1);
        if (box.x0 >= clip.x0 - kSlack && box.y0 >= clip.y0 - kSlack &&
            box.x1 <= clip.x1 + kSlack && box.y1 <= clip.y1 + kSlack) {
            return std::nullopt;
        }
        return clip;
    }

    void add_path(GfxState* state, std::vector<PathSegment> segments, std::optional<Rgb> stroke,
                  std::optional<Rgb> fill, bool even_odd, double line_width) {
        if (segments.empty()) return;
        if (segment_count_ + segments.size() > limits_.path_segments) {
            page_.complete = false;
            return;
        }
        segment_count_ += segments.size();
        PathShape shape;
        bool first = true;
        for (const PathSegment& segment : segments) {
            if (segment.kind == PathSegment::Kind::Close) continue;
            include(shape.bounds, segment.p.x, segment.p.y, first);
            if (segment.kind == PathSegment::Kind::Curve) {
                include(shape.bounds, segment.c1.x, segment.c1.y, first);
                include(shape.bounds, segment.c2.x, segment.c2.y, first);
            }
        }
        shape.segments = std::move(segments);
        shape.stroke = stroke;
        shape.fill = fill;
        shape.even_odd = even_odd;
        shape.line_width = line_width;
        shape.clip = clip_cutting(state, shape.bounds);
        shape.clip_paths = clip_paths_;
        page_.paths.push_back(std::move(shape));
    }

    // Reads past the data of an inline image that was not taken, which sits in the content
    // stream. The declared size may be far beyond the data present: the end of the data, and
    // the page's time, end the read.
    void skip_inline_data(Stream* str, int width, int height, GfxImageColorMap* map) {
        if (width <= 0 || height <= 0) return;
        const int comps = map && map->isOk() ? map->getNumPixelComps() : 1;
        const int bits = map && map->isOk() ? map->getBits() : 1;
        const double row_bytes = std::ceil(static_cast<double>(width) * comps * bits / 8);
        const auto total = static_cast<std::uint64_t>(std::min(row_bytes * height, 1e18));
        str->reset();
        for (std::uint64_t read = 0; read < total; ++read) {
            if (str->getChar() == EOF) break;
            if ((read & 0xFFFF) == 0xFFFF && stop()) break;
        }
        str->close();
    }

    // False leaves the shading to the interpreter's flat fills.
    bool record_shading(GfxState& state, GfxShading& shading) {
        if (state.getFillOpacity() <= 0) return true;
        std::optional<ImageItem> image = rasterise_shading(state, shading);
        if (!image) return false;
        const std::size_t bytes = image->rgb.size() + image->alpha.size();
        if (image_bytes_ + bytes > limits_.image_bytes) {
            page_.complete = false;
            return true;
        }
        image_bytes_ += bytes;
        image->clip_paths = clip_paths_;
        page_.images.push_back(std::move(*image));
        return true;
    }

    // False when the image was not taken, so that its data is still to be consumed.
    bool record_image(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* map,
                      bool jpeg_as_is = true) {
        if (width <= 0 || height <= 0 || !map || !map->isOk()) return false;
        const std::size_t budget =
            limits_.image_bytes > image_bytes_ ? limits_.image_bytes - image_bytes_ : 0;
        ImageItem image;
        image.pixel_width = width;
        image.pixel_height = height;
        bool first = true;
        for (const auto& [ux, uy] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
            double x = 0;
            double y = 0;
            state->transform(ux, uy, &x, &y);
            include(image.box, x, y, first);
        }
        // JPEG bytes are passed on undecoded, so only their size counts: a 600 dpi scan
        // stays whole.
        if (jpeg_as_is && passes_through_as_jpeg(str, map)) {
            Stream* raw = str->getNextStream();
            raw->reset();
            for (int c = raw->getChar(); c != EOF; c = raw->getChar()) {
                image.jpeg.push_back(static_cast<char>(c));
                if (image.jpeg.size() > budget) break;
            }
            raw->close();
            if (!image.jpeg.starts_with("\xFF\xD8") || image.jpeg.size() > budget) {
                image.jpeg.clear();
                image.jpeg.shrink_to_fit();
            }
        }
        if (image.jpeg.empty() && !decode_within_limits(str, map, budget, image)) {
            page_.complete = false;
            return false;
        }
        image_bytes_ += image.jpeg.size() + image.rgb.size();
        image.clip = clip_cutting(state, image.box);
        image.clip_paths = clip_paths_;
        page_.images.push_back(std::move(image));
        return true;
    }

    // Decodes the image into image.rgb. When the whole would pass the page's limits, keeps
    // every step-th pixel of every step-th row instead, so a huge scan still shows (and is
    // still seen as a scan), at a lower resolution. False when not even one pixel fits.
    bool decode_within_limits(Stream* str, GfxImageColorMap* map, std::size_t budget,
                              ImageItem& image) {
        const auto width = static_cast<std::size_t>(image.pixel_width);
        const auto height = static_cast<std::size_t>(image.pixel_height);
        const std::size_t allowed = std::min(limits_.image_pixels, budget / 3);
        if (allowed == 0) return false;
        auto step = static_cast<std::size_t>(
            std::ceil(std::sqrt(static_cast<double>(width) * height / allowed)));
        step = std::max<std::size_t>(step, 1);
        auto reduced = [&](std::size_t side) { return (side + step - 1) / step; };
        while (reduced(width) * reduced(height) > allowed) ++step;
        const std::size_t out_width = reduced(width);
        const std::size_t out_height = reduced(height);

        ImageStream rows(str, image.pixel_width, map->getNumPixelComps(), map->getBits());
        rows.reset();
        image.rgb.assign(out_width * out_height * 3, 0);  // a short stream leaves the rest black
        std::vector<unsigned char> full_row(step > 1 ? width * 3 : 0);
        std::size_t rows_read = 0;
        for (std::size_t y = 0; y < height; ++y) {
            // Rows past the end of the data would all decode as padding: a file may declare
            // far more rows than it holds, so the data present bounds the work.
            if (y > 0 && str->lookChar() == EOF) break;
            if (y % kRowsPerClockCheck == 0 && y > 0 && stop()) break;
            unsigned char* line = rows.getLine();
            if (!line) break;
            rows_read = y + 1;
            if (y % step != 0) continue;
            unsigned char* out = image.rgb.data() + y / step * out_width * 3;
            if (step == 1) {
                map->getRGBLine(line, out, image.pixel_width);
                continue;
            }
            map->getRGBLine(line, full_row.data(), image.pixel_width);
            for (std::size_t x = 0; x < out_width; ++x) {
                std::copy_n(full_row.data() + x * step * 3, 3, out + x * 3);
            }
        }
        rows.close();
        if (rows_read < height) {
            // Only the rows the data holds, over their share of the placement, so that a
            // tiny stream claiming a huge image gives a small one.
            const std::size_t kept = (rows_read + step - 1) / step;
            if (kept == 0) return false;
            image.rgb.resize(kept * out_width * 3);
            image.rgb.shrink_to_fit();
            image.box.y1 = image.box.y0 + image.box.height() * static_cast<double>(rows_read) /
                                              static_cast<double>(height);
            image.pixel_width = static_cast<int>(out_width);
            image.pixel_height = static_cast<int>(kept);
            image.short_of_data = true;
            page_.complete = false;
            return true;
        }
        if (step > 1) {
            image.pixel_width = static_cast<int>(out_width);
            image.pixel_height = static_cast<int>(out_height);
            page_.complete = false;
        }
        return true;
    }

    PageModel& page_;
    const PageReadLimits& limits_;
    Clock::time_point deadline_;
    PageMatrix page_ctm_{};
    std::size_t segment_count_ = 0;
    std::size_t image_bytes_ = 0;
    std::size_t visible_chars_ = 0;
    std::size_t invisible_chars_ = 0;
    ClipPaths clip_paths_;
    std::vector<ClipPaths> saved_clips_;
};

// Ideographs, kana and Hangul syllables: drawn one em wide.
bool is_full_width(char32_t c) {
    return is_cjk(c) && !(c >= 0xFF61 && c <= 0xFFDC) && !(c >= 0x2E80 && c <= 0x303F);
}

// Spans of one word, split where the font changes inside it.
void add_word_spans(const TextWord& word, PageModel& page) {
    const int length = word.getLength();
    if (length == 0) return;
    double r = 0;
    double g = 0;
    double b = 0;
    word.getColor(&r, &g, &b);
    const Rgb colour{static_cast<std::uint8_t>(std::lround(std::clamp(r, 0.0, 1.0) * 255)),
                     static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0, 1.0) * 255)),
                     static_cast<std::uint8_t>(std::lround(std::clamp(b, 0.0, 1.0) * 255))};
    // Poppler's rotations count clockwise on the page as displayed.
    static constexpr int kCounterClockwise[] = {0, 270, 180, 90};
    const int rotation = kCounterClockwise[word.getRotation() & 3];
    int start = 0;
    for (int i = 1; i <= length; ++i) {
        if (i < length && word.getFontInfo(i) == word.getFontInfo(start)) continue;
        TextSpan span;
        bool first = true;
        // Advance of the full-width characters, which is one em in nearly every font.
        double wide_advance = 0;
        int wide = 0;
        for (int c = start; c < i; ++c) {
            const Unicode* u = word.getChar(c);
            append_utf8(span.text, static_cast<char32_t>(*u));
            double x0 = 0;
            double y0 = 0;
            double x1 = 0;
            double y1 = 0;
            word.getCharBBox(c, &x0, &y0, &x1, &y1);
            include(span.box, x0, y0, first);
            include(span.box, x1, y1, first);
            if (is_full_width(static_cast<char32_t>(*u))) {
                wide_advance += (rotation % 180 == 0) ? x1 - x0 : y1 - y0;
                ++wide;
            }
        }
        const TextFontInfo* font = word.getFontInfo(start);
        const GooString* name = font ? font->getFontName() : nullptr;
        const FontStyle style = font_style(name ? name->toStr() : std::string());
        span.font_name = style.name;
        span.bold = style.bold || (font && font->isBold());
        span.italic = style.italic || (font && font->isItalic());
        span.monospace = style.monospace || (font && font->isFixedWidth());
        span.serif = style.serif || (font && font->isSerif() && !style.sans);
        span.font_size = word.getFontSize();
        // A Type 3 font whose matrix or glyph boxes are odd is sized far larger than it draws;
        // ideographs and syllables set solid tell the real size by their advance.
        if (wide > 0 && (wide == i - start || (wide >= 2 && 3 * wide >= 2 * (i - start)))) {
            const double em = wide_advance / wide;
            if (em > 0.5 && span.font_size > 1.4 * em) span.font_size = em;
        }
        span.baseline = word.getBaseline();
        span.colour = colour;
        span.rotation = rotation;
        span.angle = rotation;
        span.space_after = i == length && word.getSpaceAfter();
        page.spans.push_back(std::move(span));
        start = i;
    }
}

std::optional<std::string> link_target(PDFDoc& doc, const AnnotLink& link) {
    const LinkAction* action = link.getAction();
    if (!action) return std::nullopt;
    if (action->getKind() == actionURI) {
        return static_cast<const LinkURI*>(action)->getURI();
    }
    if (action->getKind() != actionGoTo) return std::nullopt;
    const auto* go_to = static_cast<const LinkGoTo*>(action);
    std::unique_ptr<LinkDest> named;
    const LinkDest* dest = go_to->getDest();
    if (!dest && go_to->getNamedDest()) {
        named = doc.findDest(go_to->getNamedDest());
        dest = named.get();
    }
    if (!dest || !dest->isOk()) return std::nullopt;
    const int page = dest->isPageRef() ? doc.findPage(dest->getPageRef()) : dest->getPageNum();
    if (page <= 0) return std::nullopt;
    return "#page=" + std::to_string(page);
}

// Marks the spans whose centre lies inside a link annotation.
void attach_links(PDFDoc& doc, int number, const PageMatrix& ctm, PageModel& page) {
    Page* pdf_page = doc.getPage(number);
    if (!pdf_page || page.spans.empty()) return;
    const std::unique_ptr<Links> links = pdf_page->getLinks();
    if (!links) return;
    for (const AnnotLink* link : links->getLinks()) {
        if (!link) continue;
        const auto target = link_target(doc, *link);
        if (!target) continue;
        const PDFRectangle* rect = &link->getRect();
        Rect area;
        bool first = true;
        for (const auto& [x, y] : {std::pair{rect->x1, rect->y1},
                                   {rect->x2, rect->y1},
                                   {rect->x1, rect->y2},
                                   {rect->x2, rect->y2}}) {
            const double dx = ctm[0] * x + ctm[2] * y + ctm[4];
            const double dy = ctm[1] * x + ctm[3] * y + ctm[5];
            include(area, dx, dy, first);
        }
        for (TextSpan& span : page.spans) {
            const double cx = (span.box.x0 + span.box.x1) / 2;
            const double cy = (span.box.y0 + span.box.y1) / 2;
            if (cx >= area.x0 && cx <= area.x1 && cy >= area.y0 && cy <= area.y1) {
                span.link = *target;
            }
        }
    }
}

// A page without a usable size (a broken page tree gives 0 × 0) is taken as A4: an office
// document cannot have pages of no size.
void give_usable_size(PageModel& page) {
    if (page.width < 1 || page.height < 1) {
        page.width = 595.276;
        page.height = 841.89;
    }
}

PageModel read_page(PDFDoc& doc, int number, const PageReadLimits& limits) {
    PageModel page;
    page.number = number;
    page.width = doc.getPageCropWidth(number);
    page.height = doc.getPageCropHeight(number);
    if (doc.getPageRotate(number) % 180 != 0) std::swap(page.width, page.height);
    give_usable_size(page);
    PageModelDevice device(page, limits);
    // A link's border marks it on screen only (a table of contents in red boxes); it is no
    // drawing of the page.
    const auto drawn_annotation = [](Annot* annot, void*) -> bool {
        return annot->getType() != Annot::typeLink;
    };
    doc.displayPage(&device, number, 72, 72, 0, false, true, false, &PageModelDevice::over_time,
                    &device, drawn_annotation, nullptr);
    throw_if_cancelled(limits.cancel);
    const std::unique_ptr<TextWordList> words = device.makeWordList();
    if (words) {
        // Most words are one span; growing the vector word by word moved them all repeatedly.
        page.spans.reserve(static_cast<std::size_t>(std::max(words->getLength(), 0)));
        for (int i = 0; i < words->getLength(); ++i) {
            if (const TextWord* word = words->get(i)) add_word_spans(*word, page);
        }
    }
    attach_links(doc, number, device.page_ctm(), page);
    page.text_invisible = !page.spans.empty() && device.only_invisible_text();
    return page;
}

// The object-level reader's pages: each line of text one span, no geometry.
void read_without_geometry(const std::filesystem::path& pdf,
                           const std::function<void(PageModel&&)>& visit,
                           const std::string& password) {
    const std::vector<ObjectPage> pages = read_pages_by_objects(pdf.string(), password);
    int number = 0;
    for (const ObjectPage& source : pages) {
        PageModel page;
        page.number = ++number;
        page.page_count = static_cast<int>(pages.size());
        page.width = source.width;
        page.height = source.height;
        give_usable_size(page);
        page.geometry = false;
        for (const std::string_view line : split_lines(source.text)) {
            if (is_blank(line)) continue;
            TextSpan span;
            span.text = std::string(line);
            page.spans.push_back(std::move(span));
        }
        visit(std::move(page));
    }
}

}  // namespace

void read_page_models(const std::filesystem::path& pdf,
                      const std::function<void(PageModel&&)>& visit, const PageReadLimits& limits) {
    read_page_models(pdf, std::string(), visit, limits);
}

void read_page_models(const std::filesystem::path& pdf, const std::string& password,
                      const std::function<void(PageModel&&)>& visit, const PageReadLimits& limits) {
    PopplerMessages messages;
    const GlobalParamsIniter poppler_globals(record_poppler_core_error);
    std::unique_ptr<PDFDoc> doc;
    // Locked documents and huge form field trees are as unreadable here as in the extractor.
    if (!form_field_tree_too_large(pdf.string(), password)) {
        std::optional<GooString> key;
        if (!password.empty()) key.emplace(password);
        // Either password opens the document; the user gives one and does not say which.
        doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(pdf.string()), key, key);
        if (!doc->isOk()) doc.reset();
    }
    if (!doc) {
        read_without_geometry(pdf, visit, password);
        return;
    }
    const int count = doc->getNumPages();
    for (int number = 1; number <= count; ++number) {
        PageModel page = read_page(*doc, number, limits);
        page.page_count = count;
        visit(std::move(page));
    }
}

std::vector<PageModel> read_page_models(const std::filesystem::path& pdf,
                                        const PageReadLimits& limits) {
    std::vector<PageModel> pages;
    read_page_models(
        pdf, [&pages](PageModel&& page) { pages.push_back(std::move(page)); }, limits);
    return pages;
}

}  // namespace kestrova::layout
