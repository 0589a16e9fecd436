/*
 * Checks how a parsed DXF drawing becomes a flat scene of strokes, fills and text lines, along
 * with the notes it logs. Each test writes entities as group-code and value pairs and lets the
 * fixtures wrap them into a whole file. The file is parsed and built with the fixed measure
 * `kMeasure`, so every text width below can be worked out by hand. The tests then check item
 * counts, the box from `scene_box`, text placement and the exact notes. Only the colour test at
 * the end skips scenes and calls the palette functions directly.
 */
#include "core/cad/faithful/scene_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <tuple>

#include "cad/faithful_fixtures.hpp"
#include "core/cad/aci_palette.hpp"
#include "core/cad/dxf_colours.hpp"
#include "core/cad/faithful/aci_colours.hpp"
#include "core/cad/faithful/dxf_hatch.hpp"
#include "core/cad/faithful/mtext_format.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

using namespace testing;

// Every character half a text height wide.
const TextMeasure kMeasure = [](std::u32string_view text) {
    // Width is in text heights: "abcd" measures 2, and a TEXT of height 2 is then expected to be 4
    // units wide, so the builder scales this result by the height.
    return 0.5 * static_cast<double>(text.size());
};

// Goes through the serialised file and the parser, so each case uses the same read path as a real
// drawing; a malformed file throws `DxfError` here, before any scene is built.
Scene scene_of(const DxfParts& parts) {
    const auto doc = parse_dxf_document(dxf_file(parts));
    return build_scene(*doc, kMeasure);
}

// Leaves the first three parts empty and puts the pairs in the entities part, for tests that need
// no header, tables or blocks.
Scene scene_of(const DxfPairs& entities) {
    return scene_of(DxfParts{{}, {}, {}, entities});
}

// Tallies only the three item kinds that the expectations name; any other alternative of
// `SceneItem` is not counted.
struct Counts {
    int strokes = 0, fills = 0, texts = 0;
};

Counts count(const Scene& s) {
    Counts c;
    for (const SceneItem& item : s.items) {
        // A bool adds 0 or 1, so each item raises exactly the one count that matches its
        // alternative.
        c.strokes += std::holds_alternative<Stroke>(item);
        c.fills += std::holds_alternative<Fill>(item);
        c.texts += std::holds_alternative<TextLine>(item);
    }
    return c;
}

