#include "core/cad/faithful/scene_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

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
    return 0.5 * static_cast<double>(text.size());
};

Scene scene_of(const DxfParts& parts) {
    const auto doc = parse_dxf_document(dxf_file(parts));
    return build_scene(*doc, kMeasure);
}

Scene scene_of(const DxfPairs& entities) {
    return scene_of(DxfParts{{}, {}, {}, entities});
}

struct Counts {
    int strokes = 0, fills = 0, texts = 0;
};

Counts count(const Scene& s) {
    Counts c;
    for (const SceneItem& item : s.items) {
        c.strokes += std::holds_alternative<Stroke>(item);
        c.fills += std::holds_alternative<Fill>(item);
        c.texts += std::holds_alternative<TextLine>(item);
    }
    return c;
}

const TextLine& text_at(const Scene& s, std::size_t index) {
    std::size_t seen = 0;
    for (const SceneItem& item : s.items) {
        if (const auto* t = std::get_if<TextLine>(&item); t && seen++ == index) return *t;
    }
    throw std::out_of_range("no such text");
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

TEST(SceneBuilder, EachEntityFamily) {
    struct Case {
        const char* name;
        DxfPairs entities;
        Counts expected;
        SceneBox box;  // of what is drawn, to 1e-6
    };
    const DxfPairs semicircle{{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"},  {10, "0"},
                              {20, "0"},         {42, "1"}, {10, "10"}, {20, "0"}};
    const DxfPairs tapering{{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"},  {10, "0"}, {20, "0"},
                            {40, "0"},         {41, "2"}, {10, "10"}, {20, "0"}};
    const DxfPairs spline{{0, "SPLINE"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {40, "0"},
                          {40, "0"},     {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                          {40, "1"},     {10, "0"}, {20, "0"}, {10, "1"}, {20, "3"}, {10, "2"},
                          {20, "3"},     {10, "3"}, {20, "0"}};
    const DxfPairs ellipse{{0, "ELLIPSE"}, {10, "0"},   {20, "0"}, {11, "10"},
                           {21, "0"},      {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"}};
    const DxfPairs fit_spline{{0, "SPLINE"}, {71, "3"}, {74, "3"}, {11, "0"}, {21, "0"},
                              {11, "2"},     {21, "2"}, {11, "4"}, {21, "0"}};
    const DxfPairs image{{0, "IMAGE"}, {10, "1"},    {20, "1"},   {11, "0.01"}, {21, "0"},
                         {12, "0"},    {22, "0.01"}, {13, "400"}, {23, "200"}};
    const DxfPairs solid{{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"},
                         {12, "0"},    {22, "2"}, {13, "4"}, {23, "2"}};
    const DxfPairs face{{0, "3DFACE"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {12, "4"},
                        {22, "4"},     {13, "0"}, {23, "4"}, {70, "1"}};  // first edge hidden
    const DxfPairs leader{{0, "LEADER"}, {76, "3"}, {10, "0"}, {20, "0"},
                          {10, "5"},     {20, "5"}, {10, "9"}, {20, "5"}};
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = scene_of(c.entities);
        const Counts n = count(s);
        EXPECT_EQ(n.strokes, c.expected.strokes);
        EXPECT_EQ(n.fills, c.expected.fills);
        EXPECT_EQ(n.texts, c.expected.texts);
        const SceneBox box = scene_box(s);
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
    const DxfPairs wide{{0, "LWPOLYLINE"}, {90, "3"}, {70, "1"}, {43, "0.5"}, {10, "0"},
                        {20, "0"},         {10, "4"}, {20, "0"}, {10, "4"},   {20, "3"}};
    const Scene s = scene_of(wide);
    ASSERT_EQ(s.items.size(), 1u);
    const auto& stroke = std::get<Stroke>(s.items[0]);
    EXPECT_TRUE(stroke.closed);
    EXPECT_EQ(stroke.points.size(), 3u);
    EXPECT_DOUBLE_EQ(stroke.width_units, 0.5);

    // An old-style POLYLINE: its VERTEX records, a bulge on the first.
    DxfPairs old{{0, "POLYLINE"}, {66, "1"}, {70, "0"}};
    old += DxfPairs{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {42, "-1"}};
    old += DxfPairs{{0, "VERTEX"}, {10, "10"}, {20, "0"}, {0, "SEQEND"}};
    const SceneBox box = scene_box(scene_of(old));
    EXPECT_NEAR(box.max_y, 5, 1e-6);  // a negative bulge turns the other way
}

TEST(SceneBuilder, HatchFillsAndPatterns) {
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
            if (pair.first == 10) pair.second = pair.second == "0" ? "1e18" : "1.00000000000002e18";
        }
        const Scene s = scene_of(far);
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
    for (int i = 0; i < 1000; ++i) pattern.push_back(i % 2 == 0 ? 1.0 : -1.0);
    DxfParts parts;
    parts.tables = dxf_ltype("MANY", pattern);
    for (int i = 0; i < 3; ++i) {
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

TEST(SceneBuilder, TextPlacementAndFormatting) {
    {
        SCOPED_TRACE("TEXT centred on its second point, rotated, width factor");
        DxfPairs t = dxf_text(0, 0, 2, "abcd");
        t += DxfPairs{{72, "1"}, {11, "10"}, {21, "10"}, {41, "0.5"}, {50, "90"}};
        const Scene scene = scene_of(t);
        const TextLine& line = text_at(scene, 0);
        // 4 characters at 0.5 height each, width factor 0.5: 2 units wide, drawn upwards.
        EXPECT_NEAR(line.width, 2, 1e-9);
        EXPECT_NEAR(line.origin.x, 10, 1e-9);
        EXPECT_NEAR(line.origin.y, 9, 1e-9);
        EXPECT_NEAR(line.rotation, 1.5707963, 1e-6);
        EXPECT_DOUBLE_EQ(line.width_factor, 0.5);
    }
    {
        SCOPED_TRACE("%% codes in TEXT");
        EXPECT_EQ(utf8(text_at(scene_of(dxf_text(0, 0, 1, "%%c10%%p1")), 0).text),
                  "\u230010\u00b11");
    }
    {
        SCOPED_TRACE("MTEXT: codes, paragraphs, top-left attachment");
        const DxfPairs m{{0, "MTEXT"}, {10, "0"},
                         {20, "10"},   {40, "3"},
                         {71, "1"},    {1, "{\\fArial|b1;Ti\\Ptle}\\P\\C1;1\\S1^2; m%%d"}};
        const Scene s = scene_of(m);
        ASSERT_EQ(count(s).texts, 3);
        EXPECT_EQ(utf8(text_at(s, 0).text), "Ti");
        EXPECT_EQ(utf8(text_at(s, 1).text), "tle");
        EXPECT_EQ(utf8(text_at(s, 2).text), "11/2 m\u00b0");
        EXPECT_NEAR(text_at(s, 0).origin.y, 7, 1e-9);  // one height below the top
        EXPECT_NEAR(text_at(s, 1).origin.y, 2, 1e-9);  // 5/3 of the height further down
    }
    {
        SCOPED_TRACE("MTEXT wraps at its reference width, centred attachment");
        const DxfPairs m{{0, "MTEXT"}, {10, "0"}, {20, "0"},      {40, "1"},
                         {41, "2"},    {71, "5"}, {1, "aa bb cc"}};
        const Scene s = scene_of(m);
        ASSERT_EQ(count(s).texts, 3);
        EXPECT_NEAR(text_at(s, 0).origin.x, -0.5, 1e-9);
    }
}

TEST(SceneBuilder, MtextParagraphs) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"plain", {"plain"}},
        {"a\\Pb\\Nc", {"a", "b", "c"}},
        {"\\\\ \\{x\\} \\~y", {"\\ {x}  y"}},
        {"{\\H2.5x;\\LBig\\l} \\Q15;\\W0.8;\\T1.1;z", {"Big z"}},
        {"\\S^2;\\Sx#y;", {"2x/y"}},
        {"\\U+4E2D", {"\\U+4E2D"}},  // already decoded by the reader; left alone here
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(mtext_paragraphs(raw), expected) << raw;
}

TEST(SceneBuilder, BlocksNestScaleRotateAndRepeat) {
    DxfParts parts;
    parts.blocks = dxf_block("UNIT", dxf_line(1, 0, 2, 0), 1, 0);  // base point at its start
    parts.blocks += dxf_block("PAIR", dxf_insert("UNIT", 0, 0) + dxf_insert("UNIT", 0, 5));
    {
        SCOPED_TRACE("scale 2, rotation 90: (1,0)-(2,0) becomes (10,0)-(10,2)");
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
        parts.entities = dxf_insert("PAIR", 0, 0, 3);
        const SceneBox box = scene_box(scene_of(parts));
        EXPECT_NEAR(box.max_x, 3, 1e-9);
        EXPECT_NEAR(box.max_y, 15, 1e-9);
    }
    {
        SCOPED_TRACE("MINSERT: 2 columns 10 apart, 3 rows 20 apart");
        parts.entities =
            with(dxf_insert("UNIT", 0, 0), {{70, "2"}, {71, "3"}, {44, "10"}, {45, "20"}});
        const Scene s = scene_of(parts);
        EXPECT_EQ(s.items.size(), 6u);
        EXPECT_NEAR(scene_box(s).max_y, 40, 1e-9);
    }
    {
        SCOPED_TRACE("attributes follow the insert; an invisible one is not drawn");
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
        parts.entities += DxfPairs{{0, "DIMENSION"}, {2, "*D9"}};
        parts.entities += dxf_insert("NOPE", 0, 0);
        const Counts n = count(scene_of(parts));
        EXPECT_EQ(n.strokes, 1);
        EXPECT_EQ(n.texts, 1);
    }
}

TEST(SceneBuilder, SelfInsertingBlocksAreDrawnOnceAndNoted) {
    DxfParts parts;
    parts.blocks = dxf_block("A", dxf_line(0, 0, 1, 0) + dxf_insert("B", 0, 1));
    parts.blocks += dxf_block("B", dxf_line(0, 0, 2, 0) + dxf_insert("A", 0, 1));
    parts.blocks += dxf_block("SELF", dxf_circle(0, 0, 1) + dxf_insert("SELF", 5, 0));
    parts.entities = dxf_insert("A", 0, 0) + dxf_insert("SELF", 0, 0);
    const Scene s = scene_of(parts);
    EXPECT_EQ(count(s).strokes, 3);  // A's line, B's line, SELF's circle
    EXPECT_EQ(s.notes, (std::vector<std::string>{"块 A 引用自身，只绘制一次",
                                                 "块 SELF 引用自身，只绘制一次"}));
}

TEST(SceneBuilder, InsertBombIsBounded) {
    // Each level repeats the one below 100 times: 100^4 lines if nothing stopped it.
    DxfParts parts;
    parts.blocks = dxf_block("L0", dxf_line(0, 0, 1, 0));
    for (int level = 1; level <= 4; ++level) {
        parts.blocks += dxf_block("L" + std::to_string(level),
                                  with(dxf_insert("L" + std::to_string(level - 1), 0, 0),
                                       {{70, "10"}, {71, "10"}, {44, "1"}, {45, "1"}}));
    }
    parts.entities = dxf_insert("L4", 0, 0);
    const auto doc = parse_dxf_document(dxf_file(parts));
    const Scene s = build_scene(*doc, kMeasure, 5000);
    EXPECT_LE(s.items.size(), 5000u);
    EXPECT_GT(s.items.size(), 2000u);  // the lines drawn before the budget ran out
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_NE(s.notes[0].find("实体过多"), std::string::npos);

    // An empty block placed 10^10 times draws nothing, but each placement is work too.
    DxfParts empty;
    empty.blocks = dxf_block("EMPTY", {});
    empty.entities =
        with(dxf_insert("EMPTY", 0, 0), {{70, "100000"}, {71, "100000"}, {44, "1"}, {45, "1"}});
    const auto empty_doc = parse_dxf_document(dxf_file(empty));
    EXPECT_EQ(build_scene(*empty_doc, kMeasure, 5000).notes.size(), 1u);
}

TEST(SceneBuilder, ColoursWeightsLineTypesAndLayers) {
    DxfParts parts;
    parts.header = {{9, "$LTSCALE"}, {40, "2"}};
    parts.tables = dxf_ltype("DASHED", {0.5, -0.25});
    parts.tables += dxf_layer("GREEN", 3, 0, "DASHED", 50);
    parts.tables += dxf_layer("OFF", -1);
    parts.tables += dxf_layer("FROZEN", 1, 1);
    parts.tables += with(dxf_layer("TRUE", 1), {{420, std::to_string(0x336699)}});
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
        {"BYBLOCK takes the insert's colour and weight",
         with(dxf_insert("BB", 0, 0), {{62, "5"}, {370, "70"}}),
         true,
         {0, 0, 255},
         0.7,
         {}},
        {"block entity on layer 0 takes the insert's layer",
         [] {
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
    const std::pair<int, Rgb> cases[] = {
        {1, {255, 0, 0}},    {2, {255, 255, 0}},     {3, {0, 255, 0}},   {5, {0, 0, 255}},
        {7, {0, 0, 0}},      {8, {128, 128, 128}},   {10, {255, 0, 0}},  {11, {255, 170, 170}},
        {12, {189, 0, 0}},   {40, {255, 191, 0}},    {80, {63, 255, 0}}, {90, {0, 255, 0}},
        {160, {0, 63, 255}}, {254, {214, 214, 214}}, {255, {0, 0, 0}},   {0, {0, 0, 0}},
        {300, {0, 0, 0}},
    };
    for (const auto& [index, rgb] : cases) EXPECT_EQ(aci_colour(index), rgb) << index;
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
