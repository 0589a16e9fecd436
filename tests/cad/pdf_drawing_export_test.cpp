/*
 * Exercises `run_pdf2cad` with the "faithful" layout. Each test builds a PDF in memory with
 * `PdfBuilder`, from paths, clipping paths, dash arrays, text, inline images and shadings, and
 * converts it. The DXF is read back through `dump_with_ezdxf` or small python3 probes, and
 * coordinates are compared in millimetres, that is, page points times `kMm`. Fills, backgrounds
 * and pictures are checked by sampling their loops on a grid with an even-odd test and comparing
 * the covered area with the clip's area. Tests skip their read-back when ezdxf is missing. The
 * last test checks that other layout values give the text-only output byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "cad/ezdxf_dump.hpp"
#include "core/cad/dxf_text_writer.hpp"
#include "core/cad/pdf2cad.hpp"
#include "core/page_text/page_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

using namespace testing;

// Millimetres per PDF point; for example, 100 pt is about 35.28 mm.
constexpr double kMm = 25.4 / 72;
// Capital height per font size of the faces the styles name (arial, times).
constexpr double kArialCaps = 0.716;
constexpr double kTimesCaps = 0.662;

// Page one: a line, a rectangle, a circle, a quarter arc, a free curve, a filled triangle,
// upright, rotated and Chinese text. Page two: one line. PDF user space is y up like the DXF,
// so every expected coordinate is the PDF one times kMm.
std::string drawing_pdf() {
    // The circle is four Béziers of radius 50 around (400, 400), and the quarter arc runs from
    // (240, 300) to (200, 340) around (200, 300). A stroke colour set by RG holds for every stroke
    // until the next RG.
    PdfBuilder pdf;
    const int helvetica = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    const int chinese = add_type0_font(pdf, "Identity-H",
                                       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                       "2 beginbfchar <0001> <56FE> <0002> <7EB8> endbfchar");
    const std::string one =
        "1 w 0 0 0 RG 100 700 m 300 700 l S\n"
        "0.5 w 1 0 0 RG 100 500 200 100 re S\n"
        "0.25 w 0 0 1 RG 450 400 m 450 427.615 427.615 450 400 450 c "
        "372.385 450 350 427.615 350 400 c 350 372.385 372.385 350 400 350 c "
        "427.615 350 450 372.385 450 400 c h S\n"
        "0 0.5 0 RG 240 300 m 240 322.092 222.092 340 200 340 c S\n"
        "300 200 m 350 250 400 150 450 200 c S\n"
        "1 0.5 0 rg 450 600 m 550 600 l 500 680 l h f\n"
        "BT /F1 10 Tf 100 750 Td (Label) Tj ET\n"
        "BT /F1 12 Tf 0 1 -1 0 50 300 Tm (Up) Tj ET\n"
        "BT /F2 8 Tf 100 100 Td <00010002> Tj ET\n";
    const std::string two = "2 w 0 0 0 RG 0 0 m 100 100 l S\n";
    // Each page entry pairs its content with its font resource names; page two needs no fonts.
    return build_content_pdf(pdf, {{one, {{"F1", helvetica}, {"F2", chinese}}}, {two, {}}});
}

class Pdf2CadFaithful : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2cad"};

    ConvertResult run(const std::string& input, std::optional<nlohmann::json> layout) {
        ConvertRequest request;
        request.feature = "pdf2cad";
        request.input = {input};
        request.outputDir = (dir / "out").string();
        // The layout option is set only when one is given, so `std::nullopt` leaves the request
        // without a layout key.
        if (layout) request.options["layout"] = *layout;
        return run_pdf2cad(request, "pdf2cad", sink);
    }
};

std::vector<DumpedRecord> of_kind(const std::vector<DumpedRecord>& all, const std::string& kind) {
    std::vector<DumpedRecord> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const DumpedRecord& r) { return r.kind == kind; });
    return out;
}

// Pixels of a PNG file, each x, y, then the expected red green blue alpha, read through PIL.
void expect_pixels(const std::filesystem::path& file, const std::vector<std::array<int, 6>>& pixels,
                   int tolerance) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::string probe =
        "from PIL import Image\nim = Image.open('" + file.string() + "').convert('RGBA')\n";
    for (const auto& p : pixels) {
        probe +=
            "print(*im.getpixel((" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")))\n";
    }
    std::istringstream got(run_command({"/usr/bin/python3", "-c", probe}).output);
    for (const auto& p : pixels) {
        for (std::size_t k = 2; k < 6; ++k) {
            int value = -1;
            got >> value;
            EXPECT_NEAR(value, p[k], tolerance)
                << file.filename() << " pixel " << p[0] << "," << p[1];
        }
    }
}

void expect_numbers(const DumpedRecord& record, const std::vector<double>& expected,
                    const std::string& what) {
    ASSERT_GE(record.numbers.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(record.numbers[i], expected[i], 0.01) << what << " number " << i;
    }
}

TEST_F(Pdf2CadFaithful, DrawingComesBackAsGeometryAndPlacedText) {
    write_file(dir / "plan.pdf", drawing_pdf());
    const ConvertResult result = run((dir / "plan.pdf").string(), "faithful");
    const std::string output = (dir / "out" / "plan.dxf").string();
    EXPECT_EQ(result.outputs, std::vector<std::string>{output});
    // The seven geometry entities match the seven cases below; the two page-border polylines are
    // not in that count.
    EXPECT_EQ(result.log,
              "PDF → CAD: 2 pages exported to plan.dxf (7 geometry entities, 3 text entities)");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, "generated " + output);

    // The log and event checks above run even without ezdxf; only the read-back is skipped.
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf(output);
    struct Case {
        std::string kind, layer;
        std::vector<double> numbers;
    };
    // Page two is placed to the right of page one. Its origin is page one's 595 pt width in
    // millimetres plus 20, about 229.9 mm, so page two's line starts there.
    const double page_two = 595 * kMm + 20;
    // Layers are named after the stroke or fill colour in hex. A LINE's fifth number is its
    // lineweight: 35 for the 1 pt stroke and 70 for the 2 pt one. The Bézier circle comes back as
    // one CIRCLE, the quarter arc as an ARC from 0 to 90 degrees, and the free curve as a SPLINE
    // through its four control points.
    const Case cases[] = {
        {"LINE", "RGB_000000", {100 * kMm, 700 * kMm, 300 * kMm, 700 * kMm, 35}},
        {"LWPOLYLINE",
         "RGB_FF0000",
         {1, 18, 100 * kMm, 500 * kMm, 300 * kMm, 500 * kMm, 300 * kMm, 600 * kMm, 100 * kMm,
          600 * kMm}},
        {"CIRCLE", "RGB_0000FF", {400 * kMm, 400 * kMm, 50 * kMm}},
        {"ARC", "RGB_008000", {200 * kMm, 300 * kMm, 40 * kMm, 0, 90}},
        {"SPLINE",
         "RGB_008000",
         {3, 300 * kMm, 200 * kMm, 350 * kMm, 250 * kMm, 400 * kMm, 150 * kMm, 450 * kMm,
          200 * kMm}},
        {"HATCH", "RGB_FF8000", {1, 1, 450 * kMm, 600 * kMm, 550 * kMm, 600 * kMm}},
        {"LINE", "RGB_000000", {page_two, 0, page_two + 100 * kMm, 100 * kMm, 70}},
    };
    // `seen` marks records already matched, so the two black LINE cases pair with two different
    // records instead of both matching the first.
    std::vector<std::size_t> seen(records.size(), 0);
    for (const auto& c : cases) {
        const auto it = std::find_if(records.begin(), records.end(), [&](const DumpedRecord& r) {
            // `&r - records.data()` is r's index, valid because r refers to an element of
            // `records` itself.
            return r.kind == c.kind && r.layer == c.layer && !seen[&r - records.data()];
        });
        ASSERT_NE(it, records.end()) << c.kind << " on " << c.layer;
        seen[it - records.begin()] = 1;
        expect_numbers(*it, c.numbers, c.kind + " on " + c.layer);
    }
    EXPECT_EQ(of_kind(records, "LINE").size(), 2u);
    EXPECT_EQ(of_kind(records, "LWPOLYLINE").size(), 3u);  // rectangle and two page borders

    const auto texts = of_kind(records, "TEXT");
    ASSERT_EQ(texts.size(), 3u);
    struct TextCase {
        std::string value, style;
        std::vector<double> numbers;  // x y height rotation
    };
    // Height is the font size times the face's capital ratio, in millimetres; for example, 10 pt
    // Helvetica gives 10 × 0.716 × 0.3528 ≈ 2.53 mm. The CJK text uses a ratio of 0.7, and the Tm
    // matrix 0 1 -1 0 turns "Up" to 90 degrees.
    const TextCase text_cases[] = {
        {"Label", "Helvetica", {100 * kMm, 750 * kMm, 10 * kArialCaps * kMm, 0}},
        {"Up", "Helvetica", {50 * kMm, 300 * kMm, 12 * kArialCaps * kMm, 90}},
        {"图纸", "", {100 * kMm, 100 * kMm, 8 * 0.7 * kMm, 0}},
    };
    for (const auto& c : text_cases) {
        const auto it = std::find_if(texts.begin(), texts.end(),
                                     [&](const DumpedRecord& r) { return r.text == c.value; });
        ASSERT_NE(it, texts.end()) << c.value;
        EXPECT_EQ(it->layer, "TEXT");
        if (!c.style.empty()) {
            EXPECT_EQ(it->style, c.style);
        } else {
            // Only the style name's last four characters are checked for CJK text.
            EXPECT_EQ(it->style.substr(it->style.size() - 4), "_CJK") << it->style;
        }
        expect_numbers(*it, c.numbers, c.value);
    }
}

// One A4 page around the content, with the resources dictionary given.
std::string page_pdf(PdfBuilder& pdf, const std::string& content, const std::string& resources) {
    // The catalog and page-tree numbers are reserved first, so the page can name its parent before
    // the Pages object exists. `set` fills in both objects once the page number is known.
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int stream = pdf.add_stream({}, content);
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                             " 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(stream) +
                             " 0 R /Resources " + resources + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return pdf.build(catalog);
}

std::vector<DumpedRecord> geometry_of(const std::vector<DumpedRecord>& records) {
    std::vector<DumpedRecord> out;
    // The results are grouped by kind in this order, not in file order. Page-border outlines are
    // left out, so only the drawing's own geometry remains.
    for (const auto& kind : {"LINE", "LWPOLYLINE", "SPLINE", "ARC", "CIRCLE", "HATCH"}) {
        for (const auto& r : of_kind(records, kind)) {
            if (r.layer != "PAGE_BORDER") out.push_back(r);
        }
    }
    return out;
}

TEST_F(Pdf2CadFaithful, DashedStrokesComeBackWithTheirDashPatterns) {
    PdfBuilder pdf;
    // Each stroke sets its own dash array and phase with d. The last one first doubles user space
    // with cm, so its y of 300 lands at 600 on the page and its dash lengths double too.
    write_file(dir / "dashes.pdf",
               build_content_pdf(pdf, {{"1 w [6 3] 0 d 100 700 m 300 700 l S "
                                        "[] 0 d 100 650 m 300 650 l S "
                                        "[4 2 1 2] 0 d 100 500 m 200 500 l 200 400 l S "
                                        "[6 3] 2 d 100 250 m 300 250 l S "
                                        "[6 3] 7 d 100 200 m 300 200 l S "
                                        "2 0 0 2 0 0 cm [3] 0 d 50 300 m 150 300 l S"}}));
    run((dir / "dashes.pdf").string(), "faithful");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf((dir / "out" / "dashes.dxf").string());
    std::map<std::string, std::vector<double>> patterns;
    // The dump gives each LTYPE's name in its layer field and its element lengths as numbers, so
    // `patterns` maps a line-type name to its elements.
    for (const auto& r : of_kind(records, "LTYPE")) patterns[r.layer] = r.numbers;
    struct Case {
        std::string kind;
        double y;                      // page points, of the first vertex
        std::vector<double> expected;  // millimetres; empty: solid
    };
    const Case cases[] = {
        {"LINE", 700, {6 * kMm, -3 * kMm}},
        {"LINE", 650, {}},
        {"LWPOLYLINE", 500, {4 * kMm, -2 * kMm, 1 * kMm, -2 * kMm}},
        // An odd count repeats; lengths are scaled with the line.
        {"LINE", 600, {6 * kMm, -6 * kMm}},
        // A phase starts the pattern partway: within the dash (a dot keeps the count even),
        // then within the gap.
        {"LINE", 250, {4 * kMm, -3 * kMm, 2 * kMm, 0}},
        {"LINE", 200, {-2 * kMm, 6 * kMm, -1 * kMm}},
    };
    // Phases worked through for [6 3]. Phase 2 leaves 4 of the first dash, then the gap of 3, then
    // the dash's missing 2 and a zero gap. Phase 7 falls 1 into the gap, which leaves a gap of 2,
    // then the dash of 6, then the gap's first 1.
    for (const auto& c : cases) {
        const auto all = of_kind(records, c.kind);
        // A LINE's numbers start x1 y1, so its y is at index 1. An LWPOLYLINE has two leading
        // numbers before its first vertex, so its y is at index 3.
        const std::size_t first_y = c.kind == "LINE" ? 1 : 3;
        const auto it = std::find_if(all.begin(), all.end(), [&](const DumpedRecord& r) {
            return r.numbers.size() > first_y && std::abs(r.numbers[first_y] - c.y * kMm) < 0.01;
        });
        ASSERT_NE(it, all.end()) << c.kind << " at " << c.y;
        if (c.expected.empty()) {
            // A solid stroke carries no line type of its own: the name is empty or BYLAYER.
            EXPECT_TRUE(it->style.empty() || it->style == "BYLAYER") << it->style;
            continue;
        }
        ASSERT_TRUE(patterns.contains(it->style)) << c.y << ": " << it->style;
        const auto& got = patterns[it->style];
        ASSERT_EQ(got.size(), c.expected.size()) << c.y;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 0.001) << c.y << " element " << i;
        }
    }
}

TEST_F(Pdf2CadFaithful, ClippedGeometryStaysInsideItsClip) {
    PdfBuilder pdf;
    // Clip 100..200 both ways: two crossing lines, a curve, a rectangle and a fill cut at it,
    // one line inside kept whole and one wholly outside dropped.
    write_file(dir / "clip.pdf",
               build_content_pdf(pdf, {{"q 100 100 100 100 re W n 0 0 0 RG "
                                        "0 0 m 300 300 l S 150 50 m 150 350 l S "
                                        "120 120 m 180 120 l S 400 400 m 500 500 l S "
                                        "50 150 m 150 300 150 0 250 150 c S "
                                        "150 150 100 100 re S "
                                        "1 0 0 rg 150 150 m 350 150 l 350 350 l h f Q"}}));
    run((dir / "clip.pdf").string(), "faithful");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf((dir / "out" / "clip.dxf").string());
    // `geometry_of` drops the page-border polylines, whose vertices lie outside the clip.
    const auto geometry = geometry_of(records);
    EXPECT_GE(geometry.size(), 5u);
    for (const auto& r : geometry) {
        // Coordinates after the kind's leading flags.
        const std::size_t skip = r.kind == "LINE" ? 0 : r.kind == "SPLINE" ? 1 : 2;
        const std::size_t end = r.kind == "LINE" ? 4 : r.numbers.size();
        for (std::size_t i = skip; i < end; ++i) {
            EXPECT_GE(r.numbers[i], 100 * kMm - 0.01) << r.kind << " number " << i;
            EXPECT_LE(r.numbers[i], 200 * kMm + 0.01) << r.kind << " number " << i;
        }
    }
    struct Case {
        std::vector<double> numbers;
    };
    // The line from (0,0) to (300,300) is cut to (100,100)-(200,200), and the vertical line at x
    // 150 is cut to y 100..200. The line at y 120 stays whole and the one from (400,400) is
    // dropped, so exactly three LINEs remain.
    const Case lines[] = {
        {{100 * kMm, 100 * kMm, 200 * kMm, 200 * kMm}},
        {{150 * kMm, 100 * kMm, 150 * kMm, 200 * kMm}},
        {{120 * kMm, 120 * kMm, 180 * kMm, 120 * kMm}},
    };
    const auto found = of_kind(records, "LINE");
    EXPECT_EQ(found.size(), 3u);
    for (const auto& c : lines) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const DumpedRecord& r) {
                                    for (std::size_t i = 0; i < 4; ++i) {
                                        if (std::abs(r.numbers[i] - c.numbers[i]) > 0.01)
                                            return false;
                                    }
                                    return true;
                                }))
            << c.numbers[0] << "," << c.numbers[1];
    }
    // The fill triangle cut at the clip box still gives a single HATCH.
    EXPECT_EQ(of_kind(records, "HATCH").size(), 1u);
    // The rectangle's two runs inside meet at its start corner: one open corner line.
    const std::vector<double> corner{0,         -1,        150 * kMm, 200 * kMm,
                                     150 * kMm, 150 * kMm, 200 * kMm, 150 * kMm};
    // The rectangle from (150,150) to (250,250) leaves the box on its first and last sides. The
    // last side's run, from (150,200) down to the start, joins the first side's run out to
    // (200,150). The leading 0 marks the polyline open; the second number is not compared.
    const auto polylines = of_kind(records, "LWPOLYLINE");
    EXPECT_TRUE(std::any_of(polylines.begin(), polylines.end(), [&](const DumpedRecord& r) {
        if (r.numbers.size() != corner.size() || r.numbers[0] != 0) return false;
        for (std::size_t i = 2; i < corner.size(); ++i) {
            if (std::abs(r.numbers[i] - corner[i]) > 0.01) return false;
        }
        return true;
    }));
}

// A circle of radius 100 around (200, 200) as four Béziers, for a clipping path.
constexpr const char* kCircleClip =
    "300 200 m 300 255.228 255.228 300 200 300 c 144.772 300 100 255.228 100 200 c "
    "100 144.772 144.772 100 200 100 c 255.228 100 300 144.772 300 200 c h W n ";
// An L: the square 100..300 without its upper right quarter.
constexpr const char* kLClip = "100 100 m 300 100 l 300 200 l 200 200 l 200 300 l 100 300 l h W n ";

TEST_F(Pdf2CadFaithful, GeometryIsCutToCurvedAndConcaveClippingPaths) {
    // 100 / √2: along each axis, the diagonal meets the radius-100 circle 70.71 pt from the
    // centre.
    const double r = 70.7107;  // where the diagonal meets the circle, from its centre
    struct Case {
        std::string name, clip, strokes;
        std::vector<std::array<double, 4>> lines;  // expected LINE entities, page points
    };
    // In "both", the line at y 250 meets the circle where the half chord is √(100² − 50²) = 86.6,
    // so it starts at x 113.4, and the L then cuts it at x 200. The line at y 200 lies on the edge
    // of the L's notch and keeps the circle's full diameter.
    const Case cases[] = {
        // Through the circle, along a diameter and a diagonal; one line inside the clipping
        // box but outside the circle is dropped.
        {"circle",
         kCircleClip,
         "0 200 m 400 200 l S 0 0 m 400 400 l S 110 110 m 130 110 l S",
         {{100, 200, 300, 200}, {200 - r, 200 - r, 200 + r, 200 + r}}},
        // Across the L's arms: the row through the notch keeps its left part only, and a line
        // in the notch is dropped.
        {"concave",
         kLClip,
         "0 250 m 400 250 l S 250 0 m 250 400 l S 250 250 m 280 280 l S 0 150 m 400 150 l S",
         {{100, 250, 200, 250}, {250, 100, 250, 200}, {100, 150, 300, 150}}},
        // Two clipping paths in force together: the circle, then the L.
        {"both",
         std::string(kCircleClip) + kLClip,
         "0 250 m 400 250 l S 0 200 m 400 200 l S",
         {{200 - 86.6025, 250, 200, 250}, {100, 200, 300, 200}}},
    };
    for (const auto& c : cases) {
        PdfBuilder pdf;
        write_file(dir / (c.name + ".pdf"),
                   build_content_pdf(pdf, {{"q " + c.clip + "0 0 0 RG " + c.strokes + " Q"}}));
        run((dir / (c.name + ".pdf")).string(), "faithful");
        // Skipping here, after the first conversion, ends the whole test, including the cases not
        // yet run.
        if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
        const auto found =
            of_kind(dump_with_ezdxf((dir / "out" / (c.name + ".dxf")).string()), "LINE");
        // The count must match too, so a duplicated piece or a line that should have been dropped
        // fails the case.
        EXPECT_EQ(found.size(), c.lines.size()) << c.name;
        for (const auto& line : c.lines) {
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [&](const DumpedRecord& f) {
                                        for (std::size_t i = 0; i < 4; ++i) {
                                            // The 0.1 mm tolerance leaves room for cut points on
                                            // the Bézier circle, which is only close to round.
                                            if (std::abs(f.numbers[i] - line[i] * kMm) > 0.1)
                                                return false;
                                        }
                                        return true;
                                    }))
                << c.name << ": " << line[0] << "," << line[1] << " to " << line[2] << ","
                << line[3];
        }
    }
}

TEST_F(Pdf2CadFaithful, FillsAndPicturesAreCutToACircularClip) {
    PdfBuilder pdf;
    // A red fill over the whole 400 pt square and a 2×2 inline image scaled to the same square,
    // both painted under the circle clip.
    write_file(dir / "disc.pdf",
               build_content_pdf(pdf, {{std::string("q ") + kCircleClip +
                                        "1 0 0 rg 0 0 400 400 re f "
                                        "q 400 0 0 400 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F "
                                        "/AHx ID FF0000 00FF00 0000FF FFFFFF> EI Q Q"}}));
    run((dir / "disc.pdf").string(), "faithful");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf((dir / "out" / "disc.dxf").string());
    const auto hatches = of_kind(records, "HATCH");
    ASSERT_EQ(hatches.size(), 1u);
    // Its outline follows the circle: every vertex on it, and many of them.
    const auto& outline = hatches.front().numbers;
    // An outline is two leading numbers followed by x y pairs; this asks for more than 16
    // vertices.
    EXPECT_GT(outline.size(), 2 + 2 * 16u);
    for (std::size_t i = 2; i + 1 < outline.size(); i += 2) {
        const double distance =
            std::hypot(outline[i] - 200 * kMm, outline[i + 1] - 200 * kMm) / kMm;
        // The distance is measured back in points, and each vertex must be within half a point of
        // radius 100.
        EXPECT_NEAR(distance, 100, 0.5) << "vertex " << i / 2;
    }
    // The picture is clipped by a polygon along the circle: in pixels (200 pt each, counted
    // from the top-left pixel's centre) radius 0.5 around (0.5, 0.5).
    const std::string probe =
        "import ezdxf\n"
        "doc = ezdxf.readfile('" +
        (dir / "out" / "disc.dxf").string() +
        "')\n"
        "image = [e for e in doc.modelspace() if e.dxftype() == 'IMAGE'][0]\n"
        "print(image.dxf.clipping_boundary_type, len(image.boundary_path))\n"
        "print(max(abs(((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5 - 0.5) "
        "for x, y in image.boundary_path))\n";
    std::istringstream got(run_command({"/usr/bin/python3", "-c", probe}).output);
    int boundary_kind = 0;
    std::size_t vertices = 0;
    // `off_circle` starts at 1, far above the limit, so a probe that prints nothing fails.
    double off_circle = 1;
    got >> boundary_kind >> vertices >> off_circle;
    EXPECT_EQ(boundary_kind, 2);  // a polygon
    EXPECT_GT(vertices, 16u);
    EXPECT_LT(off_circle, 0.005);
}

using Loop = std::vector<std::array<double, 2>>;

// The loops of every HATCH in the file, millimetres.
std::vector<std::vector<Loop>> hatch_loops(const std::string& path) {
    const std::string probe =
        "import sys, ezdxf\n"
        "for e in ezdxf.readfile(sys.argv[1]).modelspace().query('HATCH'):\n"
        "    print('H')\n"
        "    for p in e.paths:\n"
        "        print(' '.join(f'{v[0]!r} {v[1]!r}' for v in p.vertices))\n";
    // The probe prints an H line for each HATCH, then one line of x y pairs per boundary path.
    // Using repr keeps the full precision in the text.
    std::istringstream lines(run_command({"/usr/bin/python3", "-c", probe, path}).output);
    std::vector<std::vector<Loop>> hatches;
    for (std::string line; std::getline(lines, line);) {
        if (line == "H") {
            hatches.emplace_back();
            continue;
        }
        // Lines before the first H have no hatch to belong to and are skipped.
        if (hatches.empty()) continue;
        std::istringstream numbers(line);
        Loop& loop = hatches.back().emplace_back();
        // Pairs are read until extraction fails, so a trailing unpaired number is dropped.
        for (double x = 0, y = 0; numbers >> x >> y;) loop.push_back({x, y});
    }
    return hatches;
}

// Even-odd: whether p is inside the loops taken together.
bool encloses(const std::vector<Loop>& loops, std::array<double, 2> p) {
    bool odd = false;
    for (const Loop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const auto& a = loop[i];
            const auto& b = loop[(i + 1) % loop.size()];
            // Edge a-b counts when it straddles p's horizontal line and crosses it to the right of
            // p. Horizontal edges never straddle, which also keeps the division away from zero.
            // All loops toggle one flag, so a hole turns its points back to outside: for a 0..10
            // square around a 2..8 square, (5,5) crosses both right sides and ends even.
            if ((a[1] <= p[1]) != (b[1] <= p[1]) &&
                p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) {
                odd = !odd;
            }
        }
    }
    return odd;
}

double distance_to_loop(const Loop& loop, std::array<double, 2> p) {
    double best = 1e300;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        const double dx = b[0] - a[0];
        const double dy = b[1] - a[1];
        // t is p's projection onto edge a-b, clamped to the segment. The 1e-300 floor keeps a
        // zero-length edge from dividing by zero and gives t 0, so the distance is measured to a.
        // An empty loop returns 1e300.
        const double t = std::clamp(
            ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / std::max(dx * dx + dy * dy, 1e-300), 0.0,
            1.0);
        best = std::min(best, std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
    }
    return best;
}

// A closed polygon as path operators, page points.
std::string polygon_ops(const Loop& points) {
    std::ostringstream ops;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // For example, {{0,0},{10,0},{0,10}} gives "0 0 m 10 0 l 0 10 l h ". Numbers print with
        // the stream's default of six significant digits.
        ops << points[i][0] << ' ' << points[i][1] << (i == 0 ? " m " : " l ");
    }
    ops << "h ";
    return ops.str();
}

TEST_F(Pdf2CadFaithful, FillsAreCutToConcaveClippingPaths) {
    const double pi = std::acos(-1.0);
    // A five-pointed star around (200, 200): tips 100 out, notches 40.
    Loop star;
    // Even k gives a tip at radius 100 and odd k a notch at 40, starting straight up at π/2 and
    // stepping 36 degrees.
    for (int k = 0; k < 10; ++k) {
        const double radius = k % 2 == 0 ? 100 : 40;
        const double angle = pi / 2 + k * pi / 5;
        star.push_back({200 + radius * std::cos(angle), 200 + radius * std::sin(angle)});
    }
    // The star is ten triangles from the centre, each ½ · 100 · 40 · sin 36°. Their sum is 5 · 100
    // · 40 · sin(π/5) ≈ 11756 square points.
    const double star_area = 5 * 100 * 40 * std::sin(pi / 5);
    const Loop l_shape{{100, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 300}, {100, 300}};
    Loop circle;  // inside the Bézier circle by well under a tenth of a point
    // 256 points at radius 100; this polygon is used for the containment and area checks in place
    // of `kCircleClip`'s curves.
    for (int k = 0; k < 256; ++k) {
        circle.push_back(
            {200 + 100 * std::cos(2 * pi * k / 256), 200 + 100 * std::sin(2 * pi * k / 256)});
    }
    struct Case {
        std::string name, clip, fill;
        std::vector<Loop> clips;  // page points; the visible part lies inside all of them
        double area;              // of the fill inside the clip, square points
    };
    // For l, the fill 150..350 × 50..350 meets the L's foot in 150 × 100 (x 150..300, y 100..200)
    // and its upright arm in 50 × 100 (x 150..200, y 200..300). The hole case takes away the 30 ×
    // 30 square. The star case keeps the half with x ≥ 200, and the star is symmetric about that
    // line.
    const Case cases[] = {
        // The fill's corner reaches into the L's notch and beyond both arms.
        {"l",
         polygon_ops(l_shape) + "W n ",
         "150 50 200 300 re f",
         {l_shape},
         150 * 100 + 50 * 100},
        // A square hole inside the L's foot stays open in the piece it falls in.
        {"hole",
         polygon_ops(l_shape) + "W n ",
         "150 50 200 300 re 160 110 30 30 re f*",
         {l_shape},
         150 * 100 + 50 * 100 - 30 * 30},
        // The right half of the star.
        {"star", polygon_ops(star) + "W* n ", "200 0 200 400 re f", {star}, star_area / 2},
        // The circle then the L: three quarters of the disc.
        {"disc",
         std::string(kCircleClip) + polygon_ops(l_shape) + "W n ",
         "0 0 400 400 re f",
         {circle, l_shape},
         0.75 * pi * 100 * 100},
    };
    // The skip comes before any conversion, so without ezdxf no case runs.
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (const auto& c : cases) {
        PdfBuilder pdf;
        write_file(dir / (c.name + ".pdf"),
                   build_content_pdf(pdf, {{"q " + c.clip + "0 0 1 rg " + c.fill + " Q"}}));
        run((dir / (c.name + ".pdf")).string(), "faithful");
        const auto hatches = hatch_loops((dir / "out" / (c.name + ".dxf")).string());
        ASSERT_FALSE(hatches.empty()) << c.name;
        std::vector<Loop> clips_mm;
        for (const Loop& clip : c.clips) {
            Loop& mm = clips_mm.emplace_back();
            for (const auto& p : clip) mm.push_back({p[0] * kMm, p[1] * kMm});
        }
        // A point is visible when every clip loop holds it or it lies within slack millimetres of
        // that loop's edge. This admits vertices placed exactly on the clip boundary.
        const auto visible = [&](std::array<double, 2> p, double slack) {
            return std::all_of(clips_mm.begin(), clips_mm.end(), [&](const Loop& clip) {
                return encloses({clip}, p) || distance_to_loop(clip, p) <= slack;
            });
        };
        for (const auto& loops : hatches) {
            for (const Loop& loop : loops) {
                for (const auto& p : loop) {
                    EXPECT_TRUE(visible(p, 0.02)) << c.name << ": vertex " << p[0] / kMm << ","
                                                  << p[1] / kMm << " outside the clip";
                }
            }
        }
        // The area the hatches cover, sampled on a fine grid; no point is covered twice, as
        // overlapping pieces would show as seams in a translucent fill.
        const double step = 0.25;
        double covered = 0;
        int twice = 0;
        // 0.25 mm cells cover 90..310 pt each way, a margin around every fill. Each cell's centre
        // is tested against every hatch.
        for (double x = 90 * kMm; x < 310 * kMm; x += step) {
            for (double y = 90 * kMm; y < 310 * kMm; y += step) {
                const std::array<double, 2> p{x + step / 2, y + step / 2};
                const auto count = std::count_if(hatches.begin(), hatches.end(),
                                                 [&](const auto& h) { return encloses(h, p); });
                if (count > 0) covered += step * step;
                if (count > 1) ++twice;
            }
        }
        EXPECT_EQ(twice, 0) << c.name;
        // The area is turned back into square points and must come within 2 percent of the case's
        // value.
        EXPECT_NEAR(covered / (kMm * kMm), c.area, 0.02 * c.area) << c.name;
    }
}

// What each filled HATCH, white background outline and IMAGE of the file shows, as loops in
// page points (an IMAGE's by its clipping boundary), one list per kind.
std::map<std::string, std::vector<Loop>> shown_loops(const std::string& path) {
    // An IMAGE's clipping boundary is in pixel units, with rows counted from the top. Pixel x maps
    // to insert.x + (x + 0.5) · u.x, and row y maps to insert.y + (h − y − 0.5) · v.y; in a 2-row
    // image, boundary y 0 lands 1.5 v.y above the insert.
    const std::string probe =
        "import sys, ezdxf\n"
        "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
        "    t = e.dxftype()\n"
        "    if t == 'HATCH':\n"
        "        for p in e.paths:\n"
        "            print('HATCH', ' '.join(f'{v[0]!r} {v[1]!r}' for v in p.vertices))\n"
        "    elif t == 'LWPOLYLINE' and e.dxf.layer == 'BACKGROUND':\n"
        "        print('WHITE', ' '.join(f'{x!r} {y!r}' for x, y in e.vertices()))\n"
        "    elif t == 'IMAGE':\n"
        "        o, u, v, h = e.dxf.insert, e.dxf.u_pixel, e.dxf.v_pixel, e.dxf.image_size.y\n"
        "        print('IMAGE', ' '.join(f'{o.x + (x + 0.5) * u.x!r} {o.y + (h - y - 0.5) * v.y!r}'"
        " for x, y in e.boundary_path))\n";
    std::istringstream lines(run_command({"/usr/bin/python3", "-c", probe, path}).output);
    std::map<std::string, std::vector<Loop>> out;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // Each output line is a kind word followed by x y pairs. Every line starts a new loop
        // under its kind, with coordinates divided back to page points.
        Loop& loop = out[kind].emplace_back();
        for (double x = 0, y = 0; words >> x >> y;) loop.push_back({x / kMm, y / kMm});
    }
    return out;
}

TEST_F(Pdf2CadFaithful, FillsBackgroundsAndPicturesFollowClipsOfAnyShape) {
    const double pi = std::acos(-1.0);
    // 120 points round (200, 200), in and out by turns: concave, too many points to split.
    Loop cog;
    // Tips at radius 100 and notches at 80, alternating every 3 degrees.
    for (int k = 0; k < 120; ++k) {
        const double radius = k % 2 == 0 ? 100 : 80;
        cog.push_back(
            {200 + radius * std::cos(2 * pi * k / 120), 200 + radius * std::sin(2 * pi * k / 120)});
    }
    double cog_area = 0;
    // The shoelace sum gives the cog's area: each edge adds half the cross product of its end
    // points.
    for (std::size_t i = 0; i < cog.size(); ++i) {
        const auto& a = cog[i];
        const auto& b = cog[(i + 1) % cog.size()];
        cog_area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    const Loop bar{{100, 100}, {180, 100}, {180, 300}, {100, 300}};
    const Loop wedge{{220, 100}, {300, 100}, {262, 300}};  // no sampled point on its sides
    const Loop outer{{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    const Loop inner{{150, 150}, {250, 150}, {250, 250}, {150, 250}};
    struct Clip {
        std::string name, ops;
        std::vector<Loop> loops;  // even-odd, page points
        double area;
    };
    // For letters, the 80 × 200 bar is 16000 and the triangle with base 80 and height 200 is 8000.
    // For ring, W* takes the 100² hole out of the 200² square, leaving 30000.
    const Clip clips[] = {
        // Two outlines of one path, as a clip made of letters is.
        {"letters", polygon_ops(bar) + polygon_ops(wedge) + "W n ", {bar, wedge}, 16000 + 8000},
        {"cog", polygon_ops(cog) + "W n ", {cog}, cog_area},
        {"ring", polygon_ops(outer) + polygon_ops(inner) + "W* n ", {outer, inner}, 30000},
    };
    struct Content {
        std::string kind, ops;
    };
    // White fills come back as BACKGROUND-layer polylines, which `shown_loops` lists as WHITE. The
    // image is the 2×2 picture scaled over the whole 400 pt square.
    const Content contents[] = {
        {"HATCH", "0 0 1 rg 0 0 400 400 re f"},
        {"WHITE", "1 1 1 rg 0 0 400 400 re f"},
        {"IMAGE",
         "q 400 0 0 400 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF0000 00FF00 0000FF "
         "FFFFFF> EI Q"},
    };
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (const Clip& clip : clips) {
        for (const Content& content : contents) {
            const std::string name = clip.name + "-" + content.kind;
            PdfBuilder pdf;
            write_file(dir / (name + ".pdf"),
                       build_content_pdf(pdf, {{"q " + clip.ops + content.ops + " Q"}}));
            run((dir / (name + ".pdf")).string(), "faithful");
            // Only the loops of the content's own kind are sampled.
            const auto loops = shown_loops((dir / "out" / (name + ".dxf")).string())[content.kind];
            ASSERT_FALSE(loops.empty()) << name;
            // Sampled on a grid of 2-point cells: what shows is the clip, no more, no less.
            const double step = 2;
            double shown = 0;
            int stray = 0;
            for (double x = step / 2; x < 400; x += step) {
                for (double y = step / 2; y < 400; y += step) {
                    // A cell counts as shown when its centre is inside the loops by even-odd. It
                    // counts as stray when the clip's own loops, also even-odd, leave it out. Up
                    // to ten stray cells are tolerated.
                    if (!encloses(loops, {x, y})) continue;
                    shown += step * step;
                    if (!encloses(clip.loops, {x, y})) ++stray;
                }
            }
            EXPECT_NEAR(shown, clip.area, 0.02 * clip.area) << name;
            EXPECT_LE(stray, 10) << name << ": cells shown outside the clip";
        }
    }
}

TEST_F(Pdf2CadFaithful, StrokesWiderThanAnyLineweightKeepTheirWidth) {
    PdfBuilder pdf;
    write_file(dir / "wide.pdf",
               build_content_pdf(pdf, {{"0 0 0 RG 20 w 100 100 m 300 100 l S "
                                        "10 w 100 200 m 100 300 200 300 200 200 c S "
                                        "1 w 50 50 m 60 60 l S"}}));
    run((dir / "wide.pdf").string(), "faithful");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf((dir / "out" / "wide.dxf").string());
    std::vector<DumpedRecord> wide;
    for (const auto& r : of_kind(records, "LWPOLYLINE")) {
        if (r.layer != "PAGE_BORDER") wide.push_back(r);
    }
    // `of_kind` keeps the dump's order, so `wide[0]` is the straight stroke, drawn first, and
    // `wide[1]` is the curve.
    ASSERT_EQ(wide.size(), 2u);
    // The dump puts an LWPOLYLINE's constant width in its text field. 20 pt is about 7.06 mm, and
    // the stroke comes back as a width polyline instead of a LINE with a lineweight.
    EXPECT_NEAR(std::stod(wide[0].text), 20 * kMm, 0.001);
    expect_numbers(wide[0], {0, -1, 100 * kMm, 100 * kMm, 300 * kMm, 100 * kMm}, "straight");
    EXPECT_NEAR(std::stod(wide[1].text), 10 * kMm, 0.001);
    // Two leading numbers plus more than four vertices shows the Bézier was split into segments.
    EXPECT_GT(wide[1].numbers.size(), 2 + 2 * 4u);  // the curve flattened
    // A thin stroke keeps its lineweight.
    const auto lines = of_kind(records, "LINE");
    ASSERT_EQ(lines.size(), 1u);
    // The 1 pt stroke stays a LINE with lineweight 35.
    EXPECT_EQ(lines[0].numbers[4], 35);
}

TEST_F(Pdf2CadFaithful, TextKeepsItsPrintedSizeAndSymbolsTheirMeaning) {
    PdfBuilder pdf;
    const int helvetica = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    const int times = add_simple_font(pdf, "Times-Roman", "/WinAnsiEncoding");
    const int symbol = add_simple_font(pdf, "Symbol");
    write_file(dir / "sizes.pdf",
               build_content_pdf(pdf, {{"BT /F1 20 Tf 100 700 Td (Twenty) Tj ET "
                                        "BT /F2 20 Tf 100 600 Td (Serif) Tj ET "
                                        "BT /F3 12 Tf 100 500 Td (a \271 b \243 \245) Tj ET",
                                        {{"F1", helvetica}, {"F2", times}, {"F3", symbol}}}}));
    run((dir / "sizes.pdf").string(), "faithful");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto texts = of_kind(dump_with_ezdxf((dir / "out" / "sizes.dxf").string()), "TEXT");
    struct Case {
        std::string value;
        double height;  // capitals, millimetres
    };
    // `numbers[2]` is the height. 20 pt Helvetica is 20 × 0.716 × 0.3528 ≈ 5.05 mm, and 20 pt
    // Times is 20 × 0.662 × 0.3528 ≈ 4.67 mm.
    const Case cases[] = {
        {"Twenty", 20 * kArialCaps * kMm},
        {"Serif", 20 * kTimesCaps * kMm},
        // Symbol's characters through its own encoding, in the serif face.
        {"α ≠ β ≤ ∞", 12 * kTimesCaps * kMm},
    };
    for (const auto& c : cases) {
        const auto it = std::find_if(texts.begin(), texts.end(),
                                     [&](const DumpedRecord& r) { return r.text == c.value; });
        ASSERT_NE(it, texts.end()) << c.value;
        EXPECT_NEAR(it->numbers[2], c.height, 0.01) << c.value;
    }
}

TEST_F(Pdf2CadFaithful, PicturesAndShadingsBecomeImagesWithTheirFilesBesideTheDrawing) {
    PdfBuilder pdf;
    // The axial shading runs from red at x 100 to blue at x 300 and is extended both ways. The
    // radial one runs from green at its centre (450,150) to black at radius 50, with no extension.
    const int axial = pdf.add(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 300 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    const int radial = pdf.add(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [450 150 0 450 150 50] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 0] /N 1 >> >>");
    // Each shading is painted with sh inside its own rectangular clip, which sets the image's
    // extent. The 2×1 inline image fills a 100 × 50 pt box at (200,600).
    write_file(dir / "art.pdf",
               page_pdf(pdf,
                        "q 100 0 0 50 200 600 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID "
                        "FF0000 0000FF> EI Q "
                        "q 100 100 200 100 re W n /Sh1 sh Q q 380 80 140 140 re W n /Sh2 sh Q",
                        "<< /Shading << /Sh1 " + std::to_string(axial) + " 0 R /Sh2 " +
                            std::to_string(radial) + " 0 R >> >>"));
    const ConvertResult result = run((dir / "art.pdf").string(), "faithful");
    // The three pictures are counted apart from geometry and text. Their PNG files are written
    // into the output directory next to the DXF.
    EXPECT_EQ(result.log,
              "PDF → CAD: 1 pages exported to art.dxf (0 geometry entities, 0 text entities, 3 "
              "pictures in files beside it)");
    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto images = of_kind(dump_with_ezdxf((dir / "out" / "art.dxf").string()), "IMAGE");
    ASSERT_EQ(images.size(), 3u);
    struct Case {
        std::string file;
        std::vector<double> numbers;  // x y u v width height
        // Pixels to look at: x, y, then the expected red green blue alpha.
        std::vector<std::array<int, 6>> pixels;
    };
    // Files are named after the input stem, the page and the picture's order. The first image has
    // 2 × 1 pixels over 100 × 50 pt, so each pixel spans 50 pt both ways. The shading images use
    // one pixel per point, so column 100 of the 200-pixel axial image sits halfway between red and
    // blue. Pixel (70,70) of the radial image is its centre, fully green, and corner (0,0) lies
    // beyond radius 50, so it stays transparent.
    const Case cases[] = {
        {"art-p1-1.png",
         {200 * kMm, 600 * kMm, 50 * kMm, 50 * kMm, 2, 1},
         {{0, 0, 255, 0, 0, 255}, {1, 0, 0, 0, 255, 255}}},
        {"art-p1-2.png",
         {100 * kMm, 100 * kMm, kMm, kMm, 200, 100},
         {{0, 50, 254, 0, 1, 255}, {100, 50, 127, 0, 128, 255}, {199, 50, 1, 0, 254, 255}}},
        // Outside the outer circle, which is not extended, nothing is painted.
        {"art-p1-3.png",
         {380 * kMm, 80 * kMm, kMm, kMm, 140, 140},
         {{70, 70, 0, 254, 0, 255}, {0, 0, 255, 255, 255, 0}}},
    };
    for (const auto& c : cases) {
        const auto it = std::find_if(images.begin(), images.end(),
                                     [&](const DumpedRecord& r) { return r.text == c.file; });
        ASSERT_NE(it, images.end()) << c.file;
        expect_numbers(*it, c.numbers, c.file);
        // A tolerance of 3 per channel allows for rounding in the interpolated colours.
        expect_pixels(dir / "out" / c.file, c.pixels, 3);
    }
}

TEST_F(Pdf2CadFaithful, MeshShadingsBecomeImagesOfTheirTriangles) {
    PdfBuilder pdf;
    // One byte per flag, coordinate and colour component; coordinates 0..255 as they are.
    const std::string format =
        "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1 0 1 0 1] /Filter /ASCIIHexDecode";
    // A triangle: red at (0, 0), green at (200, 0), blue at (0, 200).
    const int triangle = pdf.add_stream("/ShadingType 4 " + format,
                                        "00 00 00 FF0000 00 C8 00 00FF00 00 00 C8 0000FF>");
    // A square patch from (0, 0) round by (0, 200): red, green, blue, white at its corners.
    const int patch = pdf.add_stream("/ShadingType 6 " + format,
                                     "00 0000 0043 0085 00C8 43C8 85C8 C8C8 C885 C843 C800 "
                                     "8500 4300 FF0000 00FF00 0000FF FFFFFF>");
    // cm moves the triangle to (100,100) and the patch to (350,100).
    write_file(dir / "mesh.pdf",
               page_pdf(pdf, "q 1 0 0 1 100 100 cm /Sh1 sh Q q 1 0 0 1 350 100 cm /Sh2 sh Q",
                        "<< /Shading << /Sh1 " + std::to_string(triangle) + " 0 R /Sh2 " +
                            std::to_string(patch) + " 0 R >> >>"));
    // Each mesh shading becomes one picture file, and the meshes add no geometry.
    const ConvertResult result = run((dir / "mesh.pdf").string(), "faithful");
    EXPECT_EQ(result.log,
              "PDF → CAD: 1 pages exported to mesh.dxf (0 geometry entities, 0 text entities, 2 "
              "pictures in files beside it)");
    struct Case {
        std::string file;
        // Pixels to look at: x, y, then the expected red green blue alpha.
        std::vector<std::array<int, 6>> pixels;
    };
    // Row 197 is near the image's bottom and row 2 near its top, since the top row comes first. At
    // the patch's middle pixel (100,100), the four corner colours average to about 128 per
    // channel; for red, (255 + 0 + 0 + 255) / 4.
    const Case cases[] = {
        // 200 × 200 pixels over the triangle's box, top row first; beyond its long side
        // nothing is painted.
        {"mesh-p1-1.png",
         {{2, 197, 250, 3, 3, 255},
          {197, 197, 5, 245, 3, 255},
          {2, 2, 3, 5, 245, 255},
          {150, 50, 255, 255, 255, 0}}},
        {"mesh-p1-2.png",
         {{2, 197, 250, 3, 3, 255},
          {2, 2, 3, 245, 5, 255},
          {197, 2, 5, 5, 250, 255},
          {197, 197, 250, 250, 250, 255},
          {100, 100, 128, 128, 128, 255}}},
    };
    for (const auto& c : cases) {
        // Pixels are sampled two in from the corners, where colours already differ from the pure
        // corner values; 8 per channel allows for that.
        expect_pixels(dir / "out" / c.file, c.pixels, 8);
    }
}

TEST_F(Pdf2CadFaithful, OtherLayoutValuesKeepTheTextOnlyOutputByteForByte) {
    write_file(dir / "notes.pdf", make_text_pdf({{{"Title", "50% off"}}, {{"Second"}}}));
    const std::string input = (dir / "notes.pdf").string();
    // The expected bytes come from the text-only writer, fed the same page texts the converter
    // extracts with `kCadProfile`.
    const std::string expected = build_page_text_dxf(extract_page_texts(input, kCadProfile)).text;
    // An absent layout, "basic", a differently cased "Faithful", an unknown string and a number
    // all give the same text-only file. Each run overwrites notes.dxf before it is read.
    for (const auto& layout : std::vector<std::optional<nlohmann::json>>{
             std::nullopt, "basic", "Faithful", "unknown", 1}) {
        run(input, layout);
        EXPECT_EQ(read_file(dir / "out" / "notes.dxf"), expected)
            << (layout ? layout->dump() : "absent");
    }
}

}  // namespace
}  // namespace kestrova
