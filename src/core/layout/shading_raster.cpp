/*
 * Turns a PDF shading (Poppler shading types 1 to 7) into an RGB image, with an optional alpha
 * plane, over the part of the page it can paint. rasterise_shading bounds that area by the clip
 * box, the shading's own box and, for meshes, the reach of their triangles. It then picks a scale
 * of at most one pixel per point and at most 400 pixels on the longer side. Function, axial and
 * radial shadings are sampled at each pixel centre, mapped back through the inverse CTM into
 * colour_at. Meshes are cut into page-space triangles by mesh_triangles and filled by paint_mesh.
 * Pixels given no colour stay transparent, and the alpha plane is dropped when none are.
 */
#include "core/layout/shading_raster.hpp"

#include <GfxState.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestrova::layout {
namespace {

// Pixels per page point, and the longest side of one shading's image.
constexpr double kPixelsPerPoint = 1.0;
// Caps the image size: an area of 800 by 200 points gives scale min(1, 400/800) = 0.5, so the
// image is 400 by 100 pixels.
constexpr int kLongestSide = 400;

// Uses the PDF matrix order [a b c d e f], which maps (x, y) to (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    // A near-zero determinant means the matrix flattens the plane, so callers get nothing rather
    // than a division by it. For example, {2,0,0,2,10,20} inverts to {0.5,0,0,0.5,-5,-10}.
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
    // Projects p onto the axis and divides by its squared length; a zero-length axis puts every
    // point at s = 0. With the axis (0,0) to (10,0) and p = (15,3), s = 1.5, which becomes 1 if
    // the end is extended and nullopt if not.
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
    // The circle at s has centre (x0 + s cx, y0 + s cy) and radius r0 + s dr. p lies on it when a
    // s² − 2 b s + c = 0, so the roots are (b ± √(b² − a c)) / a.
    const double a = cx * cx + cy * cy - dr * dr;
    const double b = px * cx + py * cy + r0 * dr;
    const double c = px * px + py * py - r0 * r0;
    double roots[2];
    int count = 0;
    if (std::abs(a) < 1e-9) {
        if (std::abs(b) < 1e-12) return std::nullopt;
        // When a is zero the equation is linear, −2 b s + c = 0, with the single root c / (2 b). A
        // zero b as well leaves no solution.
        roots[count++] = c / (2 * b);
    } else {
        const double disc = b * b - a * c;
        if (disc < 0) return std::nullopt;
        const double root = std::sqrt(disc);
        // The larger root is tried first, so the circle painted later (larger s) wins. The smaller
        // root is used only when the larger one has a negative radius or falls past an unextended
        // end.
        roots[count++] = std::max((b + root) / a, (b - root) / a);
        roots[count++] = std::min((b + root) / a, (b - root) / a);
    }
    for (int i = 0; i < count; ++i) {
        double s = roots[i];
        // A circle with a negative radius paints nothing, so that root is skipped. A root out of
        // range is clamped only when its end is extended.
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

// Gives the shading's colour at a user-space point, or nullopt where it paints nothing there.
std::optional<GfxColor> colour_at(GfxShading& shading, Point user) {
    GfxColor colour{};
    switch (shading.getType()) {
        case 1: {
            auto& function = static_cast<GfxFunctionShading&>(shading);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            function.getDomain(&x0, &y0, &x1, &y1);
            const double* m = function.getMatrix();
            // A type 1 shading's matrix maps its domain into user space, so its inverse brings the
            // point back into the domain. Points outside the domain rectangle stay unpainted.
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
            // The axis parameter s in 0..1 is spread over the function's domain; for example, t0 =
            // 0, t1 = 2 and s = 0.25 give t = 0.5.
            univariate.getColor(t0 + *s * (t1 - t0), &colour);
            return colour;
        }
        // Mesh types never reach here from rasterise_shading, which hands them to paint_mesh.
        default:
            return std::nullopt;
    }
}

// A corner of a mesh triangle on the page: colour components (0..1), or the one parameter of
// a shading with a function.
struct MeshVertex {
    Point at;
    // A parameterized mesh uses only values[0]; otherwise one slot is used per colour component.
    std::array<double, gfxColorMaxComps> values{};
};

using MeshTriangle = std::array<MeshVertex, 3>;

// Steps across each side of a patch when it is cut into triangles.
constexpr int kPatchSteps = 8;

// The cubic Bernstein basis for i = 0..3, whose four weights sum to 1. At t = 0.5 they are 1/8,
// 3/8, 3/8 and 1/8.
double bernstein(int i, double t) {
    const double u = 1 - t;
    switch (i) {
        case 0:
            return u * u * u;
        case 1:
            return 3 * u * u * t;
        case 2:
            return 3 * u * t * t;
        default:
            return t * t * t;
    }
}

// The triangles of a mesh shading (types 4 to 7) on the page, in painting order; patches are
// cut into a grid of them.
std::vector<MeshTriangle> mesh_triangles(GfxState& state, GfxShading& shading, int comps) {
    std::vector<MeshTriangle> triangles;
    // Maps user-space mesh coordinates onto the page through the state's current transform.
    auto on_page = [&state](double x, double y) {
        Point p;
        state.transform(x, y, &p.x, &p.y);
        return p;
    };
    // Types 4 and 5 already hold triangles, so each one is copied with its corners moved onto the
    // page.
    if (shading.getType() == 4 || shading.getType() == 5) {
        auto& mesh = static_cast<GfxGouraudTriangleShading&>(shading);
        for (int i = 0; i < mesh.getNTriangles(); ++i) {
            std::array<double, 3> x{}, y{};
            MeshTriangle triangle{};
            if (mesh.isParameterized()) {
                std::array<double, 3> t{};
                mesh.getTriangle(i, &x[0], &y[0], &t[0], &x[1], &y[1], &t[1], &x[2], &y[2], &t[2]);
                for (int k = 0; k < 3; ++k) triangle[k].values[0] = t[k];
            } else {
                std::array<GfxColor, 3> colour{};
                mesh.getTriangle(i, &x[0], &y[0], &colour[0], &x[1], &y[1], &colour[1], &x[2],
                                 &y[2], &colour[2]);
                for (int k = 0; k < 3; ++k) {
                    for (int c = 0; c < comps; ++c) {
                        // Converts the fixed-point colour components to 0..1, the same scale
                        // dblToCol reverses in paint_mesh.
                        triangle[k].values[c] = colToDbl(colour[k].c[c]);
                    }
                }
            }
            for (int k = 0; k < 3; ++k) triangle[k].at = on_page(x[k], y[k]);
            triangles.push_back(triangle);
        }
        return triangles;
    }
    auto& mesh = static_cast<GfxPatchMeshShading&>(shading);
    // A parameterized patch carries one value per corner, the function's parameter, rather than
    // colour components.
    const int values = mesh.isParameterized() ? 1 : comps;
    // Poppler hands patch colours over as fixed-point components in some versions and as
    // 0..1 in others; a component above 1 can only be the former.
    double unit = 1;
    // The scan stops at the first component found above 1.5, and is skipped when the patches carry
    // parameters instead of colours.
    for (int i = 0; i < mesh.getNPatches() && !mesh.isParameterized() && unit == 1; ++i) {
        for (const auto& row : mesh.getPatch(i)->color) {
            for (const auto& corner : row) {
                for (int c = 0; c < values; ++c) {
                    if (corner.c[c] > 1.5) unit = 1.0 / gfxColorComp1;
                }
            }
        }
    }
    for (int i = 0; i < mesh.getNPatches(); ++i) {
        const GfxPatch& patch = *mesh.getPatch(i);
        // The corner colour at x[3i][3j] is color[i][j]; inside, the colour is bilinear.
        auto vertex = [&](double u, double v) {
            MeshVertex out;
            double px = 0, py = 0;
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    const double w = bernstein(a, u) * bernstein(b, v);
                    px += w * patch.x[a][b];
                    py += w * patch.y[a][b];
                }
            }
            out.at = on_page(px, py);
            for (int c = 0; c < values; ++c) {
                out.values[c] =
                    unit * ((1 - u) * (1 - v) * patch.color[0][0].c[c] +
                            (1 - u) * v * patch.color[0][1].c[c] +
                            u * (1 - v) * patch.color[1][0].c[c] + u * v * patch.color[1][1].c[c]);
            }
            return out;
        };
        // Samples the patch at u and v in steps of 1/8, giving a 9 by 9 grid of vertices.
        std::array<std::array<MeshVertex, kPatchSteps + 1>, kPatchSteps + 1> grid{};
        for (int a = 0; a <= kPatchSteps; ++a) {
            for (int b = 0; b <= kPatchSteps; ++b) {
                grid[a][b] = vertex(static_cast<double>(a) / kPatchSteps,
                                    static_cast<double>(b) / kPatchSteps);
            }
        }
        for (int a = 0; a < kPatchSteps; ++a) {
            for (int b = 0; b < kPatchSteps; ++b) {
                // Each of the 8 by 8 grid squares is split along its [a][b] to [a+1][b+1]
                // diagonal, so one patch yields 128 triangles.
                triangles.push_back({grid[a][b], grid[a + 1][b], grid[a + 1][b + 1]});
                triangles.push_back({grid[a][b], grid[a + 1][b + 1], grid[a][b + 1]});
            }
        }
    }
    return triangles;
}

