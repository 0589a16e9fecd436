/*
 * Turns laid-out page paths into PresentationML shapes placed through a SlideFrame. path_shape_xml
 * maps the path's bounding box to slide EMU. It then writes the rect preset when as_rectangle
 * recognises an axis-aligned four-corner outline, and otherwise custom geometry relative to that
 * box. page_background reuses the rectangle test to find a page-sized fill, and the colour helpers
 * are shared with the text writer.
 */
#include "core/ooxml/ppt/slide_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrova {
namespace {

using layout::PathSegment;
using layout::PathShape;
using layout::Point;
using layout::Rect;

std::string num(std::int64_t value) {
    return std::to_string(value);
}

std::string xfrm_xml(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
    return "<a:xfrm><a:off x=\"" + num(x) + "\" y=\"" + num(y) + "\"/><a:ext cx=\"" + num(cx) +
           "\" cy=\"" + num(cy) + "\"/></a:xfrm>";
}

std::string line_xml(const PathShape& path, const SlideFrame& frame) {
    if (!path.stroke) return "<a:ln><a:noFill/></a:ln>";
    // Zero-width lines are drawn one device pixel wide; a hairline keeps them visible.
    const std::int64_t width = std::max<std::int64_t>(frame.length(path.line_width), 3175);
    return "<a:ln w=\"" + num(width) + "\">" + solid_fill_xml(*path.stroke) + "</a:ln>";
}

std::string fill_xml(const PathShape& path) {
    return path.fill ? solid_fill_xml(*path.fill) : std::string("<a:noFill/>");
}

bool near(double a, double b) {
    return std::abs(a - b) < 0.01;
}

}  // namespace

std::string hex_colour(const layout::Rgb& colour) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", colour.r, colour.g, colour.b);
    return buffer;
}

std::string solid_fill_xml(const layout::Rgb& colour) {
    return "<a:solidFill><a:srgbClr val=\"" + hex_colour(colour) + "\"/></a:solidFill>";
}

std::optional<layout::Rgb> page_background(const PathShape& path, double page_width,
                                           double page_height) {
    if (!path.fill || !as_rectangle(path)) return std::nullopt;
    const Rect& b = path.bounds;
    // Two percent of the longer side: 15.84 pt on a 612 by 792 page, so a fill inset by a few
    // points still counts.
    const double tolerance = 0.02 * std::max(page_width, page_height);
    if (b.x0 <= tolerance && b.y0 <= tolerance && b.x1 >= page_width - tolerance &&
        b.y1 >= page_height - tolerance) {
        return path.fill;
    }
    return std::nullopt;
}

std::optional<Rect> as_rectangle(const PathShape& path) {
    std::vector<Point> corners;
    // A curve, or a Move after the first point (a second subpath), rules the path out; Close adds
    // no point.
    for (const PathSegment& segment : path.segments) {
        if (segment.kind == PathSegment::Kind::Curve) return std::nullopt;
        if (segment.kind == PathSegment::Kind::Close) continue;
        if (segment.kind == PathSegment::Kind::Move && !corners.empty()) return std::nullopt;
        corners.push_back(segment.p);
    }
    // An outline closed by an explicit line back to its start has a fifth point equal to the
    // first; dropping it makes both closing styles give four corners.
    if (corners.size() == 5 && near(corners[4].x, corners[0].x) &&
        near(corners[4].y, corners[0].y)) {
        corners.pop_back();
    }
    if (corners.size() != 4) return std::nullopt;
    // Each side runs along one axis, alternating.
    for (int start = 0; start < 2; ++start) {
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % 4];
            ok = (i + start) % 2 == 0 ? near(a.y, b.y) : near(a.x, b.x);
        }
        if (ok) return path.bounds;
    }
    return std::nullopt;
}

std::string path_shape_xml(const PathShape& path, const SlideFrame& frame, int id) {
    // A path with no paint or fewer than two segments yields an empty string.
    if ((!path.fill && !path.stroke) || path.segments.size() < 2) return {};
    const Rect& b = path.bounds;
    const std::int64_t x = frame.x(b.x0);
    const std::int64_t y = frame.y(b.y0);
    const std::int64_t cx = frame.length(b.width());
    const std::int64_t cy = frame.length(b.height());
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"Shape " + num(id) +
                      "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm_xml(x, y, cx, cy);
    if (as_rectangle(path)) {
        xml += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    } else {
        // Path coordinates relative to the shape's box; a flat line still needs a box of 1.
        const std::int64_t w = std::max<std::int64_t>(cx, 1);
        const std::int64_t h = std::max<std::int64_t>(cy, 1);
        auto pt = [&](const Point& p) {
            // Points are taken relative to the rounded box origin and clamped to 0..w and 0..h, so
            // rounding cannot place one outside the path's coordinate space.
            return "<a:pt x=\"" + num(std::clamp<std::int64_t>(frame.x(p.x) - x, 0, w)) +
                   "\" y=\"" + num(std::clamp<std::int64_t>(frame.y(p.y) - y, 0, h)) + "\"/>";
        };
        xml +=
            "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/>"
            "<a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"" +
            num(w) + "\" h=\"" + num(h) + "\"" + (path.fill ? "" : " fill=\"none\"") + ">";
        for (const PathSegment& segment : path.segments) {
            switch (segment.kind) {
                case PathSegment::Kind::Move:
                    xml += "<a:moveTo>" + pt(segment.p) + "</a:moveTo>";
                    break;
                case PathSegment::Kind::Line:
                    xml += "<a:lnTo>" + pt(segment.p) + "</a:lnTo>";
                    break;
                case PathSegment::Kind::Curve:
                    xml += "<a:cubicBezTo>" + pt(segment.c1) + pt(segment.c2) + pt(segment.p) +
                           "</a:cubicBezTo>";
                    break;
                case PathSegment::Kind::Close:
                    xml += "<a:close/>";
                    break;
            }
        }
        xml += "</a:path></a:pathLst></a:custGeom>";
    }
    // Fill, then outline, after the geometry, in the order spPr takes its children.
    xml += fill_xml(path) + line_xml(path, frame) + "</p:spPr></p:sp>";
    return xml;
}

}  // namespace kestrova
