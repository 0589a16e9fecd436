#include "core/layout/shading_raster.hpp"

#include <GfxState.h>

#include <algorithm>
#include <cmath>

namespace kestrova::layout {
namespace {

// Pixels per page point, and the longest side of one shading's image.
constexpr double kPixelsPerPoint = 1.0;
constexpr int kLongestSide = 400;

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    std::optional<Affine> inverse() const {
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-12) return std::nullopt;
        return Affine{
            d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    }
};

// Parameter s along the axis (0 at the start point, 1 at the end), or nullopt outside an
// unextended end.
std::optional<double> axial_parameter(GfxAxialShading& shading, Point p) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    shading.getCoords(&x0, &y0, &x1, &y1);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = dx * dx + dy * dy;
    double s = length > 0 ? ((p.x - x0) * dx + (p.y - y0) * dy) / length : 0;
    if (s < 0) {
        if (!shading.getExtend0()) return std::nullopt;
        s = 0;
    } else if (s > 1) {
        if (!shading.getExtend1()) return std::nullopt;
        s = 1;
    }
    return s;
}

// The largest s whose circle (centre and radius moving from the first circle to the second)
// passes through p with a radius of at least zero.
std::optional<double> radial_parameter(GfxRadialShading& shading, Point p) {
    double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
    shading.getCoords(&x0, &y0, &r0, &x1, &y1, &r1);
    const double cx = x1 - x0;
    const double cy = y1 - y0;
    const double dr = r1 - r0;
    const double px = p.x - x0;
    const double py = p.y - y0;
    const double a = cx * cx + cy * cy - dr * dr;
    const double b = px * cx + py * cy + r0 * dr;
    const double c = px * px + py * py - r0 * r0;
    double roots[2];
    int count = 0;
    if (std::abs(a) < 1e-9) {
        if (std::abs(b) < 1e-12) return std::nullopt;
        roots[count++] = c / (2 * b);
    } else {
        const double disc = b * b - a * c;
        if (disc < 0) return std::nullopt;
        const double root = std::sqrt(disc);
        roots[count++] = std::max((b + root) / a, (b - root) / a);
        roots[count++] = std::min((b + root) / a, (b - root) / a);
    }
    for (int i = 0; i < count; ++i) {
        double s = roots[i];
        if (r0 + s * dr < 0) continue;
        if (s > 1) {
            if (!shading.getExtend1()) continue;
            s = 1;
        } else if (s < 0) {
            if (!shading.getExtend0()) continue;
            s = 0;
        }
        return s;
    }
    return std::nullopt;
}

std::optional<GfxColor> colour_at(GfxShading& shading, Point user) {
    GfxColor colour{};
    switch (shading.getType()) {
        case 1: {
            auto& function = static_cast<GfxFunctionShading&>(shading);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            function.getDomain(&x0, &y0, &x1, &y1);
            const double* m = function.getMatrix();
            const auto to_domain = Affine{m[0], m[1], m[2], m[3], m[4], m[5]}.inverse();
            if (!to_domain) return std::nullopt;
            const Point q = to_domain->apply(user);
            if (q.x < std::min(x0, x1) || q.x > std::max(x0, x1) || q.y < std::min(y0, y1) ||
                q.y > std::max(y0, y1)) {
                return std::nullopt;
            }
            function.getColor(q.x, q.y, &colour);
            return colour;
        }
        case 2:
        case 3: {
            auto& univariate = static_cast<GfxUnivariateShading&>(shading);
            const auto s = shading.getType() == 2
                               ? axial_parameter(static_cast<GfxAxialShading&>(shading), user)
                               : radial_parameter(static_cast<GfxRadialShading&>(shading), user);
            if (!s) return std::nullopt;
            const double t0 = univariate.getDomain0();
            const double t1 = univariate.getDomain1();
            univariate.getColor(t0 + *s * (t1 - t0), &colour);
            return colour;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<ImageItem> rasterise_shading(GfxState& state, GfxShading& shading) {
    if (shading.getType() < 1 || shading.getType() > 3) return std::nullopt;
    Rect area;
    state.getClipBBox(&area.x0, &area.y0, &area.x1, &area.y1);
    if (shading.getHasBBox()) {
        // The shading's own box, in user space, bounds the area too.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        shading.getBBox(&x0, &y0, &x1, &y1);
        Rect box{};
        bool first = true;
        for (const auto& [ux, uy] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
            double x = 0, y = 0;
            state.transform(ux, uy, &x, &y);
            box = first ? Rect{x, y, x, y}
                        : Rect{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x),
                               std::max(box.y1, y)};
            first = false;
        }
        area = {std::max(area.x0, box.x0), std::max(area.y0, box.y0), std::min(area.x1, box.x1),
                std::min(area.y1, box.y1)};
    }
    if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
    const double* ctm = state.getCTM();
    const auto to_user = Affine{ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]}.inverse();
    if (!to_user) return std::nullopt;

    const double scale =
        std::min(kPixelsPerPoint, kLongestSide / std::max(area.width(), area.height()));
    ImageItem image;
    image.box = area;
    image.pixel_width = std::max(1, static_cast<int>(std::ceil(area.width() * scale)));
    image.pixel_height = std::max(1, static_cast<int>(std::ceil(area.height() * scale)));
    const auto w = static_cast<std::size_t>(image.pixel_width);
    const auto h = static_cast<std::size_t>(image.pixel_height);
    image.rgb.assign(w * h * 3, 255);
    image.alpha.assign(w * h, 255);
    bool any_transparent = false;
    GfxColorSpace* space = shading.getColorSpace();
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const Point page{
                area.x0 + (static_cast<double>(x) + 0.5) * area.width() / static_cast<double>(w),
                area.y0 + (static_cast<double>(y) + 0.5) * area.height() / static_cast<double>(h)};
            const auto colour = colour_at(shading, to_user->apply(page));
            if (!colour) {
                image.alpha[y * w + x] = 0;
                any_transparent = true;
                continue;
            }
            GfxRGB rgb;
            space->getRGB(&*colour, &rgb);
            std::uint8_t* out = image.rgb.data() + (y * w + x) * 3;
            out[0] = colToByte(rgb.r);
            out[1] = colToByte(rgb.g);
            out[2] = colToByte(rgb.b);
        }
    }
    if (!any_transparent) image.alpha.clear();
    return image;
}

}  // namespace kestrova::layout