// Only mesh types 4 to 7 reach here, so any type other than 4 or 5 is treated as a patch mesh.
bool parameterized(GfxShading& shading) {
    if (shading.getType() == 4 || shading.getType() == 5) {
        return static_cast<GfxGouraudTriangleShading&>(shading).isParameterized();
    }
    return static_cast<GfxPatchMeshShading&>(shading).isParameterized();
}

void parameter_colour(GfxShading& shading, double t, GfxColor* colour) {
    if (shading.getType() == 4 || shading.getType() == 5) {
        static_cast<GfxGouraudTriangleShading&>(shading).getParameterizedColor(t, colour);
    } else {
        static_cast<GfxPatchMeshShading&>(shading).getParameterizedColor(t, colour);
    }
}

// Paints the mesh's triangles into the image, each pixel taking the colour interpolated at
// its centre; pixels no triangle covers stay transparent.
void paint_mesh(const std::vector<MeshTriangle>& triangles, GfxShading& shading, ImageItem& image) {
    GfxColorSpace* space = shading.getColorSpace();
    const int comps = std::min(space->getNComps(), gfxColorMaxComps);
    const bool by_parameter = parameterized(shading);
    const auto w = static_cast<std::size_t>(image.pixel_width);
    const auto h = static_cast<std::size_t>(image.pixel_height);
    // Pixels per page point on each axis, used to carry triangle corners into pixel coordinates.
    const double sx = static_cast<double>(w) / image.box.width();
    const double sy = static_cast<double>(h) / image.box.height();
    // Alpha starts fully transparent so that only pixels some triangle covers become opaque.
    std::fill(image.alpha.begin(), image.alpha.end(), 0);
    for (const MeshTriangle& triangle : triangles) {
        std::array<Point, 3> p{};
        for (int k = 0; k < 3; ++k) {
            p[k] = {(triangle[k].at.x - image.box.x0) * sx, (triangle[k].at.y - image.box.y0) * sy};
        }
        // Twice the signed area of the triangle. Dividing the barycentric numerators by it gives
        // correct weights for either winding.
        const double area =
            (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (std::abs(area) < 1e-12) continue;
        const double lo_x = std::min({p[0].x, p[1].x, p[2].x});
        const double hi_x = std::max({p[0].x, p[1].x, p[2].x});
        const double lo_y = std::min({p[0].y, p[1].y, p[2].y});
        const double hi_y = std::max({p[0].y, p[1].y, p[2].y});
        // Corners far off the page (or not numbers) must not reach the casts below.
        if (!std::isfinite(lo_x + hi_x + lo_y + hi_y)) continue;
        // Bounds are clamped to [0, w] and [0, h], so the loops stay inside the image however far
        // the triangle reaches.
        const auto first_x =
            static_cast<std::size_t>(std::clamp(std::floor(lo_x), 0.0, static_cast<double>(w)));
        const auto first_y =
            static_cast<std::size_t>(std::clamp(std::floor(lo_y), 0.0, static_cast<double>(h)));
        const auto end_x =
            static_cast<std::size_t>(std::clamp(std::ceil(hi_x), 0.0, static_cast<double>(w)));
        const auto end_y =
            static_cast<std::size_t>(std::clamp(std::ceil(hi_y), 0.0, static_cast<double>(h)));
        for (std::size_t y = first_y; y < end_y; ++y) {
            for (std::size_t x = first_x; x < end_x; ++x) {
                const Point c{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5};
                // b1 and b2 are the weights of p[1] and p[2] at the pixel centre, and b0 is what
                // is left for p[0].
                const double b1 =
                    ((c.x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (c.y - p[0].y)) /
                    area;
                const double b2 =
                    ((p[1].x - p[0].x) * (c.y - p[0].y) - (c.x - p[0].x) * (p[1].y - p[0].y)) /
                    area;
                const double b0 = 1 - b1 - b2;
                // A hair of slack closes the seams between neighbouring triangles.
                constexpr double kSeam = -1e-3;
                if (b0 < kSeam || b1 < kSeam || b2 < kSeam) continue;
                GfxColor colour{};
                auto mix = [&](int i) {
                    return b0 * triangle[0].values[i] + b1 * triangle[1].values[i] +
                           b2 * triangle[2].values[i];
                };
                if (by_parameter) {
                    // The interpolated parameter is passed through the shading's function to get
                    // the colour.
                    parameter_colour(shading, mix(0), &colour);
                } else {
                    for (int i = 0; i < comps; ++i) colour.c[i] = dblToCol(mix(i));
                }
                GfxRGB rgb;
                space->getRGB(&colour, &rgb);
                std::uint8_t* out = image.rgb.data() + (y * w + x) * 3;
                out[0] = colToByte(rgb.r);
                out[1] = colToByte(rgb.g);
                out[2] = colToByte(rgb.b);
                // Later triangles overwrite earlier ones, following the painting order
                // mesh_triangles keeps.
                image.alpha[y * w + x] = 255;
            }
        }
    }
    // When every pixel is covered the alpha plane carries nothing, so it is dropped, as at the end
    // of rasterise_shading.
    if (std::all_of(image.alpha.begin(), image.alpha.end(),
                    [](std::uint8_t a) { return a == 255; })) {
        image.alpha.clear();
    }
}

}  // namespace

std::optional<ImageItem> rasterise_shading(GfxState& state, GfxShading& shading) {
    if (shading.getType() < 1 || shading.getType() > 7) return std::nullopt;
    Rect area;
    // The clip box is in page space, the same space as the triangles and the image box.
    state.getClipBBox(&area.x0, &area.y0, &area.x1, &area.y1);
    if (shading.getHasBBox()) {
        // The shading's own box, in user space, bounds the area too.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        shading.getBBox(&x0, &y0, &x1, &y1);
        Rect box{};
        bool first = true;
        // Transforms the four corners of the user-space box and keeps their bounding rectangle,
        // since a rotation can tilt the box.
        for (const auto& [ux, uy] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
            double x = 0, y = 0;
            state.transform(ux, uy, &x, &y);
            box = first ? Rect{x, y, x, y}
                        : Rect{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x),
                               std::max(box.y1, y)};
            first = false;
        }
        // This intersection can come out empty; the check after the mesh step returns nothing in
        // that case.
        area = {std::max(area.x0, box.x0), std::max(area.y0, box.y0), std::min(area.x1, box.x1),
                std::min(area.y1, box.y1)};
    }
    std::vector<MeshTriangle> triangles;
    if (shading.getType() >= 4) {
        const int comps = std::min(shading.getColorSpace()->getNComps(), gfxColorMaxComps);
        triangles = mesh_triangles(state, shading, comps);
        // A mesh with no triangles or patches paints nothing.
        if (triangles.empty()) return std::nullopt;
        Rect reach{triangles[0][0].at.x, triangles[0][0].at.y, triangles[0][0].at.x,
                   triangles[0][0].at.y};
        for (const MeshTriangle& triangle : triangles) {
            for (const MeshVertex& v : triangle) {
                reach = {std::min(reach.x0, v.at.x), std::min(reach.y0, v.at.y),
                         std::max(reach.x1, v.at.x), std::max(reach.y1, v.at.y)};
            }
        }
        area = {std::max(area.x0, reach.x0), std::max(area.y0, reach.y0),
                std::min(area.x1, reach.x1), std::min(area.y1, reach.y1)};
    }
    if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
    const double* ctm = state.getCTM();
    // The inverse CTM takes page points back into the user space where the shading's coordinates
    // live.
    const auto to_user = Affine{ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]}.inverse();
    if (!to_user) return std::nullopt;

    const double scale =
        std::min(kPixelsPerPoint, kLongestSide / std::max(area.width(), area.height()));
    ImageItem image;
    image.box = area;
    // Each side gets at least one pixel, so a very thin area still yields an image.
    image.pixel_width = std::max(1, static_cast<int>(std::ceil(area.width() * scale)));
    image.pixel_height = std::max(1, static_cast<int>(std::ceil(area.height() * scale)));
    const auto w = static_cast<std::size_t>(image.pixel_width);
    const auto h = static_cast<std::size_t>(image.pixel_height);
    // Pixels start white and opaque; function and gradient sampling clears alpha only where
    // colour_at finds nothing.
    image.rgb.assign(w * h * 3, 255);
    image.alpha.assign(w * h, 255);
    if (shading.getType() >= 4) {
        paint_mesh(triangles, shading, image);
        return image;
    }
    bool any_transparent = false;
    GfxColorSpace* space = shading.getColorSpace();
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            // Samples at pixel centres: with area.x0 = 100, a width of 50 and w = 50, pixel 0
            // samples x = 100.5.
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
    // An image whose every pixel was painted is returned without alpha.
    if (!any_transparent) image.alpha.clear();
    return image;
}

}  // namespace kestrova::layout