// Counts only text items, so strokes and fills between them do not shift the index; index 0 is the
// first `TextLine` in scene order.
const TextLine& text_at(const Scene& s, std::size_t index) {
    std::size_t seen = 0;
    for (const SceneItem& item : s.items) {
        // The post-increment compares before counting, and `t &&` short-circuits so non-text items
        // never advance `seen`.
        if (const auto* t = std::get_if<TextLine>(&item); t && seen++ == index) return *t;
    }
    // Throwing turns a too-short scene into a test failure instead of a read past the end.
    throw std::out_of_range("no such text");
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

// Table-driven: each case pairs one drawing with its expected item counts and drawn box.
TEST(SceneBuilder, EachEntityFamily) {
    struct Case {
        const char* name;
        DxfPairs entities;
        Counts expected;
        SceneBox box;  // of what is drawn, to 1e-6
    };
    // Bulge 1 is tan of a quarter of 180 degrees, so the segment from (0,0) to (10,0) becomes a
    // half circle of radius 5; turning counter-clockwise, it dips to y = -5.
    const DxfPairs semicircle{{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"},  {10, "0"},
                              {20, "0"},         {42, "1"}, {10, "10"}, {20, "0"}};
    // Start width 0 and end width 2 cannot be one constant-width stroke, so a single fill is
    // expected; its half width of 1 at the end gives y from -1 to 1.
    const DxfPairs tapering{{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"},  {10, "0"}, {20, "0"},
                            {40, "0"},         {41, "2"}, {10, "10"}, {20, "0"}};
    // Degree 3, 8 knots, 4 control points, with knots 0,0,0,0,1,1,1,1: a single cubic Bezier. At t
    // = 0.5 both middle weights are 0.375, so the top is 0.375·3 + 0.375·3 = 2.25.
    const DxfPairs spline{{0, "SPLINE"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {40, "0"},
                          {40, "0"},     {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                          {40, "1"},     {10, "0"}, {20, "0"}, {10, "1"}, {20, "3"}, {10, "2"},
                          {20, "3"},     {10, "3"}, {20, "0"}};
    // Major axis endpoint (10,0) with ratio 0.5 gives a minor radius of 5, and parameters 0 to 2π
    // give the whole ellipse: box ±10 by ±5.
    const DxfPairs ellipse{{0, "ELLIPSE"}, {10, "0"},   {20, "0"}, {11, "10"},
                           {21, "0"},      {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"}};
    // Three fit points (group 74) and no control points, so the curve must be derived from the
    // points it passes through; the symmetric middle point (2,2) stays the top.
    const DxfPairs fit_spline{{0, "SPLINE"}, {71, "3"}, {74, "3"}, {11, "0"}, {21, "0"},
                              {11, "2"},     {21, "2"}, {11, "4"}, {21, "0"}};
    // 400 by 200 pixels of 0.01 each give a frame 4 by 2 from the insertion point (1,1), so the
    // box is 1..5 by 1..3.
    const DxfPairs image{{0, "IMAGE"}, {10, "1"},    {20, "1"},   {11, "0.01"}, {21, "0"},
                         {12, "0"},    {22, "0.01"}, {13, "400"}, {23, "200"}};
    // Corners (0,0), (4,0), (0,2) and (4,2) enclose a 4 by 2 area, which is expected as one fill.
    const DxfPairs solid{{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"},
                         {12, "0"},    {22, "2"}, {13, "4"}, {23, "2"}};
    // Four edges of the square, with flag 1 leaving out the first, give three strokes.
    const DxfPairs face{{0, "3DFACE"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {12, "4"},
                        {22, "4"},     {13, "0"}, {23, "4"}, {70, "1"}};  // first edge hidden
    // Group 76 gives 3 vertices, drawn as one open stroke from (0,0) to (9,5).
    const DxfPairs leader{{0, "LEADER"}, {76, "3"}, {10, "0"}, {20, "0"},
                          {10, "5"},     {20, "5"}, {10, "9"}, {20, "5"}};
    // For normal (0,0,-1) the arbitrary-axis rule gives an object x axis of world -x, so each
    // object x is negated: a circle at x = 5 lands at x = -5.
    const DxfPairs below{{210, "0"}, {220, "0"}, {230, "-1"}};  // extrusion -Z: mirrored
    // A vertical line through x = 5 with no ends; on its own it cannot be drawn, so the case below
    // gives it a line to be cut against.
    const DxfPairs xline{{0, "XLINE"}, {10, "5"}, {20, "0"}, {11, "0"}, {21, "1"}};
    // Starts at (5,5) and runs toward +x; the expected box shows it ending at x = 10, where the
    // other line's extent stops.
    const DxfPairs ray{{0, "RAY"}, {10, "5"}, {20, "5"}, {11, "1"}, {21, "0"}};
    // A rectangular clip (71 = 1) of two corners over an image spanned by (10,0) and (0,5); the
    // expected mask covers 0..10 by 0..5 as one fill.
    const DxfPairs wipeout{{0, "WIPEOUT"}, {10, "0"},    {20, "0"},    {11, "10"},  {21, "0"},
                           {12, "0"},      {22, "5"},    {13, "1"},    {23, "1"},   {71, "1"},
                           {91, "2"},      {14, "-0.5"}, {24, "-0.5"}, {14, "0.5"}, {24, "0.5"}};
    // Four vertices of a 4 by 3 rectangle and a face list of 5 values: the count 4, then indices 0
    // to 3. That makes one face and one outline stroke.
    const DxfPairs mesh{{0, "MESH"}, {71, "2"}, {72, "0"}, {91, "0"}, {92, "4"}, {10, "0"},
                        {20, "0"},   {30, "0"}, {10, "4"}, {20, "0"}, {30, "0"}, {10, "4"},
                        {20, "3"},   {30, "0"}, {10, "0"}, {20, "3"}, {30, "0"}, {93, "5"},
                        {90, "4"},   {90, "0"}, {90, "1"}, {90, "2"}, {90, "3"}, {94, "0"}};
    // Two elements (73 = 2) and two vertices; the loop below appends each vertex with direction
    // (1,0), miter (0,1) and element offsets +1 and -1.
    DxfPairs mline{{0, "MLINE"}, {40, "1"}, {70, "0"}, {71, "1"}, {72, "2"},
                   {73, "2"},    {10, "0"}, {20, "0"}, {30, "0"}};
    // Vertices at x = 0 and x = 10, so each element runs 10 units along y = +1 or y = -1, giving
    // two strokes and a box from -1 to 1 in y.
    for (const char* x : {"0", "10"}) {
        mline += DxfPairs{{11, x},   {21, "0"}, {31, "0"},  {12, "1"}, {22, "0"}, {32, "0"},
                          {13, "0"}, {23, "1"}, {33, "0"},  {74, "2"}, {41, "1"}, {41, "0"},
                          {75, "0"}, {74, "2"}, {41, "-1"}, {41, "0"}, {75, "0"}};
    }
    const Case cases[] = {
        {"line", dxf_line(0, 0, 10, 5), {1, 0, 0}, {0, 0, 10, 5}},
        {"circle", dxf_circle(5, 5, 2), {1, 0, 0}, {3, 3, 7, 7}},
        {"arc: a quarter", dxf_arc(0, 0, 10, 0, 90), {1, 0, 0}, {0, 0, 10, 10}},
        {"bulge 1 bends the segment into a half circle below",
         semicircle,
         {1, 0, 0},
         {0, -5, 10, 0}},
        {"tapering width is a filled band", tapering, {0, 1, 0}, {0, -1, 10, 1}},
        {"clamped cubic spline stays inside its control hull", spline, {1, 0, 0}, {0, 0, 3, 2.25}},
        {"ellipse", ellipse, {1, 0, 0}, {-10, -5, 10, 5}},
        {"spline through fit points alone", fit_spline, {1, 0, 0}, {0, 0, 4, 2}},
        {"image: its frame", image, {1, 0, 0}, {1, 1, 5, 3}},
        {"point", DxfPairs{{0, "POINT"}, {10, "3"}, {20, "4"}}, {1, 0, 0}, {3, 4, 3, 4}},
        {"solid", solid, {0, 1, 0}, {0, 0, 4, 2}},
        {"3dface without its hidden edge", face, {3, 0, 0}, {0, 0, 4, 4}},
        {"leader", leader, {1, 0, 0}, {0, 0, 9, 5}},
        {"text", dxf_text(1, 2, 2, "abcd"), {0, 0, 1}, {1, 2, 5, 4}},
        {"ray and xline have no end: not drawn",
         DxfPairs{{0, "XLINE"}, {10, "0"}, {20, "0"}},
         {0, 0, 0},
         {}},
        {"xline cut at the extent of the rest",
         dxf_line(0, 0, 10, 10) + xline,
         {2, 0, 0},
         {0, 0, 10, 10}},
        {"ray from its start to the extent of the rest",
         dxf_line(0, 0, 10, 10) + ray,
         {2, 0, 0},
         {0, 0, 10, 10}},
        {"wipeout: a paper-coloured mask", wipeout, {0, 1, 0}, {0, 0, 10, 5}},
        {"mesh: its face outlines", mesh, {1, 0, 0}, {0, 0, 4, 3}},
        {"multiline: each element offset along the miter", mline, {2, 0, 0}, {0, -1, 10, 1}},
        {"circle seen from below lands mirrored",
         with(dxf_circle(5, 0, 1), below),
         {1, 0, 0},
         {-6, -1, -4, 1}},
        {"arc seen from below", with(dxf_arc(0, 0, 10, 0, 90), below), {1, 0, 0}, {-10, 0, 0, 10}},
        {"polyline seen from below",
         with(dxf_lwpolyline({{1, 1}, {3, 2}}), below),
         {1, 0, 0},
         {-3, 1, -1, 2}},
        {"circle on a wall facing +X is seen edge-on at its elevation",
         with(dxf_circle(0, 0, 2), {{30, "3"}, {210, "1"}, {220, "0"}, {230, "0"}}),
         {1, 0, 0},
         {3, -2, 3, 2}},
        {"upper half ellipse seen from below is the lower half",
         with(DxfPairs{{0, "ELLIPSE"},
                       {10, "0"},
                       {20, "0"},
                       {11, "10"},
                       {21, "0"},
                       {40, "0.5"},
                       {41, "0"},
                       {42, "3.141592653589793"}},
              below),
         {1, 0, 0},
         {-10, -5, 10, 0}},
        {"lines are in world coordinates whatever their extrusion",
         with(dxf_line(1, 2, 3, 4), below),
         {1, 0, 0},
         {1, 2, 3, 4}},
    };
    // `SCOPED_TRACE` tags each failure with the case name, because all cases share these
    // assertions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = scene_of(c.entities);
        const Counts n = count(s);
        EXPECT_EQ(n.strokes, c.expected.strokes);
        EXPECT_EQ(n.fills, c.expected.fills);
        EXPECT_EQ(n.texts, c.expected.texts);
        const SceneBox box = scene_box(s);
        // A default, empty expected box stands for "nothing drawn", and then the built scene's box
        // must be empty too, rather than being compared by coordinate.
        if (!c.box.any()) {
            EXPECT_FALSE(box.any());
            continue;
        }
        EXPECT_NEAR(box.min_x, c.box.min_x, 1e-6);
        EXPECT_NEAR(box.min_y, c.box.min_y, 1e-6);
        EXPECT_NEAR(box.max_x, c.box.max_x, 1e-6);
        EXPECT_NEAR(box.max_y, c.box.max_y, 1e-6);
    }
}

// Model space is read from the file on each walk rather than held: the walk must give every
// section's entities in order with their followers, the same each time, and a malformed
// entity must still fail when the file is read.
TEST(SceneBuilder, ModelSpaceIsWalkedFromTheFile) {
    DxfParts parts;
    parts.entities = dxf_line(0, 0, 1, 0);
    parts.entities += dxf_polyline({{0, 0}, {1, 1}, {2, 0}});
    // Group 67 = 1 puts the circle on paper: the walk still yields it, but it is not counted as
    // model space.
    parts.entities += with(dxf_circle(5, 5, 1), {{67, "1"}});  // on paper
    // The fixture writes one ENTITIES section; the insert below splices a second one in just
    // before the final end-of-file record.
    std::string file = dxf_file(parts);
    // A second ENTITIES section before EOF.
    file.insert(file.rfind("0\nEOF"),
                ascii_dxf(DxfPairs{{0, "SECTION"}, {2, "ENTITIES"}} + dxf_text(0, 0, 1, "Late") +
                          DxfPairs{{0, "ENDSEC"}}));
    const auto doc = parse_dxf_document(file);
    // Walks twice over the same document to show that a second walk yields the same records in the
    // same order.
    for (int walk = 0; walk < 2; ++walk) {
        std::vector<std::string> seen;
        doc->for_each_entity([&](const DxfRecord& e) {
            // Each record is shown as kind and follower count; the POLYLINE from three points is
            // expected to carry 3 followers.
            seen.push_back(e.kind + ":" + std::to_string(e.followers.size()));
        });
        EXPECT_EQ(seen, (std::vector<std::string>{"LINE:0", "POLYLINE:3", "CIRCLE:0", "TEXT:0"}));
    }
    // 3 is the four entities seen by the walk, minus the circle on paper.
    EXPECT_EQ(build_scene(*doc, kMeasure).model_entities, 3u);

    DxfParts broken;
    broken.entities = DxfPairs{{0, "LINE"}, {10, "0"}, {20, "0"}};
    std::string bad = dxf_file(broken);
    // Replaces only the two characters "10" of the first such group code, so the file is well
    // formed apart from that one code.
    bad.replace(bad.find("10\n0\n"), 2, "1x");  // a group code that is not a number
    EXPECT_THROW(parse_dxf_document(bad), DxfError);
}

TEST(SceneBuilder, SplineThroughFitPointsIsSmooth) {
    const Scene s = scene_of(DxfPairs{{0, "SPLINE"},
                                      {71, "3"},
                                      {74, "3"},
                                      {11, "0"},
                                      {21, "0"},
                                      {11, "2"},
                                      {21, "2"},
                                      {11, "4"},
                                      {21, "0"}});
    // The spline is expected as a single sampled stroke, not a polyline through the three fit
    // points.
    ASSERT_EQ(s.items.size(), 1u);
    const auto& points = std::get<Stroke>(s.items[0]).points;
    EXPECT_GT(points.size(), 10u);
    // A polyline through the points would be at y = 1 where x = 1; the curve rounds the peak.
    const auto near = *std::min_element(points.begin(), points.end(), [](Vec2 a, Vec2 b) {
        return std::fabs(a.x - 1) < std::fabs(b.x - 1);
    });
    EXPECT_GT(near.y, 1.1);
}

TEST(SceneBuilder, PolylineWidthsAndClosing) {
    // Three vertices, closed flag 1 and constant width 0.5 (group 43): one closed stroke with that
    // width, not a fill.
    const DxfPairs wide{{0, "LWPOLYLINE"}, {90, "3"}, {70, "1"}, {43, "0.5"}, {10, "0"},
                        {20, "0"},         {10, "4"}, {20, "0"}, {10, "4"},   {20, "3"}};
    const Scene s = scene_of(wide);
    ASSERT_EQ(s.items.size(), 1u);
    const auto& stroke = std::get<Stroke>(s.items[0]);
    EXPECT_TRUE(stroke.closed);
    // Closing is carried by the `closed` flag, so the first point is not repeated: 3 points, not
    // 4.
    EXPECT_EQ(stroke.points.size(), 3u);
    EXPECT_DOUBLE_EQ(stroke.width_units, 0.5);

    // An old-style POLYLINE: its VERTEX records, a bulge on the first.
    DxfPairs old{{0, "POLYLINE"}, {66, "1"}, {70, "0"}};
    // Bulge -1 on the segment from (0,0) to (10,0) is a clockwise half circle of radius 5, so its
    // top reaches y = 5.
    old += DxfPairs{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {42, "-1"}};
    old += DxfPairs{{0, "VERTEX"}, {10, "10"}, {20, "0"}, {0, "SEQEND"}};
    const SceneBox box = scene_box(scene_of(old));
    EXPECT_NEAR(box.max_y, 5, 1e-6);  // a negative bulge turns the other way
}

TEST(SceneBuilder, HatchFillsAndPatterns) {
    // One closed polyline boundary loop around the square 0..10, with the pattern pairs spliced in
    // before the seed count (98 = 0); `solid` picks SOLID with flag 1 or ANSI31 with flag 0.
    const auto square_hatch = [](bool solid, const DxfPairs& pattern) {
        DxfPairs h{{0, "HATCH"},
                   {2, solid ? "SOLID" : "ANSI31"},
                   {70, solid ? "1" : "0"},
                   {71, "0"},
                   {91, "1"},
                   {92, "2"},
                   {72, "0"},
                   {73, "1"},
                   {93, "4"},
                   {10, "0"},
                   {20, "0"},
                   {10, "10"},
                   {20, "0"},
                   {10, "10"},
                   {20, "10"},
                   {10, "0"},
                   {20, "10"},
                   {97, "0"},
                   {75, "0"},
                   {76, "1"}};
        h += pattern;
        h += DxfPairs{{98, "0"}};
        return h;
    };
    {
        SCOPED_TRACE("solid");
        const Scene s = scene_of(square_hatch(true, {}));
        ASSERT_EQ(count(s).fills, 1);
        EXPECT_EQ(std::get<Fill>(s.items[0]).loops.at(0).size(), 4u);
    }
    {
        SCOPED_TRACE("horizontal lines 1 apart, clipped to the square");
        // One line family at angle 0, based at (0,0.5) with offset (0,1) and no dashes: lines at y
        // = 0.5, 1.5 … 9.5 fall inside the square, giving 10 strokes.
        const Scene s = scene_of(square_hatch(false, {{52, "0"},
                                                      {41, "1"},
                                                      {77, "0"},
                                                      {78, "1"},
                                                      {53, "0"},
                                                      {43, "0"},
                                                      {44, "0.5"},
                                                      {45, "0"},
                                                      {46, "1"},
                                                      {79, "0"}}));
        EXPECT_EQ(count(s).strokes, 10);
        const SceneBox box = scene_box(s);
        EXPECT_NEAR(box.min_x, 0, 1e-9);
        EXPECT_NEAR(box.max_x, 10, 1e-9);
        EXPECT_NEAR(box.min_y, 0.5, 1e-9);
        EXPECT_NEAR(box.max_y, 9.5, 1e-9);
    }
    {
        SCOPED_TRACE("dashed: 2 on, 3 off, along a single line");
        // Based at (0,5) with offset (0,100), only y = 5 falls inside; dashes of 2 on and 3 off
        // repeat every 5 units.
        const Scene s = scene_of(square_hatch(false, {{78, "1"},
                                                      {53, "0"},
                                                      {43, "0"},
                                                      {44, "5"},
                                                      {45, "0"},
                                                      {46, "100"},
                                                      {79, "2"},
                                                      {49, "2"},
                                                      {49, "-3"}}));
        EXPECT_EQ(count(s).strokes, 2);  // 0..2 and 5..7; the next dash starts at 10
    }
    {
        SCOPED_TRACE("a spline edge follows the curve, not its control polygon");
        // An external loop of two edges: a quadratic spline (72 = 4, degree 2, knots 0,0,0,1,1,1)
        // through control points (0,0), (5,10), (10,0), then a line edge back from (10,0) to
        // (0,0).
        const DxfPairs h{{0, "HATCH"}, {2, "SOLID"}, {70, "1"},  {71, "0"}, {91, "1"},  {92, "1"},
                         {93, "2"},    {72, "4"},    {94, "2"},  {73, "0"}, {74, "0"},  {95, "6"},
                         {96, "3"},    {40, "0"},    {40, "0"},  {40, "0"}, {40, "1"},  {40, "1"},
                         {40, "1"},    {10, "0"},    {20, "0"},  {10, "5"}, {20, "10"}, {10, "10"},
                         {20, "0"},    {72, "1"},    {10, "10"}, {20, "0"}, {11, "0"},  {21, "0"},
                         {97, "0"},    {75, "0"},    {76, "1"},  {98, "0"}};
        const Scene s = scene_of(h);
        ASSERT_EQ(count(s).fills, 1);
        const SceneBox box = scene_box(s);
        // The quadratic at t = 0.5 gives y = 2·0.5·0.5·10 = 5.
        EXPECT_NEAR(box.max_y, 5, 1e-6);  // the quadratic's top; its control point is at 10
        EXPECT_NEAR(box.max_x, 10, 1e-9);
    }
    {
        SCOPED_TRACE("a pattern too dense to show draws nothing");
        const Scene s = scene_of(square_hatch(
            false,
            {{78, "1"}, {53, "0"}, {43, "0"}, {44, "0"}, {45, "0"}, {46, "1e-9"}, {79, "0"}}));
        EXPECT_EQ(count(s).strokes, 0);
        ASSERT_EQ(s.notes.size(), 1u);  // left out, and the log says so
        EXPECT_EQ(s.notes[0], "1 个图案填充过密或过大，部分图案线未绘制");
    }
    {
        // Far out, adding a 2-unit dash to the position no longer changes it: the walk must
        // still end, with the dashes where they belong.
        SCOPED_TRACE("dashed, 1e18 units from the origin");
        DxfPairs far = square_hatch(false, {{78, "1"},
                                            {53, "0"},
                                            {43, "0"},
                                            {44, "5"},
                                            {45, "0"},
                                            {46, "100"},
                                            {79, "2"},
                                            {49, "2"},
                                            {49, "-3"}});
        for (DxfPair& pair : far) {
            // Shifts the square's x range to 1e18 .. 1e18 + 20000. Doubles near 1e18 are 128
            // apart, which is why the dash count is only checked within a range.
            if (pair.first == 10) pair.second = pair.second == "0" ? "1e18" : "1.00000000000002e18";
        }
        const Scene s = scene_of(far);
        // 20000 units with a period of 5 would give 4000 dashes.
        EXPECT_GT(count(s).strokes, 3000);  // some 20,000 units of 2-on, 3-off
        EXPECT_LE(count(s).strokes, 4100);
        EXPECT_TRUE(s.notes.empty());
    }
    {
        // Far out, adding 1 to a line's number no longer changes it: the lines are counted.
        SCOPED_TRACE("slanted pattern lines 1e18 units from the origin");
        DxfPairs far = square_hatch(
            false, {{78, "1"}, {53, "8"}, {43, "0"}, {44, "5"}, {45, "0"}, {46, "1"}, {79, "0"}});
        for (DxfPair& pair : far) {
            if (pair.first == 10)
                pair.second = pair.second == "0" ? "1e18" : "1.000000000000004e18";
        }
        const Scene s = scene_of(far);
        EXPECT_LE(count(s).strokes, static_cast<int>(kMaxHatchLinesPerFamily) + 1);
    }
    {
        // Gaps only yield no segment that would stop the walk at the segment cap.
        SCOPED_TRACE("a pattern of gaps stops at the hatch's budget of steps");
        // 64 tiny gaps and no dash: each line yields no segment at all, so only the step budget
        // can end the walk, and it is expected to log one note.
        DxfPairs gaps{{78, "1"}, {53, "0"}, {43, "0"}, {44, "0"}, {45, "0"}, {46, "0.01"}};
        gaps += DxfPairs{{79, "64"}};
        for (int i = 0; i < 64; ++i) gaps += DxfPairs{{49, "-1e-4"}};
        const Scene s = scene_of(square_hatch(false, gaps));
        EXPECT_EQ(count(s).strokes, 0);
        EXPECT_EQ(s.notes.size(), 1u);
    }
}

TEST(SceneBuilder, LongDashPatternsAreCutAndNoted) {
    std::vector<double> pattern;
    // 1000 alternating elements of 1 on and 1 off, far more than `kMaxDashElements`.
    for (int i = 0; i < 1000; ++i) pattern.push_back(i % 2 == 0 ? 1.0 : -1.0);
    DxfParts parts;
    parts.tables = dxf_ltype("MANY", pattern);
    for (int i = 0; i < 3; ++i) {
        // Three lines share the line type, so the single expected note shows the cap is reported
        // per line type, not per entity.
        parts.entities += with(dxf_line(0, i, 100, i), {{6, "MANY"}});
    }
    const Scene s = scene_of(parts);
    ASSERT_EQ(count(s).strokes, 3);
    for (const SceneItem& item : s.items) {
        EXPECT_EQ(std::get<Stroke>(item).dashes.size(), kMaxDashElements);
    }
    // One note for the line type, not one per line.
    EXPECT_EQ(s.notes, (std::vector<std::string>{"线型 MANY 的虚线段过多，只用了前 64 段"}));
}

// Each block checks one placement rule of TEXT or MTEXT against widths worked out from `kMeasure`.
TEST(SceneBuilder, TextPlacementAndFormatting) {
    {
        SCOPED_TRACE("TEXT centred on its second point, rotated, width factor");
        DxfPairs t = dxf_text(0, 0, 2, "abcd");
        // Centre justification (72 = 1) about (10,10), width factor 0.5 and rotation 90 degrees.
        t += DxfPairs{{72, "1"}, {11, "10"}, {21, "10"}, {41, "0.5"}, {50, "90"}};
        const Scene scene = scene_of(t);
        const TextLine& line = text_at(scene, 0);
        // 4 characters at 0.5 height each, width factor 0.5: 2 units wide, drawn upwards.
        EXPECT_NEAR(line.width, 2, 1e-9);
        EXPECT_NEAR(line.origin.x, 10, 1e-9);
        // Centring along a baseline turned to point up moves the start half the 2-unit width down:
        // (10,10) becomes (10,9).
        EXPECT_NEAR(line.origin.y, 9, 1e-9);
        EXPECT_NEAR(line.rotation, 1.5707963, 1e-6);
        EXPECT_DOUBLE_EQ(line.width_factor, 0.5);
    }
    {
        SCOPED_TRACE("aligned grows in proportion; fit stretches at its height");
        for (const auto& [mode, height, width_factor] :
             {std::tuple{"3", 4.0, 1.0}, std::tuple{"5", 2.0, 2.0}}) {
            const Scene s =
                scene_of(with(dxf_text(0, 0, 2, "abcd"), {{72, mode}, {11, "8"}, {21, "0"}}));
            const TextLine& line = text_at(s, 0);
            EXPECT_NEAR(line.width, 8, 1e-9) << mode;
            EXPECT_NEAR(line.height, height, 1e-9) << mode;
            EXPECT_NEAR(line.width_factor, width_factor, 1e-9) << mode;
        }
    }
    {
        SCOPED_TRACE("%% codes in TEXT");
        // `%%c` and `%%p` are expected to become the diameter sign and the plus-minus sign.
        EXPECT_EQ(utf8(text_at(scene_of(dxf_text(0, 0, 1, "%%c10%%p1")), 0).text),
                  "\u230010\u00b11");
    }
    {
        SCOPED_TRACE("MTEXT: codes, paragraphs, top-left attachment");
        // Height 3 and attachment 1 (top left) at (0,10); the braces scope the font change, `\P`
        // breaks paragraphs, `\C1` sets colour 1 and `%%d` becomes a degree sign.
        const DxfPairs m{{0, "MTEXT"}, {10, "0"},
                         {20, "10"},   {40, "3"},
                         {71, "1"},    {1, "{\\fArial|b1;Ti\\Ptle}\\P\\C1;1\\S1^2; m%%d"}};
        const Scene s = scene_of(m);
        // The third line: "1", the stacked 1 over 2 as two smaller texts, then " m°".
        ASSERT_EQ(count(s).texts, 6);
        EXPECT_EQ(utf8(text_at(s, 0).text), "Ti");
        EXPECT_EQ(utf8(text_at(s, 1).text), "tle");
        EXPECT_EQ(utf8(text_at(s, 2).text), "1");
        EXPECT_EQ(utf8(text_at(s, 3).text), "1");
        EXPECT_EQ(utf8(text_at(s, 4).text), "2");
        EXPECT_EQ(utf8(text_at(s, 5).text), " m\u00b0");
        // Colour 1 set by `\C1` is still in force at the last run, after the stack.
        EXPECT_EQ(text_at(s, 5).colour, (Rgb{255, 0, 0}));
        EXPECT_NEAR(text_at(s, 0).origin.y, 7, 1e-9);  // one height below the top
        EXPECT_NEAR(text_at(s, 1).origin.y, 2, 1e-9);  // 5/3 of the height further down
    }
    {
        SCOPED_TRACE("MTEXT wraps at its reference width, centred attachment");
        const DxfPairs m{{0, "MTEXT"}, {10, "0"}, {20, "0"},      {40, "1"},
                         {41, "2"},    {71, "5"}, {1, "aa bb cc"}};
        const Scene s = scene_of(m);
        ASSERT_EQ(count(s).texts, 3);
        // Height 1 and reference width 2: "aa bb" would measure 2.5, so each word gets its own
        // line. Each is 1 unit wide and centred on x = 0, so it starts at -0.5.
        EXPECT_NEAR(text_at(s, 0).origin.x, -0.5, 1e-9);
    }
}

TEST(SceneBuilder, MirroredAndFlippedText) {
    // Text generation flags in group 71: 2 runs backward, 4 is upside down, and 6 sets both.
    const DxfPairs abcd = dxf_text(10, 0, 2, "abcd");  // 4 units wide, 2 high
    struct Case {
        const char* name;
        DxfPairs entity;
        bool mirrored;
        double rotation;
        SceneBox box;
    };
    const Case cases[] = {
        {"plain", abcd, false, 0, {10, 0, 14, 2}},
        {"seen from below: mirrored to the other side",
         with(abcd, {{210, "0"}, {220, "0"}, {230, "-1"}}),
         true,
         3.14159265,
         {-14, 0, -10, 2}},
        {"backward: runs left from its start",
         with(abcd, {{71, "2"}}),
         true,
         3.14159265,
         {6, 0, 10, 2}},
        {"upside down: hangs below its baseline",
         with(abcd, {{71, "4"}}),
         true,
         0,
         {10, -2, 14, 0}},
        {"both: turned half round", with(abcd, {{71, "6"}}), false, 3.14159265, {6, -2, 10, 0}},
        {"right-aligned backward text mirrors about its end point",
         with(abcd, {{71, "2"}, {72, "2"}, {11, "20"}, {21, "0"}}),
         true,
         3.14159265,
         {20, 0, 24, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = scene_of(c.entity);
        ASSERT_EQ(count(s).texts, 1);
        const TextLine& t = text_at(s, 0);
        EXPECT_EQ(t.mirrored, c.mirrored);
        // `std::remainder` by 2π compares the angles modulo a full turn, so π and -π both match.
        EXPECT_NEAR(std::remainder(t.rotation - c.rotation, 2 * 3.14159265358979), 0, 1e-6);
        const SceneBox box = scene_box(s);
        EXPECT_NEAR(box.min_x, c.box.min_x, 1e-6);
        EXPECT_NEAR(box.min_y, c.box.min_y, 1e-6);
        EXPECT_NEAR(box.max_x, c.box.max_x, 1e-6);
        EXPECT_NEAR(box.max_y, c.box.max_y, 1e-6);
    }
}

TEST(SceneBuilder, MtextInlineFormattingAndEmbeddedObjects) {
    // Every case uses height 1 and top-left attachment at the origin; `extra` pairs come after the
    // text value.
    const auto mtext = [](const std::string& value, const DxfPairs& extra = {}) {
        DxfPairs m{{0, "MTEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {71, "1"}, {1, value}};
        return m + extra;
    };
    {
        SCOPED_TRACE("a colour without its ';' keeps the text after it, in that colour");
        // Inside the braces, `\C1` has no ';', so the colour is expected to end where its number
        // does and "two" still shows.
        const Scene s = scene_of(mtext("one {\\C1two} three\\Pfour five"));
        ASSERT_EQ(count(s).texts, 4);
        EXPECT_EQ(utf8(text_at(s, 0).text), "one ");
        EXPECT_EQ(utf8(text_at(s, 1).text), "two");
        EXPECT_EQ(text_at(s, 1).colour, (Rgb{255, 0, 0}));
        EXPECT_EQ(utf8(text_at(s, 2).text), " three");
        // After the closing brace, the colour falls back to black.
        EXPECT_EQ(text_at(s, 2).colour, (Rgb{0, 0, 0}));
        // Each run starts where the one before ends: 4 characters of half a height.
        EXPECT_NEAR(text_at(s, 1).origin.x, 2, 1e-9);
        EXPECT_EQ(utf8(text_at(s, 3).text), "four five");
    }
    {
        SCOPED_TRACE("height, width and slant codes; the tallest run sets the line");
        // `\H3x` makes "b" three times the height of 1, `\W0.5` halves its width, and `\Q15`
        // slants it by 15 degrees.
        const Scene s = scene_of(mtext("a{\\H3x;\\W0.5;\\Q15;b}c"));
        ASSERT_EQ(count(s).texts, 3);
        EXPECT_NEAR(text_at(s, 1).height, 3, 1e-9);
        EXPECT_NEAR(text_at(s, 1).width_factor, 0.5, 1e-9);
        EXPECT_NEAR(text_at(s, 1).oblique, 15 * 3.14159265358979 / 180, 1e-9);
        EXPECT_NEAR(text_at(s, 2).height, 1, 1e-9);
        // The tallest run, 3 high, sets the line, so the top-left attached baseline sits 3 below
        // the origin.
        EXPECT_NEAR(text_at(s, 0).origin.y, -3, 1e-9);
        EXPECT_NEAR(text_at(s, 2).origin.x, 0.5 + 0.75, 1e-9);  // "b": 3 high, half as wide
    }
    {
        SCOPED_TRACE("a stacked fraction: both parts smaller, a bar between");
        const Scene s = scene_of(mtext("\\S1/2;"));
        ASSERT_EQ(count(s).texts, 2);
        EXPECT_EQ(count(s).strokes, 1);
        // The first text is the numerator and must sit above the denominator; both are smaller
        // than the height of 1.
        EXPECT_GT(text_at(s, 0).origin.y, text_at(s, 1).origin.y);
        EXPECT_LT(text_at(s, 0).height, 1);
    }
    {
        SCOPED_TRACE("underline and overline are strokes");
        // `\L`…`\l` underlines "under" and `\O` overlines to the end, giving one stroke each.
        EXPECT_EQ(count(scene_of(mtext("\\Lunder\\l \\Oover"))).strokes, 2);
    }
    {
        SCOPED_TRACE("an embedded object's groups do not override the MTEXT's own");
        // Pairs after the "Embedded Object" marker repeat codes that MTEXT also uses (11
        // direction, 44 line spacing); the expectations show they do not replace the entity's own
        // values.
        const Scene s = scene_of(mtext("a\\Pb", {{101, "Embedded Object"},
                                                 {70, "1"},
                                                 {10, "1"},
                                                 {20, "0"},
                                                 {11, "0"},
                                                 {21, "1"},
                                                 {40, "10"},
                                                 {44, "4"}}));
        ASSERT_EQ(count(s).texts, 2);
        EXPECT_NEAR(text_at(s, 0).rotation, 0, 1e-9);             // 11 there is not a direction
        // The default spacing of 5/3 heights puts the second baseline at -1 - 5/3.
        EXPECT_NEAR(text_at(s, 1).origin.y, -1 - 5.0 / 3, 1e-9);  // 44 there is not spacing
    }
    {
        SCOPED_TRACE("columns: a column break, then the column height, start the next one");
        const DxfPairs columns{
            {46, "4"}, {101, "Embedded Object"}, {70, "1"}, {71, "2"}, {72, "3"}, {44, "10"},
            {45, "2"}};
        const Scene s = scene_of(mtext("a\\Nb\\Pc\\Pd", columns));
        ASSERT_EQ(count(s).texts, 4);
        EXPECT_NEAR(text_at(s, 0).origin.x, 0, 1e-9);
        // `\N` ends the first column, so "b" starts the second at x = 12 on the first baseline.
        EXPECT_NEAR(text_at(s, 1).origin.x, 12, 1e-9);
        EXPECT_NEAR(text_at(s, 1).origin.y, -1, 1e-9);
        EXPECT_NEAR(text_at(s, 2).origin.y, -1 - 5.0 / 3, 1e-9);  // fits: 3.67 of 4
        EXPECT_NEAR(text_at(s, 3).origin.x, 24, 1e-9);            // would reach 6.33
        // Columns of their own heights: the first holds one line only.
        const Scene own = scene_of(mtext("a\\Pb", columns + DxfPairs{{46, "2"}, {46, "9"}}));
        EXPECT_NEAR(text_at(own, 1).origin.x, 12, 1e-9);
        // Dynamic columns without a count: as many as the height asks for.
        const DxfPairs dynamic{
            {46, "2"}, {101, "Embedded Object"}, {70, "1"}, {71, "2"}, {72, "0"}, {44, "10"},
            {45, "2"}};
        // Count 0 with defined height 2 lets each column hold one line, so the third paragraph
        // begins at 2 · 12 = 24.
        const Scene flowing = scene_of(mtext("a\\Pb\\Pc", dynamic));
        EXPECT_NEAR(text_at(flowing, 2).origin.x, 24, 1e-9);
        // A count beyond any integer (found by fuzzing) is held at the most columns.
        const DxfPairs huge{
            {46, "2"}, {101, "Embedded Object"}, {70, "1"}, {71, "2"}, {72, "1e19"}, {44, "10"},
            {45, "2"}};
        EXPECT_EQ(count(scene_of(mtext("a\\Pb\\Pc", huge))).texts, 3);
    }
    {
        SCOPED_TRACE("wrapping across runs at the reference width");
        // Reference width 2: "aa " already measures 1.5, so "bb" wraps to the second line at x = 0
        // even though it is a separate coloured run.
        const Scene s = scene_of(mtext("aa {\\C1bb} cc", {{41, "2"}}));
        ASSERT_EQ(count(s).texts, 4);
        EXPECT_NEAR(text_at(s, 1).origin.y, -1 - 5.0 / 3, 1e-9);  // "bb" on the second line
        EXPECT_NEAR(text_at(s, 1).origin.x, 0, 1e-9);
    }
    {
        SCOPED_TRACE("seen from below the lines are mirrored");
        const DxfPairs below{{210, "0"}, {220, "0"}, {230, "-1"}};
        // Along a world direction: up turns down.
        Scene s = scene_of(mtext("ab", below + DxfPairs{{11, "1"}, {21, "0"}}));
        ASSERT_EQ(count(s).texts, 1);
        EXPECT_TRUE(text_at(s, 0).mirrored);
        EXPECT_NEAR(text_at(s, 0).rotation, 0, 1e-9);
        EXPECT_NEAR(text_at(s, 0).origin.y, 1, 1e-9);
        // By a rotation alone: measured from the object x axis, so it runs to the left.
        s = scene_of(mtext("ab", below));
        EXPECT_TRUE(text_at(s, 0).mirrored);
        EXPECT_NEAR(std::fabs(text_at(s, 0).rotation), 3.14159265358979, 1e-9);
        EXPECT_NEAR(text_at(s, 0).origin.y, -1, 1e-9);
    }
}

// The box of a fill or stroke: lowest and highest x and y.
std::array<double, 4> box_of(const std::vector<Vec2>& points) {
    // Seeds the box from the first point, so `points` must not be empty.
    std::array<double, 4> box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Vec2 p : points) {
        box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x),
               std::max(box[3], p.y)};
    }
    return box;
}

TEST(SceneBuilder, MtextBackgroundsFramesAndColumnsInExtendedData) {
    // A grey background with a frame, 1.5 text heights: half a height past the text.
    const DxfPairs framed{{90, "17"}, {63, "9"}, {421, "13158600"}, {45, "1.5"}};
    const auto column_info = [](const std::string& type, const std::vector<std::string>& heights) {
        // Each column property is written as a 1070 tag number followed by its value: 75 type, 76
        // count 2, 48 width 10, 49 gutter 2, and 50 a count of heights that follow.
        DxfPairs info{{1001, "ACAD"}, {1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN"},
                      {1070, "75"},   {1070, type},
                      {1070, "76"},   {1070, "2"},
                      {1070, "48"},   {1040, "10"},
                      {1070, "49"},   {1040, "2"}};
        if (!heights.empty()) {
            info += DxfPairs{{1070, "50"}, {1070, std::to_string(heights.size())}};
            for (const auto& h : heights) info += DxfPairs{{1040, h}};
        }
        return info + DxfPairs{{1000, "ACAD_MTEXT_COLUMN_INFO_END"}};
    };
    const auto mtext = [](const std::string& handle, double x, double width,
                          const std::string& value, const DxfPairs& extra) {
        // Every entity gets a defined height of 4 (group 46), height 1 and top-left attachment;
        // `handle` becomes group 5 so another entity can point to it.
        return DxfPairs{{0, "MTEXT"},     {5, handle}, {10, num(x)}, {20, "0"}, {40, "1"},
                        {41, num(width)}, {46, "4"},   {71, "1"},    {1, value}} +
               extra;
    };
    const Rgb grey{200, 200, 200};
    {
        SCOPED_TRACE("static columns: the second one an entity of its own, wrapped at the column");
        // Count 2, with the second column given as the handle "71", which is the handle of the
        // second MTEXT built below.
        const DxfPairs linked_list{{1000, "ACAD_MTEXT_COLUMNS_BEGIN"},
                                   {1070, "47"},
                                   {1070, "2"},
                                   {1005, "71"},
                                   {1000, "ACAD_MTEXT_COLUMNS_END"}};
        // Eight-character words are 4 units: two fit in a column of 10, all three in 22.
        const Scene s =
            scene_of(mtext("2D", 0, 10, "a\\N", framed + column_info("1", {}) + linked_list) +
                     mtext("71", 12, 22, "aaaaaaaa bbbbbbbb cccccccc",
                           {{90, "1"}, {63, "9"}, {421, "13158600"}, {45, "1.5"}}));
        std::vector<std::array<double, 4>> fills, frames;
        for (const SceneItem& item : s.items) {
            if (const auto* f = std::get_if<Fill>(&item)) {
                EXPECT_EQ(f->colour, grey);
                fills.push_back(box_of(f->loops.front()));
            }
            if (const auto* st = std::get_if<Stroke>(&item)) frames.push_back(box_of(st->points));
        }
        // Defined height 4 plus 0.5 on each side gives y from -4.5 to 0.5; the columns are 0..10
        // and 12..22 in x, each widened by 0.5.
        const std::vector<std::array<double, 4>> first_two{{-0.5, -4.5, 10.5, 0.5},
                                                           {11.5, -4.5, 22.5, 0.5}};
        // The second entity has flag 1 without 16, so it adds a fill and no frame; the two frames
        // belong to the first entity.
        ASSERT_EQ(fills.size(), 3u);  // two of the first entity, one of its second column
        ASSERT_EQ(frames.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(fills[i][k], first_two[i][k], 1e-9) << i << " " << k;
                EXPECT_NEAR(frames[i][k], first_two[i][k], 1e-9) << i << " " << k;
                EXPECT_NEAR(fills[2][k], first_two[1][k], 1e-9) << k;
            }
        }
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count(s).texts); ++i) {
            lines.push_back(utf8(text_at(s, i).text));
        }
        // "aaaaaaaa bbbbbbbb" measures 8.5 and fits within 10, but adding " cccccccc" would not,
        // so the last word wraps within the column rather than the 22 units of group 41.
        EXPECT_EQ(lines.back(), "cccccccc");
        EXPECT_NEAR(text_at(s, count(s).texts - 1).origin.x, 12, 1e-9);
    }
    {
        SCOPED_TRACE("dynamic columns of their own heights; a paper-coloured mask, no frame");
        const Scene s = scene_of(mtext(
            "33", 0, 10, "a\\Pb", DxfPairs{{90, "2"}, {45, "1"}} + column_info("2", {"2", "9"})));
        ASSERT_EQ(count(s).texts, 2);
        EXPECT_NEAR(text_at(s, 1).origin.x, 12, 1e-9);  // the first column holds one line
        std::vector<std::array<double, 4>> fills;
        for (const SceneItem& item : s.items) {
            if (const auto* f = std::get_if<Fill>(&item)) {
                EXPECT_EQ(f->colour, (Rgb{255, 255, 255}));
                fills.push_back(box_of(f->loops.front()));
            }
        }
        ASSERT_EQ(fills.size(), 2u);
        // Column heights 2 and 9 give mask bottoms at -2 and -9, the second starting at x = 12.
        EXPECT_NEAR(fills[0][1], -2, 1e-9);
        EXPECT_NEAR(fills[1][1], -9, 1e-9);
        EXPECT_NEAR(fills[1][0], 12, 1e-9);
        EXPECT_EQ(count(s).strokes, 0);
    }
    {
        SCOPED_TRACE("a frame also written as a polyline of its own is not drawn twice");
        // The border markers in the extended data go with the frame flag; the test expects the
        // background fill and no frame stroke.
        const Scene s = scene_of(mtext("44", 0, 10, "a",
                                       framed + DxfPairs{{1001, "ACAD"},
                                                         {1000, "ACAD_MTEXT_TEXT_BORDERS_BEGIN"},
                                                         {1000, "ACAD_MTEXT_TEXT_BORDERS_END"}}));
        EXPECT_EQ(count(s).fills, 1);
        EXPECT_EQ(count(s).strokes, 0);
    }
}

TEST(SceneBuilder, MtextParagraphs) {
    // Each raw value is paired with the plain paragraphs expected from `mtext_paragraphs`: format
    // codes dropped, escapes `\\`, `\{`, `\}` kept as characters and `\~` as a space.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"plain", {"plain"}},
        {"a\\Pb\\Nc", {"a", "b", "c"}},
        {"\\\\ \\{x\\} \\~y", {"\\ {x}  y"}},
        {"{\\H2.5x;\\LBig\\l} \\Q15;\\W0.8;\\T1.1;z", {"Big z"}},
        {"\\S^2;\\Sx#y;", {"2x/y"}},
        {"\\U+4E2D", {"\\U+4E2D"}},  // already decoded by the reader; left alone here
        // A colour without its ';' ends where the number does.
        {"one {\\C1two} three\\Pfour five", {"one two three", "four five"}},
        {"\\H2.5x\\W0.8x;w\\S1/2;", {"w1/2"}},
    };
    // `<< raw` prints the failing input beside the mismatch.
    for (const auto& [raw, expected] : cases) EXPECT_EQ(mtext_paragraphs(raw), expected) << raw;
}

TEST(SceneBuilder, BlocksNestScaleRotateAndRepeat) {
    DxfParts parts;
    // The base point (1,0) is taken off each block point before scaling, so the line starts at the
    // insertion point.
    parts.blocks = dxf_block("UNIT", dxf_line(1, 0, 2, 0), 1, 0);  // base point at its start
    parts.blocks += dxf_block("PAIR", dxf_insert("UNIT", 0, 0) + dxf_insert("UNIT", 0, 5));
    {
        SCOPED_TRACE("scale 2, rotation 90: (1,0)-(2,0) becomes (10,0)-(10,2)");
        // (1,0)-(2,0) less the base is (0,0)-(1,0); doubled that is (0,0)-(2,0); turned 90 degrees
        // it is (0,0)-(0,2); moved to (10,0) it is (10,0)-(10,2).
        parts.entities = dxf_insert("UNIT", 10, 0, 2, 90);
        const Scene s = scene_of(parts);
        ASSERT_EQ(s.items.size(), 1u);
        const auto& line = std::get<Stroke>(s.items[0]);
        EXPECT_NEAR(line.points[0].x, 10, 1e-9);
        EXPECT_NEAR(line.points[0].y, 0, 1e-9);
        EXPECT_NEAR(line.points[1].x, 10, 1e-9);
        EXPECT_NEAR(line.points[1].y, 2, 1e-9);
    }
    {
        SCOPED_TRACE("nested, placed at (0,0) scale 3");
        // PAIR holds UNIT lines at y = 0 and y = 5, each 1 long; scaling by 3 gives a far corner
        // at (3,15).
        parts.entities = dxf_insert("PAIR", 0, 0, 3);
        const SceneBox box = scene_box(scene_of(parts));
        EXPECT_NEAR(box.max_x, 3, 1e-9);
        EXPECT_NEAR(box.max_y, 15, 1e-9);
    }
    {
        SCOPED_TRACE("MINSERT: 2 columns 10 apart, 3 rows 20 apart");
        // 2 columns 10 apart and 3 rows 20 apart make 6 copies, and the top row sits at y = 40.
        parts.entities =
            with(dxf_insert("UNIT", 0, 0), {{70, "2"}, {71, "3"}, {44, "10"}, {45, "20"}});
        const Scene s = scene_of(parts);
        EXPECT_EQ(s.items.size(), 6u);
        EXPECT_NEAR(scene_box(s).max_y, 40, 1e-9);
    }
    {
        SCOPED_TRACE("attributes follow the insert; an invisible one is not drawn");
        // Group 66 = 1 says ATTRIB records follow until SEQEND; the second has flag 1 (invisible)
        // and is expected to be left out.
        parts.entities = with(dxf_insert("UNIT", 0, 0), {{66, "1"}});
        parts.entities +=
            DxfPairs{{0, "ATTRIB"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "R1"}, {70, "0"}};
        parts.entities +=
            DxfPairs{{0, "ATTRIB"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "no"}, {70, "1"}};
        parts.entities += DxfPairs{{0, "SEQEND"}};
        const Scene s = scene_of(parts);
        ASSERT_EQ(count(s).texts, 1);
        EXPECT_EQ(utf8(text_at(s, 0).text), "R1");
    }
    {
        SCOPED_TRACE("a dimension draws its block; a missing block draws nothing");
        parts.blocks += dxf_block("*D1", dxf_line(0, 0, 7, 0) + dxf_text(3, 1, 1, "7"));
        parts.entities = DxfPairs{{0, "DIMENSION"}, {2, "*D1"}, {10, "0"}, {20, "0"}};
        // Neither a missing dimension block nor a missing insert block adds items; only *D1's line
        // and text count.
        parts.entities += DxfPairs{{0, "DIMENSION"}, {2, "*D9"}};
        parts.entities += dxf_insert("NOPE", 0, 0);
        const Counts n = count(scene_of(parts));
        EXPECT_EQ(n.strokes, 1);
        EXPECT_EQ(n.texts, 1);
    }
}

TEST(SceneBuilder, SelfInsertingBlocksAreDrawnOnceAndNoted) {
    DxfParts parts;
    // A inserts B and B inserts A; a cycle through two blocks is expected to give one note, for A,
    // where the walk re-enters.
    parts.blocks = dxf_block("A", dxf_line(0, 0, 1, 0) + dxf_insert("B", 0, 1));
    parts.blocks += dxf_block("B", dxf_line(0, 0, 2, 0) + dxf_insert("A", 0, 1));
    parts.blocks += dxf_block("SELF", dxf_circle(0, 0, 1) + dxf_insert("SELF", 5, 0));
    parts.entities = dxf_insert("A", 0, 0) + dxf_insert("SELF", 0, 0);
    const Scene s = scene_of(parts);
    // SELF's copy at (5,0) is not drawn, so its circle appears once.
    EXPECT_EQ(count(s).strokes, 3);  // A's line, B's line, SELF's circle
    EXPECT_EQ(s.notes, (std::vector<std::string>{"块 A 引用自身，只绘制一次",
                                                 "块 SELF 引用自身，只绘制一次"}));
}

TEST(SceneBuilder, InsertBombIsBounded) {
    // Each level repeats the one below 100 times: 100^4 lines if nothing stopped it.
    DxfParts parts;
    parts.blocks = dxf_block("L0", dxf_line(0, 0, 1, 0));
    for (int level = 1; level <= 4; ++level) {
        // Each level places the one below in a 10 by 10 array, 100 times, so L4 would expand to
        // 100^4 lines.
        parts.blocks += dxf_block("L" + std::to_string(level),
                                  with(dxf_insert("L" + std::to_string(level - 1), 0, 0),
                                       {{70, "10"}, {71, "10"}, {44, "1"}, {45, "1"}}));
    }
    parts.entities = dxf_insert("L4", 0, 0);
    const auto doc = parse_dxf_document(dxf_file(parts));
    // The third argument is an item budget of 5000; the expected note reports entities beyond the
    // budget.
    const Scene s = build_scene(*doc, kMeasure, 5000);
    EXPECT_LE(s.items.size(), 5000u);
    EXPECT_GT(s.items.size(), 2000u);  // the lines drawn before the budget ran out
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_NE(s.notes[0].find("实体过多"), std::string::npos);

    // An empty block placed 10^10 times draws nothing, but each placement is work too.
    DxfParts empty;
    empty.blocks = dxf_block("EMPTY", {});
    // 100000 by 100000 placements of an empty block add no items, so a budget counted only in
    // items would never be reached; one note is still expected.
    empty.entities =
        with(dxf_insert("EMPTY", 0, 0), {{70, "100000"}, {71, "100000"}, {44, "1"}, {45, "1"}});
    const auto empty_doc = parse_dxf_document(dxf_file(empty));
    EXPECT_EQ(build_scene(*empty_doc, kMeasure, 5000).notes.size(), 1u);
}

TEST(SceneBuilder, ColoursWeightsLineTypesAndLayers) {
    DxfParts parts;
    // A global line type scale of 2 doubles every dash: 0.5, -0.25 becomes 1, -0.5.
    parts.header = {{9, "$LTSCALE"}, {40, "2"}};
    parts.tables = dxf_ltype("DASHED", {0.5, -0.25});
    // Layer GREEN: colour 3, dashed, weight 50 in hundredths of a millimetre, so 0.5 mm.
    parts.tables += dxf_layer("GREEN", 3, 0, "DASHED", 50);
    // A negative layer colour marks the layer as off.
    parts.tables += dxf_layer("OFF", -1);
    parts.tables += dxf_layer("FROZEN", 1, 1);
    parts.tables += with(dxf_layer("TRUE", 1), {{420, std::to_string(0x336699)}});
    // Colour 0 and weight -2 are BYBLOCK, so the line takes both from the insert that places it.
    parts.blocks = dxf_block("BB", with(dxf_line(0, 0, 1, 0), {{62, "0"}, {370, "-2"}}));
    const auto on = [](const std::string& layer, const DxfPairs& extra) {
        DxfPairs e = dxf_line(0, 0, 1, 1);
        e[1].second = layer;  // group 8
        return with(e, extra);
    };
    struct Case {
        const char* name;
        DxfPairs entity;
        bool drawn;
        Rgb colour;
        double weight_mm;
        std::vector<double> dashes;
    };
    // Where nothing sets a weight, 0.25 mm is expected.
    const Case cases[] = {
        {"ACI 1 on layer 0", on("0", {{62, "1"}}), true, {255, 0, 0}, 0.25, {}},
        {"colour 7 is black on paper", on("0", {{62, "7"}}), true, {0, 0, 0}, 0.25, {}},
        {"BYLAYER colour, weight and line type",
         on("GREEN", {}),
         true,
         {0, 255, 0},
         0.5,
         {1, -0.5}},
        {"layer name compared without case", on("green", {}), true, {0, 255, 0}, 0.5, {1, -0.5}},
        {"own weight and line type scale",
         on("GREEN", {{370, "35"}, {48, "3"}}),
         true,
         {0, 255, 0},
         0.35,
         {3, -1.5}},
        {"CONTINUOUS wins over the layer's",
         on("GREEN", {{6, "CONTINUOUS"}}),
         true,
         {0, 255, 0},
         0.5,
         {}},
        {"true colour on the entity",
         on("0", {{62, "1"}, {420, std::to_string(0x102030)}}),
         true,
         {16, 32, 48},
         0.25,
         {}},
        {"layer true colour", on("TRUE", {}), true, {0x33, 0x66, 0x99}, 0.25, {}},
        {"ACI from the palette", on("0", {{62, "250"}}), true, {51, 51, 51}, 0.25, {}},
        {"off layer", on("OFF", {}), false, {}, 0, {}},
        {"frozen layer", on("FROZEN", {}), false, {}, 0, {}},
        {"invisible flag", on("0", {{60, "1"}}), false, {}, 0, {}},
        {"DEFPOINTS is never plotted", on("Defpoints", {}), false, {}, 0, {}},
        {"BYBLOCK takes the insert's colour and weight",
         with(dxf_insert("BB", 0, 0), {{62, "5"}, {370, "70"}}),
         true,
         {0, 0, 255},
         0.7,
         {}},
        {"block entity on layer 0 takes the insert's layer",
         [] {
             // The insert is put on layer GREEN through its second pair; BB's layer-0 line then
             // takes GREEN's weight and dashes, and its colour too.
             DxfPairs e = dxf_insert("BB", 0, 0);
             e[1].second = "GREEN";
             return e;
         }(),
         true,
         {0, 255, 0},
         0.5,
         {1, -0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `parts` keeps the shared tables and blocks, and each case replaces only the entities.
        parts.entities = c.entity;
        const Scene s = scene_of(parts);
        if (!c.drawn) {
            EXPECT_TRUE(s.items.empty());
            continue;
        }
        ASSERT_EQ(s.items.size(), 1u);
        const auto& stroke = std::get<Stroke>(s.items[0]);
        EXPECT_EQ(stroke.colour, c.colour);
        EXPECT_DOUBLE_EQ(stroke.weight_mm, c.weight_mm);
        EXPECT_EQ(stroke.dashes, c.dashes);
    }
}

TEST(AciColours, PaletteLandmarks) {
    // Indices 0 and 300 fall outside 1..255 and are expected to give black; 7 and 255 give black
    // as well.
    const std::pair<int, Rgb> cases[] = {
        {1, {255, 0, 0}},    {2, {255, 255, 0}},     {3, {0, 255, 0}},   {5, {0, 0, 255}},
        {7, {0, 0, 0}},      {8, {128, 128, 128}},   {10, {255, 0, 0}},  {11, {255, 170, 170}},
        {12, {189, 0, 0}},   {40, {255, 191, 0}},    {80, {63, 255, 0}}, {90, {0, 255, 0}},
        {160, {0, 63, 255}}, {254, {214, 214, 214}}, {255, {0, 0, 0}},   {0, {0, 0, 0}},
        {300, {0, 0, 0}},
    };
    for (const auto& [index, rgb] : cases) EXPECT_EQ(aci_colour(index), rgb) << index;
    // 0xFFFFFF is expected as black, not white, while other true colours pass through unchanged.
    EXPECT_EQ(true_colour(0xFFFFFF), (Rgb{0, 0, 0}));
    EXPECT_EQ(true_colour(0x00FF80), (Rgb{0, 255, 128}));

    // What pdf2cad writes as an index, cad2pdf (and any reader) shows as the same colour.
    for (int index = 1; index <= 255; ++index) {
        const layout::Rgb colour = aci_palette_colour(index);
        EXPECT_EQ(aci_palette_colour(nearest_colour_index(colour)), colour) << index;
    }
}

}  // namespace
}  // namespace kestrova
