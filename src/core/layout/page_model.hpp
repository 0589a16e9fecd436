#pragma once

// What one PDF page holds, as the layout engine sees it: positioned text, vector paths and
// images, in points with the origin at the top-left corner of the page as displayed (page
// rotation and the crop box already applied). Pure data: the extractor fills it, the analysis
// and the exporters only read it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::layout {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rect {
    double x0 = 0;  // left
    double y0 = 0;  // top
    double x1 = 0;  // right
    double y1 = 0;  // bottom
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// 8-bit sRGB.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// One word (or a run of glyphs without a space) in one font.
struct TextSpan {
    std::string text;       // UTF-8
    Rect box;               // glyph box on the page
    double baseline = 0;    // y of the baseline
    std::string font_name;  // base font name without a subset prefix ("Helvetica-Bold")
    double font_size = 0;   // in points, as it appears on the page
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool serif = false;
    Rgb colour;
    int rotation = 0;                 // 0, 90, 180 or 270: the text direction on the page
    double angle = 0;                 // exact direction in degrees (counter-clockwise)
    bool space_after = false;         // a space follows this span on its line
    std::optional<std::string> link;  // URI or "#page=N" of a link covering the span
};

// One drawing operation of a path, in page coordinates.
struct PathSegment {
    enum class Kind { Move, Line, Curve, Close };
    Kind kind = Kind::Move;
    Point p;       // end point (Move, Line, Curve)
    Point c1, c2;  // control points (Curve)
};

// A clipping path that is not an upright rectangle: closed outlines, curves flattened, and
// the rule that says what is inside them.
struct ClipPath {
    std::vector<std::vector<Point>> outlines;
    bool even_odd = false;
};
// The clipping paths in force together; a point shows only when each of them holds it.
using ClipPaths = std::shared_ptr<const std::vector<ClipPath>>;

struct PathShape {
    std::vector<PathSegment> segments;
    std::optional<Rgb> stroke;  // stroked with this colour
    std::optional<Rgb> fill;    // filled with this colour
    bool even_odd = false;      // fill rule
    double line_width = 0;      // in points, after the transformation
    Rect bounds;
    // Dash pattern of the stroke in page points, on and off lengths in turn; empty when solid.
    std::vector<double> dash;
    double dash_phase = 0;  // page points into the pattern where each subpath starts
    // The clipping area's bounding box when it cuts into the path; the path is drawn only
    // inside it.
    std::optional<Rect> clip;
    // Clipping paths in force that are not upright rectangles (those the box covers); null
    // when there are none.
    ClipPaths clip_paths;
};

struct ImageItem {
    Rect box;  // placement on the page
    int pixel_width = 0;
    int pixel_height = 0;
    std::string jpeg;               // the original DCT stream, when the image is a plain JPEG
    std::vector<std::uint8_t> rgb;  // decoded 8-bit RGB pixels otherwise (row-major)
    // Opacity of each pixel of rgb (0 transparent) when the image has a soft mask that is not
    // wholly opaque; empty otherwise.
    std::vector<std::uint8_t> alpha;
    // The clipping area's bounding box when it cuts into the placement.
    std::optional<Rect> clip;
    ClipPaths clip_paths;  // as for paths
    // Its data ended before the rows it declares: what is kept is only the rows present, and a
    // renderer would still walk every declared row.
    bool short_of_data = false;
};

struct PageModel {
    int number = 0;      // 1-based page number in the document
    int page_count = 0;  // pages in the document
    double width = 0;
    double height = 0;
    std::vector<TextSpan> spans;  // in the extractor's reading order (a hint only)
    std::vector<PathShape> paths;
    std::vector<ImageItem> images;
    // False when the page came from the fallback text reader: then each span is one line of
    // text in reading order, its box and font data unknown (zero), and there are no paths or
    // images.
    bool geometry = true;
    // False when a bound on time or memory cut the page short; what was read so far is kept.
    bool complete = true;
    // Every character of the page's text is drawn invisibly: the text layer laid over a scan
    // by recognition, which is not what the page shows.
    bool text_invisible = false;
};

}  // namespace kestrova::layout
